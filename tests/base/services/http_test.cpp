// http_get against a small HTTP server on 127.0.0.1 run by the test itself.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/services/exc.h"
#include "base/services/net.h"
#include "tests/base/services/session.h"

namespace {

// Poll timeout for the accept loop, so the server thread sees stop_ within about 100 ms of
// destruction.
constexpr int poll_ms = 100;
// Receive timeout per client, so a client that never finishes its headers cannot block the single
// server thread forever.
constexpr int client_timeout_s = 5;
// Upper bound on buffered request bytes; reading stops there even if no blank line has arrived.
constexpr std::size_t max_request = 65536;

struct reply_t {
  int status;
  std::string body;
};

// Serves fixed replies by request target until destroyed; records request lines.
class LoopbackServer {
 public:
  // Binding to port 0 on loopback lets the kernel choose a free port, which getsockname then reads
  // back. The serving thread starts only after port_ is set, since url() depends on it. A failure
  // in socket, bind, listen or getsockname throws before any thread exists.
  explicit LoopbackServer(std::map<std::string, reply_t> replies) : replies_(std::move(replies)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // Setting stop_ lets serve leave its loop at the next poll timeout; joining before close means
  // the thread never polls a closed listener.
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }

  std::string url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
  }
  // Returns a copy taken under the mutex, because the server thread appends to the list
  // concurrently.
  std::vector<std::string> request_lines() {
    const std::lock_guard lock(mutex_);
    return request_lines_;
  }

 private:
  // Handles one connection at a time: poll waits up to poll_ms so the stop flag is rechecked, and
  // each accepted client is answered and closed before the next accept.
  void serve() {
    while (!stop_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (::poll(&waiting, 1, poll_ms) <= 0) {
        continue;
      }
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client >= 0) {
        answer(client);
        ::close(client);
      }
    }
  }

  // Reads until the blank line ending the headers or the size cap. On a timeout or a peer close,
  // nothing is recorded or sent. The target is the text between the first and last spaces of the
  // request line, so "GET /a b HTTP/1.1" gives "/a b". Unknown targets get 404 with a fixed body.
  // Each reply states Content-Length and Connection: close, and MSG_NOSIGNAL stops a client that
  // already hung up from raising SIGPIPE in the test process.
  void answer(int client) {
    timeval timeout{client_timeout_s, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    std::string request;
    char chunk[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < max_request) {
      const ssize_t got = ::recv(client, chunk, sizeof(chunk), 0);
      if (got <= 0) {
        return;
      }
      request.append(chunk, static_cast<std::size_t>(got));
    }
    const std::string line = request.substr(0, request.find("\r\n"));
    {
      const std::lock_guard lock(mutex_);
      request_lines_.push_back(line);
    }
    const std::size_t start = line.find(' ') + 1;
    const std::string target = line.substr(start, line.rfind(' ') - start);
    const auto it = replies_.find(target);
    const reply_t reply = it != replies_.end() ? it->second : reply_t{404, "no such page"};
    const std::string response = "HTTP/1.1 " + std::to_string(reply.status) +
                                 " Status\r\nContent-Length: " + std::to_string(reply.body.size()) +
                                 "\r\nConnection: close\r\n\r\n" + reply.body;
    ::send(client, response.data(), response.size(), MSG_NOSIGNAL);
  }

  std::map<std::string, reply_t> replies_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> request_lines_;
  std::thread thread_;
};

// Holds a NUL, CRLF, and bytes 0x01 and 0xff, built with an explicit length of 23 so the NUL does
// not end the string; the SECRET-BODY text is the marker the logging test searches for.
const std::string binary_body("bin\0ary\r\nSECRET-BODY\x01\xff", 23);

// One http_get case; every case runs against the same four-page server.
struct get_case_t {
  std::string label;
  std::string target;        // appended to the server's address
  std::string request_line;  // what the server must receive
  int error_code;            // 0: success
  std::string result;        // body, or text the error message contains
};

// Lets gtest name a failing case by its label instead of printing the struct as raw bytes.
void PrintTo(const get_case_t& c, std::ostream* os) { *os << c.label; }

class HttpGet : public ::testing::TestWithParam<get_case_t> {};

