#pragma once
// The real-time flag: set while a real-time data connection is active. Read and
// written from any thread.

namespace trenka::rtd {

bool is_online();
void set_online();
void set_offline();

}  // namespace trenka::rtd
