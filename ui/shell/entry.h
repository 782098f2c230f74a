#pragma once
// The exported entry points of the user-interface library (C linkage).
//   init_app: the windowed application; 0 after the window closed, 1 when
//             start-up failed.
//   init_cmd: command mode, the interpreter's own python3.11 as a child with
//             the program's arguments; its exit code, 127 when there is no
//             interpreter, 1 when it could not be started.
//   shut_app: the base library's shut-down alone; 0.
//   init_pyd / shut_pyd: module mode, called by the module's start-up and
//             clean-up; 0.
extern "C" {
int init_app(int argc, char** argv);
int init_cmd(int argc, char** argv);
int shut_app();
int init_pyd();
int shut_pyd();
}
