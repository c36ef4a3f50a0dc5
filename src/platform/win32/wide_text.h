// wide_text.h - UTF-8 texts of the program as the UTF-16 texts of the Win32 calls, and back,
// and the system's message for an error code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qnvx::platform {

// Bytes that are not UTF-8 become U+FFFD; unpaired surrogates the same way back.
std::wstring to_wide(std::string_view text);
std::string to_utf8(std::wstring_view text);

// The system's message for an error code, without its line end; `module` (an HMODULE) is
// searched first for codes of its own, such as WinHTTP's.
std::string win32_message(std::uint32_t code, void* module = nullptr);
// "{the system's message} (os error {code})".
std::string win32_error_text(std::uint32_t code);

} // namespace qnvx::platform
