// wide_text.h - the UTF-16 text of the Win32 calls, to and from the back end's UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace qnvx::platform {

std::wstring wide_text(std::string_view utf8);
std::string utf8_text(std::wstring_view wide);
// The system's text of a Win32 error code (GetLastError), as os_error_text gives it.
std::string win32_error_text(unsigned long error);
// The system's message alone, without its line end; `module` (an HMODULE) is searched first,
// for the codes of its own that a library such as WinHTTP keeps there.
std::string win32_message(unsigned long error, void* module = nullptr);

} // namespace qnvx::platform
