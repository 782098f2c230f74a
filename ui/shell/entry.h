#pragma once
// The exported entry points of the user-interface library used by the module.
// In module mode the module calls init_pyd during its start-up and shut_pyd
// during its clean-up; both return 0.
extern "C" {
int init_pyd();
int shut_pyd();
}
