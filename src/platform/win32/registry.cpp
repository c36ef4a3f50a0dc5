#include "platform/win32/registry.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace qnvx::platform {
namespace {

HKEY root_of(const RegistryKeyName& name) {
  return name.current_user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

} // namespace

std::optional<RegistryKeyName> parse_registry_key(std::string_view key) {
  const auto separator = key.find('\\');
  if (separator == std::string_view::npos || separator + 1 == key.size()) return std::nullopt;
  const std::string_view root = key.substr(0, separator);
  RegistryKeyName name{.path = std::string(key.substr(separator + 1))};
  if (root == "HKCU" || root == "HKEY_CURRENT_USER")
    name.current_user = true;
  else if (root != "HKLM" && root != "HKEY_LOCAL_MACHINE")
    return std::nullopt;
  return name;
}

bool registry_value_present(std::string_view key, std::string_view value) {
  const auto name = parse_registry_key(key);
  if (!name) return false;
  return RegGetValueW(root_of(*name), wide_text(name->path).c_str(), wide_text(value).c_str(),
                      RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

Status set_registry_text(std::string_view key, std::string_view value, std::string_view text) {
  const auto name = parse_registry_key(key);
  if (!name) return fail("not a registry key of the user or the machine: " + std::string(key));
  HKEY opened = nullptr;
  LSTATUS status = RegCreateKeyExW(root_of(*name), wide_text(name->path).c_str(), 0, nullptr, 0,
                                   KEY_SET_VALUE, nullptr, &opened, nullptr);
  if (status != ERROR_SUCCESS)
    return fail(std::string(key) + " could not be opened: " + win32_error_text(status));
  const std::wstring wide = wide_text(text);
  status = RegSetValueExW(opened, wide_text(value).c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(wide.c_str()),
                          static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(opened);
  if (status != ERROR_SUCCESS)
    return fail(std::string(value) + " could not be written: " + win32_error_text(status));
  return {};
}

} // namespace qnvx::platform
