// page_call.h - one call from a page: a command or a window operation, with its reply.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace qnvx::web_host {

using Json = nlohmann::ordered_json;

// A value already written as JSON text, which the reply carries as it stands: a large one
// is written once instead of built as a value and written again.
struct JsonText {
  std::string text;

  bool operator==(const JsonText&) const = default;
};
// A reply: the value (null when the call gives nothing), in either form, or one error text.
using ReplyValue = std::variant<Json, JsonText>;
using Reply = std::expected<ReplyValue, std::string>;

// The JSON text of a reply's value, as the reply carries it.
void append_value_text(std::string& out, const ReplyValue& value);
std::string value_text(const ReplyValue& value);

// Answers one call, from any thread. Only the first answer is sent; a call that every
// copy of its responder forgets gets the error reply "no reply from the back end".
class Responder {
public:
  using Send = std::function<void(const Reply&)>;
  Responder() = default;
  explicit Responder(Send send);
  void operator()(const Reply& reply) const;

private:
  struct State;
  std::shared_ptr<State> state_;
};

struct PageCall {
  std::string name;  // the command, or the window operation
  Json args;         // an object; {} when the page sent none
  std::string label; // the label of the calling window
  Responder reply;
};

} // namespace qnvx::web_host
