// page_call.h - one call from a page: a command or a window operation, with its reply.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace qnvx::web_host {

using Json = nlohmann::ordered_json;

// A reply: the value (null when the call gives nothing) or one error text.
using Reply = std::expected<Json, std::string>;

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
