// protocol.h - the messages between pages and the back end, and who may open the bridge.
//
// Page to back end, one JSON text frame each:
//   {"id": N, "cmd": "<command>", "args": {...}}   a page command
//   {"id": N, "win": "<operation>", "args": {...}} a call on the page's own window
//   {"id": N, "open": "<address>"}                 the address in the default browser
//   {"id": N, "emit": "<event>", "payload": value} an event for every page
//   {"id": N, "listen": ["<event>", ...]}          the events this page takes from now on
// Every message with an id is answered {"id": N, "ok": value} or {"id": N, "err": "text"}.
// Back end to page: {"event": "<name>", "payload": value}, every event until the page names
// the ones it takes, then only those (a page parses every frame it gets, so a page that
// listens for none of a fight's events sleeps through the fight).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "web_host/page_call.h"

namespace qnvx::web_host {

// The most events one page may listen for (the pages have some thirty).
inline constexpr std::size_t kMaxListenedEvents = 256;

struct PageMessage {
  enum class Kind { command, window, link, emit, listen };
  Kind kind = Kind::command;
  Json id;          // echoed in the reply
  std::string name; // command, window operation, address or event
  Json body;        // args (an object), the emitted payload or the listened events' names
};

// Reads one frame. On failure gives the error reply to send (with the id when one was read); a
// frame whose arrays and objects nest more than 128 deep is refused before it is read.
std::expected<PageMessage, std::string> parse_page_message(std::string_view text);

std::string reply_text(const Json& id, const Reply& reply);
// The bridge's own answer to a call whose command does not exist.
std::string no_such_command(std::string_view name);
// payload_json is inserted as it stands: it must be JSON text.
std::string event_text(std::string_view event, std::string_view payload_json);

// This run's address, the only one a page may use to reach the bridge.
struct BridgeIdentity {
  std::string host;   // "127.0.0.1:PORT"
  std::string origin; // "http://127.0.0.1:PORT"
  std::string token;
};

struct UpgradeRequest {
  std::string_view target; // "/bridge?label=...&token=..."
  std::string_view host;
  std::string_view origin;
};

// The label of the page when the WebSocket may open; otherwise why it is refused.
std::expected<std::string, std::string> admit_bridge_request(const UpgradeRequest& request,
                                                             const BridgeIdentity& identity);

// The value of `key` in a query string "a=1&b=2" (form-decoded); none when absent.
std::optional<std::string> query_value(std::string_view query, std::string_view key);
// %XX sequences become their bytes; `plus_is_space` for query strings.
std::string percent_decode(std::string_view text, bool plus_is_space = false);

} // namespace qnvx::web_host
