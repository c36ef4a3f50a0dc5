// web_runtime.h - whether the runtime that renders the pages is present.
//
// On Windows this is the WebView2 runtime, found by its client key in the registry (value
// "pv"). On Linux the first key (the machine-wide runtime) stands for "a desktop window
// host is available" and the second (the user's own) for "the headless host is chosen",
// so the same two-key rule decides.
#pragma once

#include <string_view>

namespace qnvx::platform {

class WebRuntime {
public:
  virtual ~WebRuntime() = default;
  // Whether the runtime answers at this registry key.
  virtual bool present_at(std::string_view registry_key) const = 0;
};

} // namespace qnvx::platform
