#include "platform/win32/web_runtime.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace qnvx::platform {

// The runtime's installer writes its version as the text "pv" of its client key; an
// uninstalled one leaves the key with an empty or zero version.
bool RegistryWebRuntime::present_at(std::string_view registry_key) const {
  const std::size_t split = registry_key.find('\\');
  if (split == std::string_view::npos) return false;
  const std::string_view root_name = registry_key.substr(0, split);
  const HKEY root = root_name == "HKLM"   ? HKEY_LOCAL_MACHINE
                    : root_name == "HKCU" ? HKEY_CURRENT_USER
                                          : nullptr;
  if (!root) return false;
  const std::wstring subkey = wide_text(registry_key.substr(split + 1));
  wchar_t version[64] = {};
  DWORD size = sizeof version;
  if (RegGetValueW(root, subkey.c_str(), L"pv", RRF_RT_REG_SZ, nullptr, version, &size) !=
      ERROR_SUCCESS)
    return false;
  const std::wstring_view text(version);
  return !text.empty() && text != L"0.0.0.0";
}

} // namespace qnvx::platform