// Each case starts its own server, so exactly one request line must arrive. Failures arrive as
// exc::error_t whose code is the HTTP status. The message must contain the expected text but never
// the word "secret", which checks that the forbidden case's query string stays out of the error
// text. The spaces case shows the space sent as %20.
TEST_P(HttpGet, AnswersFromTheLoopbackServer) {
  const get_case_t& c = GetParam();
  LoopbackServer server({{"/hello%20world", {200, "hello body"}},
                         {"/binary", {200, binary_body}},
                         {"/forbidden?key=secret", {403, "go away"}},
                         {"/empty", {204, ""}}});
  std::string body;
  int code = 0;
  std::string message;
  try {
    body = trenka::http_get(server.url(c.target));
  } catch (const trenka::exc::error_t& e) {
    code = e.code();
    message = e.what();
  }
  EXPECT_EQ(code, c.error_code) << message;
  if (c.error_code == 0) {
    EXPECT_EQ(body, c.result);
  } else {
    EXPECT_NE(message.find(c.result), std::string::npos) << message;
    EXPECT_EQ(message.find("secret"), std::string::npos) << message;
  }
  const auto lines = server.request_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], c.request_line);
}

INSTANTIATE_TEST_SUITE_P(
    Loopback, HttpGet,
    ::testing::Values(
        get_case_t{"spaces", "/hello world", "GET /hello%20world HTTP/1.1", 0, "hello body"},
        get_case_t{"binary", "/binary", "GET /binary HTTP/1.1", 0, binary_body},
        get_case_t{"no_content", "/empty", "GET /empty HTTP/1.1", 0, ""},
        get_case_t{"not_found", "/missing", "GET /missing HTTP/1.1", 404, "HTTP status 404"},
        get_case_t{"forbidden", "/forbidden?key=secret", "GET /forbidden?key=secret HTTP/1.1", 403,
                   "HTTP status 403 from http://127.0.0.1:"}),
    [](const auto& info) { return info.param.label; });

// The port is parsed back out of url() after the fixed prefix; once the server's scope ends,
// connecting is refused and http_get reports curl's code and message unchanged.
TEST(HttpGet, RefusedConnectionThrowsCurlText) {
  int port = 0;
  {
    // A port that was free a moment ago and has no listener now.
    LoopbackServer server({});
    port = std::stoi(server.url("").substr(std::string("http://127.0.0.1:").size()));
  }
  try {
    trenka::http_get("http://127.0.0.1:" + std::to_string(port) + "/");
    FAIL() << "no error";
  } catch (const trenka::exc::error_t& e) {
    EXPECT_EQ(e.code(), 7);  // CURLE_COULDNT_CONNECT
    EXPECT_STREQ(e.what(), "Couldn't connect to server");
  }
}

TEST(HttpGet, OnlyHttpAndHttpsAreFetched) {
  const auto secret = ombrix::test::home() / "secret.txt";
  ombrix::test::write_file(secret, "local file");
  EXPECT_THROW(trenka::http_get("file://" + secret.string()), trenka::exc::error_t);
}

// Bodies and raw bytes never reach the log; curl's own messages do.
TEST(HttpGet, LogsCurlTextButNoBody) {
  // At Debug level, the log must carry the connection host but neither the body marker nor the
  // response status line.
  ombrix::test::write_settings("Debug");
  ombrix::test::AppSession session;
  EXPECT_TRUE(trenka::net::is_started());
  LoopbackServer server({{"/binary", {200, binary_body}}});
  EXPECT_EQ(trenka::http_get(server.url("/binary")), binary_body);
  const std::string log = ombrix::test::read_file(trenka::sys::log_path());
  EXPECT_EQ(log.find("SECRET-BODY"), std::string::npos);
  EXPECT_EQ(log.find("HTTP/1.1 200"), std::string::npos);
  EXPECT_NE(log.find("127.0.0.1"), std::string::npos);
}

// Calling net::init inside a running session leaves networking started, and ending the session
// stops it. A later init_pyd does not start it again.
TEST(Net, StartsOnceAndStopsAtShutDown) {
  {
    ombrix::test::AppSession session;
    EXPECT_TRUE(trenka::net::is_started());
    trenka::net::init();
    EXPECT_TRUE(trenka::net::is_started());
  }
  EXPECT_FALSE(trenka::net::is_started());
  trenka::init_pyd();
  EXPECT_FALSE(trenka::net::is_started());
  trenka::shut();
}

}  // namespace
