#include "input/engine_state.h"

namespace qnvx::input {

std::string_view phase_text(EnginePhase phase) {
  constexpr std::string_view kTexts[] = {"idle", "running", "stopping", "error"};
  return kTexts[static_cast<std::uint8_t>(phase_of(phase))];
}

void count_press(EngineState& engine, const std::string& key) {
  engine.stats.with([&](RunStats& stats) {
    ++stats.totalPresses;
    ++stats.perKey[key];
  });
}

void mark_held(HeldKeys& held, std::uint16_t bit) {
  if (bit < kHeldKeyBits) held.words[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

void unmark_held(HeldKeys& held, std::uint16_t bit) {
  if (bit < kHeldKeyBits) held.words[bit / 64] &= ~(std::uint64_t{1} << (bit % 64));
}

bool is_held(const HeldKeys& held, std::uint16_t bit) {
  return bit < kHeldKeyBits && (held.words[bit / 64].load() >> (bit % 64)) & 1;
}

std::uint8_t mouse_phys_bit(std::string_view button) {
  constexpr std::pair<std::string_view, std::uint8_t> kBits[] = {
      {"LButton", 1}, {"RButton", 2}, {"MButton", 4}, {"XButton1", 8}, {"XButton2", 16}};
  for (auto [name, bit] : kBits)
    if (name == button) return bit;
  return 0;
}

void clear_held(HeldKeys& held) {
  for (auto& word : held.words)
    word = 0;
}

} // namespace qnvx::input
