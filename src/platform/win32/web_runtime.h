// web_runtime.h - the WebView2 runtime's presence, read from its client key in the registry.
#pragma once

#include "platform/web_runtime.h"

namespace qnvx::platform {

class RegistryWebRuntime final : public WebRuntime {
public:
  bool present_at(std::string_view registry_key) const override;
};

} // namespace qnvx::platform
