// The JSON reader: any text. A tree it accepts nests at most 127 arrays and objects and holds
// only finite numbers; the tree of the same document read as a JSON value (as the bridge
// reads a page's arguments) nests no deeper either.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "base/json_tree.h"

using namespace qnvx::base::json_form;

namespace {

constexpr int kMaxNesting = 127;

void check(const Node& node, int nesting, bool from_text) {
  if (node.type == Node::Type::array || node.type == Node::Type::object) ++nesting;
  if (nesting > kMaxNesting) {
    std::fprintf(stderr, "json_tree: a tree nested %d deep was accepted\n", nesting);
    std::abort();
  }
  if (from_text && node.type == Node::Type::real && !std::isfinite(node.real)) {
    std::fprintf(stderr, "json_tree: the number %g was accepted\n", node.real);
    std::abort();
  }
  for (const Node& item : node.items)
    check(item, nesting, from_text);
  for (const Member& member : node.members)
    check(member.value, nesting, from_text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto tree = parse_text(text)) check(*tree, 0, true);
  const auto value = nlohmann::ordered_json::parse(text, nullptr, false);
  if (!value.is_discarded())
    if (const auto tree = tree_of_value(value)) check(*tree, 0, false);
  return 0;
}
