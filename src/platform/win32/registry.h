// registry.h - the few registry reads and writes of the program, through the registry API.
//
// A key is named as the system's tools name it: its root ("HKLM", "HKCU" or the long forms
// "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"), a backslash and the path below it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/status.h"
#include "platform/web_runtime.h"

namespace qnvx::platform {

struct RegistryKeyName {
  bool current_user = false; // else the local machine
  std::string path;
};

// The root and path of `key`; none for a root other than these two, or no path.
std::optional<RegistryKeyName> parse_registry_key(std::string_view key);

// Whether `key` exists and holds a value named `value`, of any type.
bool registry_value_present(std::string_view key, std::string_view value);

// Sets the text value `value` of `key` (created when missing) to `text`, as REG_SZ.
Status set_registry_text(std::string_view key, std::string_view value, std::string_view text);

// The runtime answers at a key that holds the value "pv".
class RegistryWebRuntime final : public WebRuntime {
public:
  bool present_at(std::string_view registry_key) const override {
    return registry_value_present(registry_key, "pv");
  }
};

} // namespace qnvx::platform
