#pragma once
// Network start-up and clean-up for the process, and a plain HTTP GET.
#include <string>
#include <string_view>

namespace trenka::net {

// Starts the network libraries once per process; called by application start-up.
void init();

// Ends what init started; does nothing when it was not started. Called by shut-down.
void cleanup();

// True between init and cleanup.
bool is_started();

}  // namespace trenka::net

namespace trenka {

// The body of an HTTP GET of url (spaces sent as "%20", redirects not followed).
// Throws trenka::exc::error_t when the request fails (curl's text, its result as the
// code) or the server answers with a status of 400 or more (the status as the code).
std::string http_get(std::string_view url);

}  // namespace trenka
