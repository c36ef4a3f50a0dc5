#include "web_host/service_origins.h"

#include <algorithm>
#include <mutex>

namespace qnvx::web_host {
namespace {

std::mutex origins_mutex;

ServiceOrigins& stored_origins() {
  static ServiceOrigins origins;
  return origins;
}

bool host_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-';
}

bool all_digits(std::string_view text) {
  return !text.empty() && text.size() <= 5 &&
         std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

Status check_service_origin(std::string_view origin) {
  std::string_view rest = origin;
  if (rest.starts_with("https://"))
    rest.remove_prefix(8);
  else if (rest.starts_with("http://"))
    rest.remove_prefix(7);
  else
    return fail("not an origin: only http:// and https:// origins are taken");
  const auto colon = rest.find(':');
  const std::string_view host = rest.substr(0, colon);
  if (host.empty() || !std::ranges::all_of(host, host_character))
    return fail("not an origin: a bad host, or something follows it");
  if (colon != std::string_view::npos && !all_digits(rest.substr(colon + 1)))
    return fail("not an origin: a bad port, or something follows it");
  return {};
}

Status set_service_origins(ServiceOrigins origins) {
  for (const std::string* origin : {&origins.primary, &origins.fallback})
    if (!origin->empty())
      if (auto ok = check_service_origin(*origin); !ok) return fail(*origin + ": " + ok.error());
  std::lock_guard lock(origins_mutex);
  stored_origins() = std::move(origins);
  return {};
}

ServiceOrigins service_origins() {
  std::lock_guard lock(origins_mutex);
  return stored_origins();
}

} // namespace qnvx::web_host
