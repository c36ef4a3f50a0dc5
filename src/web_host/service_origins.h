// service_origins.h - the origins of the product's web service that pages may fetch from: the
// primary one (HTTPS) and a fallback server (plain HTTP). Both are settings with no built-in
// value; each one set is added to connect-src of every page's content policy, and the pages ask
// which are set. Until one is set, no page reaches beyond the program itself.
#pragma once

#include <string>
#include <string_view>

#include "platform/status.h"

namespace qnvx::web_host {

struct ServiceOrigins {
  std::string primary;  // empty: not set
  std::string fallback; // empty: not set
  bool operator==(const ServiceOrigins&) const = default;
};

// An origin as a content policy and a fetch may name it: "http://" or "https://", a host of
// ASCII letters, digits, dots and hyphens, and an optional port, with nothing after it (so no
// value can add to the content policy). The error says why not.
Status check_service_origin(std::string_view origin);
// Sets both; an origin that is not empty must pass check_service_origin, else nothing changes.
Status set_service_origins(ServiceOrigins origins);
ServiceOrigins service_origins();

} // namespace qnvx::web_host
