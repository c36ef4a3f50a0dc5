// Page messages: any text as one frame from a page, handled as far as the bridge handles it
// before a command runs: an emitted payload is written out for the other pages, a call's
// arguments become the tree the command reads, and the reply is written. A message that
// nests arrays and objects deeper than JSON trees may (127 levels inside the message's own
// object) is refused.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/json_tree.h"
#include "web_host/protocol.h"

using namespace qnvx;

namespace {

constexpr int kMaxNesting = 128;

// How deep the text nests brackets outside its strings.
int nesting_of(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto message = web_host::parse_page_message(text);
  if (!message) return 0;
  if (nesting_of(text) > kMaxNesting) {
    std::fprintf(stderr, "page_message: a message nested %d deep was accepted\n", nesting_of(text));
    std::abort();
  }
  if (message->kind == web_host::PageMessage::Kind::emit)
    (void)web_host::event_text(
        message->name,
        message->body.dump(-1, ' ', false, web_host::Json::error_handler_t::replace));
  else
    (void)base::json_form::tree_of_value(message->body);
  (void)web_host::reply_text(message->id, web_host::Json());
  return 0;
}
