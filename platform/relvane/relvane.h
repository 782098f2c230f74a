#pragma once
// Stand-in for the update library `relvane`, which tells the program the
// latest published version. The real library asks the network; this one only
// answers the text of the environment variable OMBRIX_TEST_RELVANE_VERSION
// (empty when unset), so tests can play every answer. It is built for the
// tests only and never copied into the program folder. Leaves out: any
// network access, caching, proxies.
//
// The interface: one C export, no arguments, returning a null-terminated
// version text that stays valid until the library is unloaded.
extern "C" const char* GetLatestVersion();
