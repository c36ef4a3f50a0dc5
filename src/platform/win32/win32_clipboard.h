// win32_clipboard.h - the Win32 clipboard, opened by a hidden message-only window of the
// calling thread for each call.
//
// A format is named as the system names it: "CF_UNICODETEXT" and the other standard names,
// or the name a program registered the format under. Only formats whose data is global memory
// are read and put back; the handle formats (bitmaps, palettes, metafiles, private and GDI
// object formats) are listed as unreadable. The text is put as CF_UNICODETEXT. Every datum is
// prepared before the clipboard is emptied, so a put that fails while preparing leaves the
// content as it was.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/clipboard.h"

namespace qnvx::platform {

// The name of format `id`; none for a format the system does not name.
std::optional<std::string> clipboard_format_name(std::uint32_t id);
// The format of `name`, registered when it is not a standard one; none when it cannot be.
std::optional<std::uint32_t> clipboard_format_id(std::string_view name);
// Whether the format's data is global memory that can be copied as bytes.
bool clipboard_format_is_memory(std::uint32_t id);
// The bytes CF_UNICODETEXT holds for `text`: UTF-16 with its terminating zero.
std::string unicode_text_bytes(std::string_view text);

class Win32Clipboard final : public Clipboard {
public:
  Status set_text(std::string_view text) override;
  std::expected<ClipboardContent, std::string> content() override;
  Status restore(const std::vector<ClipboardFormat>& formats) override;
};

} // namespace qnvx::platform
