#include "platform/win32/win32_clipboard.h"

#include <cstring>
#include <memory>
#include <thread>

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace qnvx::platform {
namespace {

struct StandardFormat {
  std::uint32_t id;
  std::string_view name;
};
constexpr StandardFormat kStandardFormats[] = {
    {CF_TEXT, "CF_TEXT"},
    {CF_BITMAP, "CF_BITMAP"},
    {CF_METAFILEPICT, "CF_METAFILEPICT"},
    {CF_SYLK, "CF_SYLK"},
    {CF_DIF, "CF_DIF"},
    {CF_TIFF, "CF_TIFF"},
    {CF_OEMTEXT, "CF_OEMTEXT"},
    {CF_DIB, "CF_DIB"},
    {CF_PALETTE, "CF_PALETTE"},
    {CF_PENDATA, "CF_PENDATA"},
    {CF_RIFF, "CF_RIFF"},
    {CF_WAVE, "CF_WAVE"},
    {CF_UNICODETEXT, "CF_UNICODETEXT"},
    {CF_ENHMETAFILE, "CF_ENHMETAFILE"},
    {CF_HDROP, "CF_HDROP"},
    {CF_LOCALE, "CF_LOCALE"},
    {CF_DIBV5, "CF_DIBV5"},
    {CF_OWNERDISPLAY, "CF_OWNERDISPLAY"},
    {CF_DSPTEXT, "CF_DSPTEXT"},
    {CF_DSPBITMAP, "CF_DSPBITMAP"},
    {CF_DSPMETAFILEPICT, "CF_DSPMETAFILEPICT"},
    {CF_DSPENHMETAFILE, "CF_DSPENHMETAFILE"},
};

// Another program may hold the clipboard for a moment.
constexpr int kOpenAttempts = 10;
constexpr auto kOpenRetryDelay = std::chrono::milliseconds(20);

struct FreeGlobal {
  void operator()(void* memory) const { GlobalFree(memory); }
};
using GlobalMemory = std::unique_ptr<void, FreeGlobal>;

// The clipboard open for the calling thread, with a hidden window of its own as the owner
// (a clipboard opened without one cannot be written).
class OpenClipboardScope {
public:
  OpenClipboardScope()
      : window_(CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                nullptr, nullptr)) {
    if (!window_) {
      error_ = "no window to own the clipboard: " + win32_error_text(GetLastError());
      return;
    }
    for (int attempt = 0; attempt < kOpenAttempts && !open_; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(kOpenRetryDelay);
      open_ = OpenClipboard(window_);
    }
    if (!open_) error_ = "the clipboard could not be taken: " + win32_error_text(GetLastError());
  }
  ~OpenClipboardScope() {
    if (open_) CloseClipboard();
    if (window_) DestroyWindow(window_);
  }
  OpenClipboardScope(const OpenClipboardScope&) = delete;
  OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;

  // Empty when the clipboard is open.
  const std::string& error() const { return error_; }

private:
  HWND window_;
  bool open_ = false;
  std::string error_;
};

std::expected<GlobalMemory, std::string> global_copy(std::string_view bytes) {
  GlobalMemory memory(GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size()));
  if (!memory) return std::unexpected("out of memory for the clipboard");
  void* data = GlobalLock(memory.get());
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  GlobalUnlock(memory.get());
  return memory;
}

struct PreparedFormat {
  std::uint32_t id;
  GlobalMemory memory;
};

// Empties the open clipboard and hands it the prepared data.
Status put(std::vector<PreparedFormat>& formats) {
  OpenClipboardScope clipboard;
  if (!clipboard.error().empty()) return fail(clipboard.error());
  if (!EmptyClipboard())
    return fail("the clipboard could not be emptied: " + win32_error_text(GetLastError()));
  for (auto& format : formats) {
    if (!SetClipboardData(format.id, format.memory.get()))
      return fail("the clipboard did not take format " + std::to_string(format.id) + ": " +
                  win32_error_text(GetLastError()));
    format.memory.release(); // the clipboard owns it now
  }
  return {};
}

} // namespace

std::optional<std::string> clipboard_format_name(std::uint32_t id) {
  for (const auto& format : kStandardFormats)
    if (format.id == id) return std::string(format.name);
  wchar_t name[256];
  const int length = GetClipboardFormatNameW(id, name, static_cast<int>(std::size(name)));
  if (length <= 0) return std::nullopt;
  return utf8_text({name, static_cast<std::size_t>(length)});
}

std::optional<std::uint32_t> clipboard_format_id(std::string_view name) {
  for (const auto& format : kStandardFormats)
    if (format.name == name) return format.id;
  const UINT id = RegisterClipboardFormatW(wide_text(name).c_str());
  if (id == 0) return std::nullopt;
  return id;
}

bool clipboard_format_is_memory(std::uint32_t id) {
  switch (id) {
  case CF_BITMAP:
  case CF_METAFILEPICT:
  case CF_PALETTE:
  case CF_ENHMETAFILE:
  case CF_OWNERDISPLAY:
  case CF_DSPBITMAP:
  case CF_DSPMETAFILEPICT:
  case CF_DSPENHMETAFILE:
    return false;
  default:
    return id < CF_PRIVATEFIRST || id > CF_GDIOBJLAST;
  }
}

std::string unicode_text_bytes(std::string_view text) {
  std::wstring wide = wide_text(text);
  return {reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * sizeof(wchar_t)};
}

Status Win32Clipboard::set_text(std::string_view text) {
  auto memory = global_copy(unicode_text_bytes(text));
  if (!memory) return fail(memory.error());
  std::vector<PreparedFormat> formats;
  formats.push_back({CF_UNICODETEXT, std::move(*memory)});
  return put(formats);
}

std::expected<ClipboardContent, std::string> Win32Clipboard::content() {
  OpenClipboardScope clipboard;
  if (!clipboard.error().empty()) return std::unexpected(clipboard.error());
  ClipboardContent content;
  for (UINT id = EnumClipboardFormats(0); id != 0; id = EnumClipboardFormats(id)) {
    const auto named = clipboard_format_name(id);
    if (!named) {
      content.unreadable.push_back("#" + std::to_string(id) + ": a format without a name");
      continue;
    }
    const std::string& name = *named;
    if (!clipboard_format_is_memory(id)) {
      content.unreadable.push_back(name + ": not a memory format");
      continue;
    }
    HANDLE data = GetClipboardData(id);
    const void* bytes = data ? GlobalLock(data) : nullptr;
    if (!bytes) {
      content.unreadable.push_back(name + ": " + win32_error_text(GetLastError()));
      continue;
    }
    content.formats.push_back(
        {name, {}, std::string(static_cast<const char*>(bytes), GlobalSize(data))});
    GlobalUnlock(data);
  }
  return content;
}

Status Win32Clipboard::restore(const std::vector<ClipboardFormat>& formats) {
  std::vector<PreparedFormat> prepared;
  for (const auto& format : formats) {
    const auto id = clipboard_format_id(format.name);
    if (!id) return fail("unknown clipboard format " + format.name);
    if (!clipboard_format_is_memory(*id))
      return fail("clipboard format " + format.name + " is not a memory format");
    auto memory = global_copy(format.bytes);
    if (!memory) return fail(memory.error());
    prepared.push_back({*id, std::move(*memory)});
  }
  return put(prepared);
}

} // namespace qnvx::platform
