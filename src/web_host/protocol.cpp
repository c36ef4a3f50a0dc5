#include "web_host/protocol.h"

#include <algorithm>

#include "base/json_tree.h"

namespace qnvx::web_host {
namespace {

std::string error_reply(const Json& id, std::string text) {
  return reply_text(id, std::unexpected(std::move(text)));
}

// Compares in time that does not depend on where the texts first differ.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

} // namespace

std::expected<PageMessage, std::string> parse_page_message(std::string_view text) {
  // A message's values may nest as deep as a record read from them (the message's own object
  // is one level more). Deeper ones are refused before they are built: copying or writing a
  // value takes stack for every level, so a deep enough one would end the process.
  constexpr int kMaxMessageDepth = base::json_form::kMaxDepth + 1;
  if (base::json_form::nests_deeper_than(text, kMaxMessageDepth))
    return std::unexpected(error_reply(nullptr, "message nests arrays or objects more than " +
                                                    std::to_string(kMaxMessageDepth) + " deep"));
  Json msg = Json::parse(text, nullptr, false);
  if (msg.is_discarded()) return std::unexpected(error_reply(nullptr, "message is not JSON"));
  if (!msg.is_object())
    return std::unexpected(error_reply(nullptr, "message is not a JSON object"));
  PageMessage out;
  if (auto id = msg.find("id"); id != msg.end()) out.id = *id;
  if (!out.id.is_number() && !out.id.is_string())
    return std::unexpected(error_reply(nullptr, "message has no id"));

  if (auto events = msg.find("listen"); events != msg.end()) {
    const bool texts = events->is_array() && std::ranges::all_of(*events, [](const Json& name) {
                         return name.is_string();
                       });
    if (!texts) return std::unexpected(error_reply(out.id, "listen is not a list of texts"));
    // Every event sent is looked up in the list of each page that named one.
    if (events->size() > kMaxListenedEvents)
      return std::unexpected(error_reply(
          out.id, "listen names more than " + std::to_string(kMaxListenedEvents) + " events"));
    out.kind = PageMessage::Kind::listen;
    out.body = std::move(*events);
    return out;
  }

  struct KindKey {
    const char* key;
    PageMessage::Kind kind;
  };
  static constexpr KindKey kKinds[] = {{"cmd", PageMessage::Kind::command},
                                       {"win", PageMessage::Kind::window},
                                       {"open", PageMessage::Kind::link},
                                       {"emit", PageMessage::Kind::emit}};
  for (auto [key, kind] : kKinds) {
    auto it = msg.find(key);
    if (it == msg.end()) continue;
    if (!it->is_string())
      return std::unexpected(error_reply(out.id, std::string(key) + " is not a text"));
    out.kind = kind;
    out.name = it->get<std::string>();
    if (kind == PageMessage::Kind::emit) {
      auto payload = msg.find("payload");
      out.body = payload == msg.end() ? Json() : std::move(*payload);
      return out;
    }
    auto args = msg.find("args");
    if (args == msg.end() || args->is_null()) {
      out.body = Json::object();
    } else if (args->is_object()) {
      out.body = std::move(*args);
    } else {
      return std::unexpected(error_reply(out.id, "args is not a JSON object"));
    }
    return out;
  }
  return std::unexpected(error_reply(out.id, "message has no cmd, win, open, emit or listen"));
}

std::string reply_text(const Json& id, const Reply& reply) {
  std::string out = R"({"id":)";
  out += id.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (reply) {
    out += R"(,"ok":)";
    append_value_text(out, *reply);
  } else {
    out += R"(,"err":)";
    out += Json(reply.error()).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  out += '}';
  return out;
}

std::string no_such_command(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

std::string event_text(std::string_view event, std::string_view payload_json) {
  std::string out = R"({"event":)";
  out += Json(event).dump(-1, ' ', false, Json::error_handler_t::replace);
  out += R"(,"payload":)";
  out += payload_json.empty() ? std::string_view("null") : payload_json;
  out += '}';
  return out;
}

std::string percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_digit(text[i + 1]), lo = hex_digit(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += plus_is_space && text[i] == '+' ? ' ' : text[i];
  }
  return out;
}

std::optional<std::string> query_value(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    auto eq = pair.find('=');
    std::string_view name = pair.substr(0, eq);
    if (name != key) continue;
    return eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1), true);
  }
  return std::nullopt;
}

std::expected<std::string, std::string> admit_bridge_request(const UpgradeRequest& request,
                                                             const BridgeIdentity& identity) {
  if (request.host != identity.host) return std::unexpected("foreign Host header");
  if (request.origin != identity.origin) return std::unexpected("foreign Origin header");
  auto q = request.target.find('?');
  if (request.target.substr(0, q) != "/bridge") return std::unexpected("not the bridge address");
  std::string_view query = q == std::string_view::npos ? "" : request.target.substr(q + 1);
  auto token = query_value(query, "token");
  if (!token) return std::unexpected("no token");
  if (!same_secret(*token, identity.token)) return std::unexpected("wrong token");
  return query_value(query, "label").value_or("");
}

} // namespace qnvx::web_host
