/*
 * Starts and ends libcurl's global state once per process through an atomic flag, which is
 * registered with the application lifecycle at static initialisation, and performs blocking HTTP
 * GETs. http_get builds one easy handle per call and gathers the body through collect. It passes
 * curl's own messages to the debug log and turns transfer failures and error statuses into
 * exc::error_t.
 */
#include "base/services/net.h"

#include <curl/curl.h>

#include <atomic>
#include <memory>

#include "base/services/app.h"
#include "base/services/exc.h"
#include "base/services/format.h"
#include "base/services/log.h"

namespace trenka::net {

namespace {

std::atomic<bool> started{false};

// Application start-up starts the network layer and shut-down ends it.
const bool registered = (lifecycle::set_network(&init, &cleanup), true);

}  // namespace

void init() {
  // exchange returns the previous value, so only the first call after start-up or cleanup reaches
  // curl_global_init.
  if (started.exchange(true)) {
    return;
  }
  curl_global_init(CURL_GLOBAL_ALL);
}

void cleanup() {
  if (started.exchange(false)) {
    curl_global_cleanup();
  }
}

bool is_started() { return started.load(); }

}  // namespace trenka::net

namespace trenka {

namespace {

constexpr long connect_timeout_s = 15;
constexpr long total_timeout_s = 120;
constexpr long first_error_status = 400;

struct easy_closer {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct list_closer {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

size_t collect(char* data, size_t size, size_t count, void* user) {
  try {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
  } catch (...) {
    return 0;  // makes the transfer fail instead of losing bytes silently
  }
}

// Only curl's own messages reach the log: bodies, headers and TLS records may hold
// binary data or secrets.
int debug_line(CURL*, curl_infotype kind, char* data, size_t size, void*) {
  if (kind == CURLINFO_TEXT) {
    std::string_view text(data, size);
    // Trailing line ends are removed because every log line gets its own newline.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
      text.remove_suffix(1);
    }
    log::write(log::debug, text);
  }
  // curl requires 0 from a debug callback.
  return 0;
}

// The url as it may appear in messages: without its query, which can carry keys.
std::string_view shown(std::string_view url) { return url.substr(0, url.find('?')); }

}  // namespace

std::string http_get(std::string_view url) {
  std::string target;
  target.reserve(url.size());
  for (const char c : url) {
    // Only spaces are escaped: "a b?q=1" becomes "a%20b?q=1", and every other byte is sent as
    // given.
    if (c == ' ') {
      target += "%20";
    } else {
      target += c;
    }
  }
  const std::unique_ptr<CURL, easy_closer> handle(curl_easy_init());
  if (!handle) {
    throw exc::error_t("curl_easy_init failed");
  }
  const std::unique_ptr<curl_slist, list_closer> headers(
      curl_slist_append(nullptr, "Connection: close"));
  std::string body;
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, target.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  // This asks for HTTP/2, and curl may fall back to HTTP/1.1.
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2_0));
  // The protocol list rejects other URL schemes, such as file.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, connect_timeout_s);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, total_timeout_s);
  // NOSIGNAL keeps curl's timeouts from using signals, which matters when several threads call
  // http_get.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  // VERBOSE must be on, or debug_line is never called.
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, debug_line);
  const CURLcode result = curl_easy_perform(h);
  if (result != CURLE_OK) {
    throw exc::error_t(curl_easy_strerror(result), static_cast<int>(result));
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // A status below 400, redirects included, returns the body as received.
  if (status >= first_error_status) {
    throw exc::error_t(trenka::format("HTTP status {} from {}", status, shown(target)),
                       static_cast<int>(status));
  }
  return body;
}

}  // namespace trenka
