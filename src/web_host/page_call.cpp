#include "web_host/page_call.h"

#include <atomic>

namespace qnvx::web_host {

void append_value_text(std::string& out, const ReplyValue& value) {
  if (const auto* text = std::get_if<JsonText>(&value)) {
    out += text->text;
  } else {
    out += std::get<Json>(value).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

std::string value_text(const ReplyValue& value) {
  std::string out;
  append_value_text(out, value);
  return out;
}

struct Responder::State {
  explicit State(Send s) : send(std::move(s)) {}
  ~State() {
    if (!answered.exchange(true)) send(std::unexpected(std::string("no reply from the back end")));
  }
  Send send;
  std::atomic<bool> answered{false};
};

Responder::Responder(Send send) : state_(std::make_shared<State>(std::move(send))) {}

void Responder::operator()(const Reply& reply) const {
  if (state_ && !state_->answered.exchange(true)) state_->send(reply);
}

} // namespace qnvx::web_host
