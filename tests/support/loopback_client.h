// loopback_client.h - a plain HTTP and WebSocket client of the bridge, for tests and
// benchmarks. Blocking calls; every header can be set, so hostile requests can be made.
#pragma once

#include <expected>
#include <string>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

namespace qnvx::testing {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

struct Headers {
  std::string host;   // empty: 127.0.0.1:PORT
  std::string origin; // empty: http://127.0.0.1:PORT; "-": none at all
};

inline std::string loopback_host(std::uint16_t port) {
  return "127.0.0.1:" + std::to_string(port);
}

inline http::response<http::string_body> send_request(std::uint16_t port,
                                                      http::request<http::string_body> req) {
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  stream.connect(tcp::endpoint(net::ip::address_v4::loopback(), port));
  http::write(stream, req);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.skip(req.method() == http::verb::head); // a HEAD answer has no body to read
  http::read(stream, buffer, parser);
  return parser.release();
}

inline http::response<http::string_body> http_request(std::uint16_t port, http::verb verb,
                                                      std::string target,
                                                      const std::string& host = "") {
  http::request<http::string_body> req{verb, target, 11};
  req.set(http::field::host, host.empty() ? loopback_host(port) : host);
  req.keep_alive(false);
  return send_request(port, std::move(req));
}

// The HTTP status the bridge answers a WebSocket upgrade with (101 when it opens).
inline int upgrade_status(std::uint16_t port, const std::string& target,
                          const Headers& headers = {}) {
  http::request<http::string_body> req{http::verb::get, target, 11};
  req.set(http::field::host, headers.host.empty() ? loopback_host(port) : headers.host);
  if (headers.origin != "-")
    req.set(http::field::origin,
            headers.origin.empty() ? "http://" + loopback_host(port) : headers.origin);
  req.set(http::field::upgrade, "websocket");
  req.set(http::field::connection, "Upgrade");
  req.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
  req.set(http::field::sec_websocket_version, "13");
  return static_cast<int>(send_request(port, std::move(req)).result_int());
}

// One page connection to the bridge.
class WsClient {
public:
  // Opens ws://127.0.0.1:PORT<target>; on refusal gives the error.
  static std::expected<std::unique_ptr<WsClient>, std::string>
  open(std::uint16_t port, const std::string& target, const Headers& headers = {}) {
    auto client = std::unique_ptr<WsClient>(new WsClient());
    net::connect(client->ws_.next_layer(),
                 std::array{tcp::endpoint(net::ip::address_v4::loopback(), port)});
    client->ws_.next_layer().set_option(tcp::no_delay(true));
    const std::string origin =
        headers.origin.empty() ? "http://" + loopback_host(port) : headers.origin;
    client->ws_.set_option(websocket::stream_base::decorator([origin](websocket::request_type& r) {
      if (origin != "-") r.set(http::field::origin, origin);
    }));
    beast::error_code ec;
    client->ws_.handshake(headers.host.empty() ? loopback_host(port) : headers.host, target, ec);
    if (ec) return std::unexpected(ec.message());
    return client;
  }

  void send(const std::string& text) {
    ws_.text(true);
    ws_.write(net::buffer(text));
  }

  std::string read() {
    beast::flat_buffer buffer;
    ws_.read(buffer);
    return beast::buffers_to_string(buffer.data());
  }

  // Sends a command and gives its reply, skipping events that arrive before it.
  nlohmann::ordered_json
  call(const std::string& cmd,
       const nlohmann::ordered_json& args = nlohmann::ordered_json::object()) {
    return request("cmd", cmd, args);
  }
  // The same for a call on the connection's own window.
  nlohmann::ordered_json
  window_call(const std::string& op,
              const nlohmann::ordered_json& args = nlohmann::ordered_json::object()) {
    return request("win", op, args);
  }

private:
  nlohmann::ordered_json request(const char* kind, const std::string& name,
                                 const nlohmann::ordered_json& args) {
    const int id = next_id_++;
    send(nlohmann::ordered_json{{"id", id}, {kind, name}, {"args", args}}.dump());
    for (;;) {
      auto msg = nlohmann::ordered_json::parse(read());
      if (msg.contains("id") && msg["id"] == id) return msg;
    }
  }

  WsClient() : ws_(ioc_) {}
  net::io_context ioc_;
  websocket::stream<tcp::socket> ws_;
  int next_id_ = 1;
};

} // namespace qnvx::testing
