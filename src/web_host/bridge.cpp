#include "web_host/bridge.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <future>
#include <optional>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "web_host/protocol.h"
#include "web_host/service_origins.h"

namespace qnvx::web_host {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr std::size_t kMaxMessageBytes = 32u << 20;
// A page that stops reading is cut off rather than left to grow its queue without bound
// (kMaxUnsentBytes, or this many frames).
constexpr std::size_t kMaxQueuedFrames = 65536;
constexpr std::size_t kMaxHttpBody = 64u << 10;
constexpr auto kHttpTimeout = std::chrono::seconds(30);
// Out of descriptors, a pending connection cannot be accepted and the listening socket stays
// ready: the bridge looks again after this pause instead of at once.
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);

using Frame = std::shared_ptr<const std::string>;
using HttpRequest = http::request<http::string_body>;
using HttpResponse = http::response<http::string_body>;

std::string hex_token() {
  unsigned char bytes[32];
  if (auto ok = platform::random_bytes(bytes); !ok) throw std::runtime_error(ok.error());
  std::string out;
  for (unsigned char b : bytes)
    out += fmt::format("{:02x}", b);
  return out;
}

} // namespace

class WsSession;

// Holds one of the bridge's open connections (kMaxConnections); when it goes, the bridge
// accepts again. It goes on the bridge thread, or with the bridge itself.
class ConnectionSlot {
public:
  explicit ConnectionSlot(std::weak_ptr<Bridge::Impl> impl) : impl_(std::move(impl)) {}
  ConnectionSlot(ConnectionSlot&&) = default;
  ConnectionSlot& operator=(ConnectionSlot&&) = delete;
  ~ConnectionSlot();

private:
  std::weak_ptr<Bridge::Impl> impl_;
};

struct Bridge::Impl : std::enable_shared_from_this<Bridge::Impl> {
  BridgeConfig config;
  BridgeHandlers handlers;
  BridgeIdentity identity;
  std::uint16_t port = 0;

  net::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  net::steady_timer accept_retry{ioc};
  // Touched on the bridge thread only.
  std::vector<std::weak_ptr<WsSession>> sessions;
  std::size_t connections = 0; // HTTP and page connections open
  bool accept_paused = false;  // at kMaxConnections, until one closes
  bool out_of_descriptors = false;
  ConnectionId next_connection = 0;
  std::atomic<std::size_t> open_count{0};
  platform::StoppableThread thread;

  // Lets replies and events already on their way reach the pages (a quit replies just
  // before the program ends), for a moment at most, then stops the thread.
  void stop();
  void accept_next();
  void connection_closed();
  HttpResponse serve(const HttpRequest& req) const;
  HttpResponse response(const HttpRequest& req, http::status status, std::string_view type,
                        std::string body) const;
  void handle_message(const std::shared_ptr<WsSession>& session, std::string_view text);
  // Sends the frame of `event` to every open page that takes it.
  void send_all(const Frame& frame, std::string_view event);
  Responder responder(const std::shared_ptr<WsSession>& session, Json id);
};

ConnectionSlot::~ConnectionSlot() {
  if (auto impl = impl_.lock()) impl->connection_closed();
}

class WsSession : public std::enable_shared_from_this<WsSession> {
public:
  WsSession(beast::tcp_stream stream, Bridge::Impl& impl, std::string label, ConnectionSlot slot)
      : ws_(std::move(stream)), impl_(impl), label_(std::move(label)),
        connection_(++impl.next_connection), slot_(std::move(slot)) {}

  const std::string& label() const { return label_; }
  ConnectionId connection() const { return connection_; }
  bool idle() const { return queue_.empty(); }

  // From now on the page gets only these events (until then, every event).
  void listen(std::vector<std::string> events) { listened_ = std::move(events); }
  bool takes(std::string_view event) const {
    return !listened_ || std::ranges::find(*listened_, event) != listened_->end();
  }

