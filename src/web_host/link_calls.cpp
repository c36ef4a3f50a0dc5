#include "web_host/link_calls.h"

#include <algorithm>

#include "platform/services.h"

namespace qnvx::web_host {
namespace {

bool same_letters(std::string_view text, std::string_view lower) {
  return std::ranges::equal(text, lower, [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

// The host of an authority "user@host:port" ("[v6]" included); empty when there is none.
std::string_view host_of(std::string_view authority) {
  if (const auto at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) return authority.substr(0, authority.find(']') + 1);
  return authority.substr(0, authority.find(':'));
}

} // namespace

std::expected<std::string, std::string> openable_link(std::string_view address) {
  if (std::ranges::any_of(address, [](unsigned char c) { return c <= 0x20 || c == 0x7F; }))
    return std::unexpected(std::string("not opened: the address holds a space or a control "
                                       "character"));
  const auto colon = address.find(':');
  const std::string_view scheme = address.substr(0, colon);
  if (colon == std::string_view::npos ||
      !(same_letters(scheme, "http") || same_letters(scheme, "https")) ||
      !address.substr(colon + 1).starts_with("//"))
    return std::unexpected(std::string("not opened: only absolute http: and https: addresses "
                                       "are opened"));
  std::string_view authority = address.substr(colon + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (host_of(authority).empty())
    return std::unexpected(std::string("not opened: the address names no host"));
  return std::string(address);
}

Reply run_link_call(const PageCall& call) {
  auto link = openable_link(call.name);
  if (!link) return std::unexpected(link.error());
  if (auto opened = platform::link_opener().open(*link); !opened)
    return std::unexpected(opened.error());
  return Json();
}

} // namespace qnvx::web_host
