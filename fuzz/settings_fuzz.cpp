// The settings files: the first byte chooses config.json, overlay-pos.json or
// window-state.json, the rest is the file's text. A record that is read, written as the
// program writes it and read again is the same record.
#include <cstdio>
#include <cstdlib>

#include "base/json_codec.h"
#include "base/settings_record.h"

using namespace qnvx::base;

namespace {

template <class Record>
void round_trip(std::string_view text, std::expected<Record, std::string> (*read)(std::string_view),
                std::string (*write)(const Record&)) {
  const auto loaded = read(text);
  if (!loaded) return;
  const std::string saved = write(*loaded);
  const auto reloaded = read(saved);
  if (!reloaded) {
    std::fprintf(stderr, "settings: what was written does not read: %s\n%s\n",
                 reloaded.error().c_str(), saved.c_str());
    std::abort();
  }
  if (!(*reloaded == *loaded)) {
    std::fprintf(stderr, "settings: the record read back differs from the one written:\n%s\n%s\n",
                 saved.c_str(), write(*reloaded).c_str());
    std::abort();
  }
}

std::string write_window_state(const WindowState& state) {
  return json_form::write_text(state, json_form::Layout::compact);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
  case 0:
    round_trip<AppConfig>(text, parse_app_config, serialize_app_config_pretty);
    break;
  case 1:
    round_trip<OverlayPos>(text, parse_overlay_pos, serialize_overlay_pos);
    break;
  case 2:
    round_trip<WindowState>(text, parse_window_state, write_window_state);
    break;
  }
  return 0;
}
