// loopback_client.h - a plain HTTP and WebSocket client of the bridge, for tests and
// benchmarks. Blocking calls; every header can be set, so hostile requests can be made.
// The sockets live in loopback_client.cpp, so that only it pays for compiling them.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qnvx::testing {

struct Headers {
  std::string host;   // empty: 127.0.0.1:PORT
  std::string origin; // empty: http://127.0.0.1:PORT; "-": none at all
};

struct HttpResponse {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers; // in the order they came
  std::string body;
};

std::string loopback_host(std::uint16_t port);

// The first value of the named header, whatever its case; empty when there is none.
std::string header(const HttpResponse& response, std::string_view name);

// One request with any method ("GET", "HEAD", ...) on a connection of its own.
HttpResponse http_request(std::uint16_t port, const std::string& method, const std::string& target,
                          const std::string& host = "");

// The HTTP status the bridge answers a WebSocket upgrade with (101 when it opens).
int upgrade_status(std::uint16_t port, const std::string& target, const Headers& headers = {});

// Writes the bytes as they are and gives all that comes back until the bridge closes.
std::string raw_exchange(std::uint16_t port, const std::string& bytes);

// A loopback port nobody listens on right now.
std::uint16_t free_loopback_port();

// One page connection to the bridge.
class WsClient {
public:
  // Opens ws://127.0.0.1:PORT<target>; on refusal gives the error.
  static std::expected<std::unique_ptr<WsClient>, std::string>
  open(std::uint16_t port, const std::string& target, const Headers& headers = {});
  ~WsClient();

  void send(const std::string& text);
  std::string read();

  // Sends a command and gives its reply, skipping events that arrive before it.
  nlohmann::ordered_json call(const std::string& cmd);
  nlohmann::ordered_json call(const std::string& cmd, const nlohmann::ordered_json& args);
  // The same for a call on the connection's own window.
  nlohmann::ordered_json window_call(const std::string& op);
  nlohmann::ordered_json window_call(const std::string& op, const nlohmann::ordered_json& args);

private:
  struct Connection;
  explicit WsClient(std::unique_ptr<Connection> connection);
  nlohmann::ordered_json request(const char* kind, const std::string& name,
                                 const nlohmann::ordered_json& args);

  std::unique_ptr<Connection> connection_;
  int next_id_ = 1;
};

} // namespace qnvx::testing