  void accept(HttpRequest req) {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(kMaxMessageBytes);
    ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      self->open_ = true;
      ++self->impl_.open_count;
      self->impl_.sessions.push_back(self);
      self->read();
    });
  }

  void send(Frame frame) {
    if (!open_) return;
    // The frame being written always has its turn, however large it is.
    if (!queue_.empty() &&
        (queue_.size() >= kMaxQueuedFrames || unsent_bytes_ + frame->size() > kMaxUnsentBytes)) {
      std::fprintf(stderr,
                   "[WEB] page \"%s\" reads nothing: cut off with %zu frames (%zu bytes) unsent\n",
                   label_.c_str(), queue_.size(), unsent_bytes_);
      cut_off();
      return;
    }
    unsent_bytes_ += frame->size();
    queue_.push_back(std::move(frame));
    if (queue_.size() == 1) write();
  }

  // Every message that is answered is a call in flight until its answer comes here. Past
  // kMaxCallsInFlight the page's socket is not read until one is answered.
  void call_started() { ++calls_in_flight_; }
  void answered(Frame frame) {
    --calls_in_flight_;
    send(std::move(frame));
    if (open_ && !reading_) read();
  }

  // Drops the connection at once; pending reads and writes end with an error.
  void cut_off() {
    closed();
    beast::error_code ec;
    beast::get_lowest_layer(ws_).socket().close(ec);
  }

private:
  void read() {
    if (calls_in_flight_ >= kMaxCallsInFlight) {
      paused_self_ = shared_from_this(); // no read holds the session while it waits
      return;
    }
    paused_self_.reset();
    reading_ = true;
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->reading_ = false;
      if (ec) {
        self->closed();
        return;
      }
      std::string text = beast::buffers_to_string(self->buffer_.data());
      self->buffer_.consume(self->buffer_.size());
      self->impl_.handle_message(self, text);
      self->read();
    });
  }

  void write() {
    ws_.text(true);
    ws_.async_write(net::buffer(*queue_.front()),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      if (!self->open_) return;
                      if (ec) {
                        self->closed();
                        return;
                      }
                      self->unsent_bytes_ -= self->queue_.front()->size();
                      self->queue_.pop_front();
                      if (!self->queue_.empty()) self->write();
                    });
  }

  void closed() {
    if (open_) {
      open_ = false;
      --impl_.open_count;
    }
    queue_.clear();
    unsent_bytes_ = 0;
    paused_self_.reset();
  }

  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  Bridge::Impl& impl_;
  std::string label_;
  const ConnectionId connection_;
  ConnectionSlot slot_;
  std::deque<Frame> queue_;
  std::size_t unsent_bytes_ = 0;
  std::size_t calls_in_flight_ = 0;
  bool reading_ = false;
  bool open_ = false;
  std::shared_ptr<WsSession> paused_self_;
  std::optional<std::vector<std::string>> listened_;
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
  HttpSession(tcp::socket socket, Bridge::Impl& impl, ConnectionSlot slot)
      : stream_(std::move(socket)), impl_(impl), slot_(std::move(slot)) {}

  void read() {
    parser_.emplace();
    parser_->body_limit(kMaxHttpBody);
    stream_.expires_after(kHttpTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return self->shut();
                       self->on_request(self->parser_->release());
                     });
  }

private:
  void on_request(HttpRequest req) {
    if (!websocket::is_upgrade(req)) return respond(impl_.serve(req));
    auto label = admit_bridge_request(
        {req.target(), req[http::field::host], req[http::field::origin]}, impl_.identity);
    if (!label) {
      HttpResponse refusal = impl_.response(req, http::status::forbidden, "text/plain",
                                            "bridge refused: " + label.error());
      refusal.keep_alive(false); // nothing after a refused upgrade is read
      return respond(std::move(refusal));
    }
    stream_.expires_never();
    std::make_shared<WsSession>(std::move(stream_), impl_, *label, std::move(slot_))
        ->accept(std::move(req));
  }

  void respond(HttpResponse res) {
    auto owned = std::make_shared<HttpResponse>(std::move(res));
    http::async_write(stream_, *owned,
                      [self = shared_from_this(), owned](beast::error_code ec, std::size_t) {
                        if (ec || owned->need_eof()) return self->shut();
                        self->read();
                      });
  }

  void shut() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Bridge::Impl& impl_;
  ConnectionSlot slot_;
};

