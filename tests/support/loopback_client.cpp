#include "loopback_client.h"

#include <algorithm>
#include <array>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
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

namespace {

tcp::endpoint loopback_endpoint(std::uint16_t port) {
  return {net::ip::address_v4::loopback(), port};
}

std::string origin_or_default(std::uint16_t port, const Headers& headers) {
  return headers.origin.empty() ? "http://" + loopback_host(port) : headers.origin;
}

std::string host_or_default(std::uint16_t port, const std::string& host) {
  return host.empty() ? loopback_host(port) : host;
}

HttpResponse send_request(std::uint16_t port, const http::request<http::string_body>& req) {
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  stream.connect(loopback_endpoint(port));
  http::write(stream, req);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.skip(req.method() == http::verb::head); // a HEAD answer has no body to read
  http::read(stream, buffer, parser);
  auto res = parser.release();
  HttpResponse response;
  response.status = static_cast<int>(res.result_int());
  for (const auto& field : res)
    response.headers.emplace_back(field.name_string(), field.value());
  response.body = std::move(res.body());
  return response;
}

} // namespace

std::string loopback_host(std::uint16_t port) {
  return "127.0.0.1:" + std::to_string(port);
}

std::string header(const HttpResponse& response, std::string_view name) {
  auto it = std::ranges::find_if(
      response.headers, [name](const auto& field) { return beast::iequals(field.first, name); });
  return it == response.headers.end() ? std::string() : it->second;
}

HttpResponse http_request(std::uint16_t port, const std::string& method, const std::string& target,
                          const std::string& host) {
  http::request<http::string_body> req;
  req.method_string(method);
  req.target(target);
  req.version(11);
  req.set(http::field::host, host_or_default(port, host));
  req.keep_alive(false);
  return send_request(port, req);
}

int upgrade_status(std::uint16_t port, const std::string& target, const Headers& headers) {
  http::request<http::string_body> req{http::verb::get, target, 11};
  req.set(http::field::host, host_or_default(port, headers.host));
  if (headers.origin != "-") req.set(http::field::origin, origin_or_default(port, headers));
  req.set(http::field::upgrade, "websocket");
  req.set(http::field::connection, "Upgrade");
  req.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
  req.set(http::field::sec_websocket_version, "13");
  return send_request(port, req).status;
}

std::string raw_exchange(std::uint16_t port, const std::string& bytes) {
  net::io_context ioc;
  tcp::socket socket(ioc);
  socket.connect(loopback_endpoint(port));
  net::write(socket, net::buffer(bytes));
  std::string answer;
  boost::system::error_code ec;
  for (char buf[512]; !ec;) {
    std::size_t n = socket.read_some(net::buffer(buf), ec);
    answer.append(buf, n);
  }
  return answer;
}

std::uint16_t free_loopback_port() {
  net::io_context ioc;
  tcp::acceptor probe(ioc, loopback_endpoint(0));
  return probe.local_endpoint().port();
}

struct WsClient::Connection {
  net::io_context ioc;
  websocket::stream<tcp::socket> ws{ioc};
};

WsClient::WsClient(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
WsClient::~WsClient() = default;

std::expected<std::unique_ptr<WsClient>, std::string>
WsClient::open(std::uint16_t port, const std::string& target, const Headers& headers) {
  auto connection = std::make_unique<Connection>();
  auto& ws = connection->ws;
  net::connect(ws.next_layer(), std::array{loopback_endpoint(port)});
  ws.next_layer().set_option(tcp::no_delay(true));
  ws.set_option(websocket::stream_base::decorator(
      [origin = origin_or_default(port, headers)](websocket::request_type& r) {
        if (origin != "-") r.set(http::field::origin, origin);
      }));
  beast::error_code ec;
  ws.handshake(host_or_default(port, headers.host), target, ec);
  if (ec) return std::unexpected(ec.message());
  return std::unique_ptr<WsClient>(new WsClient(std::move(connection)));
}

void WsClient::send(const std::string& text) {
  connection_->ws.text(true);
  connection_->ws.write(net::buffer(text));
}

std::string WsClient::read() {
  beast::flat_buffer buffer;
  connection_->ws.read(buffer);
  return beast::buffers_to_string(buffer.data());
}

nlohmann::ordered_json WsClient::call(const std::string& cmd) {
  return request("cmd", cmd, nlohmann::ordered_json::object());
}
nlohmann::ordered_json WsClient::call(const std::string& cmd, const nlohmann::ordered_json& args) {
  return request("cmd", cmd, args);
}
nlohmann::ordered_json WsClient::window_call(const std::string& op) {
  return request("win", op, nlohmann::ordered_json::object());
}
nlohmann::ordered_json WsClient::window_call(const std::string& op,
                                             const nlohmann::ordered_json& args) {
  return request("win", op, args);
}

nlohmann::ordered_json WsClient::request(const char* kind, const std::string& name,
                                         const nlohmann::ordered_json& args) {
  const int id = next_id_++;
  send(nlohmann::ordered_json{{"id", id}, {kind, name}, {"args", args}}.dump());
  for (;;) {
    auto msg = nlohmann::ordered_json::parse(read());
    if (msg.contains("id") && msg["id"] == id) return msg;
  }
}

} // namespace qnvx::testing
