#include "platform/win32/shell_link_opener.h"

#include <string>

#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include "platform/win32/wide_text.h"

namespace qnvx::platform {

Status ShellLinkOpener::open(std::string_view url) {
  // The shell's handlers of an address may be COM objects of a single-threaded apartment.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::wstring address = wide_text(url);
  SHELLEXECUTEINFOW request{};
  request.cbSize = sizeof request;
  request.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  request.lpVerb = L"open";
  request.lpFile = address.c_str();
  request.nShow = SW_SHOWNORMAL;
  const bool started = ShellExecuteExW(&request);
  const DWORD error = started ? ERROR_SUCCESS : GetLastError();
  if (SUCCEEDED(com)) CoUninitialize();
  if (!started) return fail("the browser could not be started: " + win32_error_text(error));
  return {};
}

} // namespace qnvx::platform