void Bridge::Impl::stop() {
  constexpr int kDrainTries = 50;
  for (int i = 0; i < kDrainTries && thread.joinable(); ++i) {
    // Shared with the posted call: one that runs after this wait has given up must not set a
    // promise that is gone.
    auto drained = std::make_shared<std::promise<bool>>();
    auto answer = drained->get_future();
    net::post(ioc, [this, drained] {
      drained->set_value(std::ranges::all_of(sessions, [](const std::weak_ptr<WsSession>& w) {
        auto s = w.lock();
        return !s || s->idle();
      }));
    });
    if (answer.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready &&
        answer.get())
      break;
    // Real time, not the platform clock: the replies drain through real sockets, and a
    // test's manual clock would hold the stop for good.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Sessions that wait for answers hold themselves; they close before the thread stops.
  auto closed = std::make_shared<std::promise<void>>();
  net::post(ioc, [this, closed] {
    for (auto& weak : sessions)
      if (auto s = weak.lock()) s->cut_off();
    closed->set_value();
  });
  (void)closed->get_future().wait_for(std::chrono::milliseconds(100));
  ioc.stop();
  if (thread.joinable()) thread.join();
}

void Bridge::Impl::accept_next() {
  if (connections >= kMaxConnections) {
    accept_paused = true;
    return;
  }
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (!acceptor.is_open()) return;
    if (ec == boost::system::errc::too_many_files_open ||
        ec == boost::system::errc::too_many_files_open_in_system) {
      if (!out_of_descriptors)
        std::fprintf(stderr, "[WEB] cannot accept a connection: %s; trying again every %lld ms\n",
                     ec.message().c_str(), static_cast<long long>(kAcceptRetry.count()));
      out_of_descriptors = true;
      accept_retry.expires_after(kAcceptRetry);
      accept_retry.async_wait([this](beast::error_code wait_ec) {
        if (!wait_ec) accept_next();
      });
      return;
    }
    if (!ec) {
      out_of_descriptors = false;
      ++connections;
      socket.set_option(tcp::no_delay(true), ec);
      std::make_shared<HttpSession>(std::move(socket), *this, ConnectionSlot(weak_from_this()))
          ->read();
    }
    accept_next();
  });
}

void Bridge::Impl::connection_closed() {
  --connections;
  if (!accept_paused) return;
  accept_paused = false;
  accept_next();
}

HttpResponse Bridge::Impl::response(const HttpRequest& req, http::status status,
                                    std::string_view type, std::string body) const {
  HttpResponse res{status, req.version()};
  res.set(http::field::server, "dps_quenvar");
  res.set(http::field::content_type, type);
  res.set("Content-Security-Policy", content_security_policy(identity.origin));
  res.set("X-Content-Type-Options", "nosniff");
  res.set("Referrer-Policy", "no-referrer");
  res.set(http::field::cache_control, "no-cache");
  res.keep_alive(req.keep_alive());
  const bool head = req.method() == http::verb::head;
  res.content_length(body.size());
  if (!head) res.body() = std::move(body);
  return res;
}

HttpResponse Bridge::Impl::serve(const HttpRequest& req) const {
  // Pages are only served under this run's own address, which also stops DNS rebinding.
  if (req[http::field::host] != identity.host)
    return response(req, http::status::forbidden, "text/plain", "foreign Host header");
  if (req.method() != http::verb::get && req.method() != http::verb::head) {
    HttpResponse res = response(req, http::status::method_not_allowed, "text/plain",
                                "only GET and HEAD are served");
    res.set(http::field::allow, "GET, HEAD");
    return res;
  }
  std::string_view target = req.target();
  target = target.substr(0, target.find_first_of("?#"));
  std::string path = percent_decode(target);
  if (path.starts_with('/')) path.erase(0, 1);
  if (path.empty()) path = "index.html";
  for (auto table : config.assets) {
    if (const Asset* asset = find_asset(table, path))
      return response(req, http::status::ok, content_type(path), std::string(asset->bytes));
  }
  return response(req, http::status::not_found, "text/plain", "not found: " + path);
}

Responder Bridge::Impl::responder(const std::shared_ptr<WsSession>& session, Json id) {
  return Responder([weak_impl = weak_from_this(), weak_session = std::weak_ptr(session),
                    id = std::move(id)](const Reply& reply) {
    auto frame = std::make_shared<const std::string>(reply_text(id, reply));
    if (auto impl = weak_impl.lock()) {
      net::post(impl->ioc, [weak_session, frame] {
        if (auto s = weak_session.lock()) s->answered(frame);
      });
    }
  });
}

