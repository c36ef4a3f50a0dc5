#include "web_host/page_call.h"

#include <atomic>

namespace qnvx::web_host {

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
