// link_opener.h - opening a web address in the user's default browser.
//
// The caller has checked the address (web_host/link_calls.h): this hands it over as it is.
// Any thread may call it; it returns once the browser's launcher has started, not when the
// page has loaded. A failure is the reason as text (no launcher, it could not be started).
#pragma once

#include <string_view>

#include "platform/status.h"

namespace qnvx::platform {

class LinkOpener {
public:
  virtual ~LinkOpener() = default;
  virtual Status open(std::string_view url) = 0;
};

} // namespace qnvx::platform