void Bridge::Impl::handle_message(const std::shared_ptr<WsSession>& session,
                                  std::string_view text) {
  auto msg = parse_page_message(text);
  if (!msg) return session->send(std::make_shared<const std::string>(msg.error()));
  session->call_started();
  Responder reply = responder(session, msg->id);
  if (msg->kind == PageMessage::Kind::emit) {
    send_all(std::make_shared<const std::string>(event_text(
                 msg->name, msg->body.dump(-1, ' ', false, Json::error_handler_t::replace))),
             msg->name);
    reply(Json());
    return;
  }
  if (msg->kind == PageMessage::Kind::listen) {
    session->listen(msg->body.get<std::vector<std::string>>());
    reply(Json());
    return;
  }
  const auto& handler = msg->kind == PageMessage::Kind::command  ? handlers.on_command
                        : msg->kind == PageMessage::Kind::window ? handlers.on_window_call
                                                                 : handlers.on_link_call;
  if (!handler) return reply(std::unexpected(std::string("the back end takes no calls")));
  try {
    handler(PageCall{std::move(msg->name), std::move(msg->body), session->label(), reply},
            session->connection());
  } catch (const std::exception& e) {
    reply(std::unexpected(std::string("call failed: ") + e.what()));
  }
}

void Bridge::Impl::send_all(const Frame& frame, std::string_view event) {
  std::erase_if(sessions, [](const std::weak_ptr<WsSession>& w) { return w.expired(); });
  for (auto& weak : sessions)
    if (auto s = weak.lock(); s && s->takes(event)) s->send(frame);
}

std::string content_security_policy(std::string_view origin) {
  std::string_view host = origin.substr(origin.find("//") + 2);
  std::string services;
  const ServiceOrigins set = service_origins();
  for (const std::string* service : {&set.primary, &set.fallback})
    if (!service->empty()) services += " " + *service;
  return fmt::format("default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
                     "img-src 'self' data: blob:; media-src 'self' data: blob:; "
                     "font-src 'self' data:; connect-src 'self' ws://{}{}; object-src 'none'; "
                     "base-uri 'none'; form-action 'none'; frame-ancestors 'none'",
                     host, services);
}

std::expected<std::unique_ptr<Bridge>, std::string> Bridge::start(BridgeConfig config,
                                                                  BridgeHandlers handlers) {
  auto impl = std::make_shared<Impl>();
  impl->config = std::move(config);
  impl->handlers = std::move(handlers);
  const tcp::endpoint endpoint(net::ip::address_v4::loopback(), impl->config.port);
  beast::error_code ec;
  impl->acceptor.open(endpoint.protocol(), ec);
  if (!ec) platform::keep_from_child_processes(impl->acceptor.native_handle());
  if (!ec) impl->acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) impl->acceptor.bind(endpoint, ec);
  if (!ec) impl->acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec)
    return std::unexpected(
        fmt::format("cannot listen on 127.0.0.1:{}: {}", impl->config.port, ec.message()));
  impl->port = impl->acceptor.local_endpoint().port();
  try {
    impl->identity.token = hex_token();
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  impl->identity.host = fmt::format("127.0.0.1:{}", impl->port);
  impl->identity.origin = "http://" + impl->identity.host;
  impl->accept_next();
  impl->thread = platform::spawn_thread("web-bridge", [raw = impl.get()](platform::Stop) {
    // A handler that throws must not take the bridge down with it.
    for (;;) {
      try {
        raw->ioc.run();
        return;
      } catch (const std::exception& e) {
        std::fprintf(stderr, "[WEB] bridge handler failed: %s\n", e.what());
      }
    }
  });
  return std::unique_ptr<Bridge>(new Bridge(std::move(impl)));
}

Bridge::Bridge(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

Bridge::~Bridge() {
  impl_->stop();
}

std::uint16_t Bridge::port() const {
  return impl_->port;
}
std::string Bridge::origin() const {
  return impl_->identity.origin;
}
const std::string& Bridge::token() const {
  return impl_->identity.token;
}

std::string Bridge::page_url(std::string_view label, std::string_view page) const {
  return fmt::format("{}/{}?label={}#token={}", impl_->identity.origin, page, label,
                     impl_->identity.token);
}

void Bridge::broadcast(std::string_view event, std::string_view payload_json) {
  auto frame = std::make_shared<const std::string>(event_text(event, payload_json));
  net::post(impl_->ioc, [impl = impl_.get(), frame, event = std::string(event)] {
    impl->send_all(frame, event);
  });
}

std::size_t Bridge::connection_count() const {
  return impl_->open_count.load();
}

void Bridge::drop_connections() {
  net::post(impl_->ioc, [impl = impl_.get()] {
    for (auto& weak : impl->sessions)
      if (auto s = weak.lock()) s->cut_off();
  });
}

} // namespace qnvx::web_host
