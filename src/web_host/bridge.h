// bridge.h - the web bridge: serves the embedded pages and carries page calls and events
// over one WebSocket per page, on the loopback address only.
//
// A page is loaded as http://127.0.0.1:PORT/<page>?label=<label>#token=<token>. Its
// js/bridge.js opens ws://127.0.0.1:PORT/bridge?label=<label>&token=<token>. The upgrade is
// refused (HTTP 403, no message is read) unless the token is this run's, and the Host and
// Origin headers are this run's own address. The token is random per run and never served
// over HTTP. Every response carries a content-security policy.
//
// Calls arrive on the bridge's own thread through the handlers, which must hand the work on
// without blocking; replies and broadcasts may be sent from any thread. See protocol.h for
// the messages.
//
// Under load: a page has at most kMaxCallsInFlight calls unanswered, its later messages wait
// in its socket; a page whose unsent frames pass kMaxUnsentBytes is cut off (one line on
// standard error); at kMaxConnections open connections, or out of descriptors, the bridge
// stops accepting until one closes, or for a pause.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "web_host/assets.h"
#include "web_host/page_call.h"

namespace qnvx::web_host {

// Fixed so that the pages' storage, which belongs to their origin, survives restarts.
inline constexpr std::uint16_t kDefaultWebPort = 47631;

// A page whose unsent replies and events pass this many bytes is cut off (it stopped reading).
inline constexpr std::size_t kMaxUnsentBytes = 8u << 20;
// Calls of one page that may wait or run at once; its further messages wait unread in its
// socket, so that one page cannot crowd out the others.
inline constexpr std::size_t kMaxCallsInFlight = 16;
// Connections open at once, pages and plain HTTP together; past it the bridge accepts no more
// until one closes, so that strangers cannot use up the program's descriptors.
inline constexpr std::size_t kMaxConnections = 256;

struct BridgeConfig {
  std::uint16_t port = kDefaultWebPort; // 0 takes a free port
  // Tables searched in order for a requested path.
  std::vector<std::span<const Asset>> assets{web_assets()};
};

// Numbers the page connections of a run; a call comes with the one it came on.
using ConnectionId = std::uint64_t;

struct BridgeHandlers {
  std::function<void(PageCall, ConnectionId)> on_command;
  std::function<void(PageCall, ConnectionId)> on_window_call;
  std::function<void(PageCall, ConnectionId)> on_link_call; // the call's name is the address
};

class Bridge {
public:
  static std::expected<std::unique_ptr<Bridge>, std::string> start(BridgeConfig config,
                                                                   BridgeHandlers handlers);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  std::uint16_t port() const;
  std::string origin() const; // "http://127.0.0.1:PORT"
  const std::string& token() const;
  // The address a window loads for its page, with the token in the fragment.
  std::string page_url(std::string_view label, std::string_view page) const;
  // Sends {event, payload} to every open page that takes the event (protocol.h); payload_json
  // must be JSON text.
  void broadcast(std::string_view event, std::string_view payload_json);
  std::size_t connection_count() const;
  // Closes every page connection (the pages reconnect by themselves).
  void drop_connections();

  struct Impl;

private:
  explicit Bridge(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

// The content-security policy of every response of a bridge at `origin`, with the product's
// web-service origins set now (service_origins.h) in connect-src.
std::string content_security_policy(std::string_view origin);

} // namespace qnvx::web_host
