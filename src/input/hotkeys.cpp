#include "input/hotkeys.h"

#include <algorithm>
#include <optional>
#include <shared_mutex>

#include "base/debug_log.h"
#include "base/ui_jobs.h"
#include "input/chat_flags.h"
#include "input/chat_window.h"
#include "input/engine_context.h"
#include "input/key_engine.h"
#include "input/key_events.h"
#include "meter/meter_engine.h"
#include "meter/meter_lifecycle.h"
#include "platform/services.h"

namespace qnvx::input {
namespace {

constexpr std::uint64_t kHotkeyCode = 0xFFFF'FFFF;

struct Modifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
};

Modifiers physical_modifiers() {
  const platform::KeyState& keys = platform::key_state();
  return {keys.is_down(0x12), keys.is_down(0x11), keys.is_down(0x10)};
}

bool matches_key(std::uint64_t word, std::uint32_t virtual_key, Modifiers held) {
  return (word & kHotkeyValid) && (word & kHotkeyCode) == virtual_key &&
         ((word & kHotkeyAlt) != 0) == held.alt && ((word & kHotkeyCtrl) != 0) == held.ctrl &&
         ((word & kHotkeyShift) != 0) == held.shift;
}

bool is_bare_word_of(std::uint64_t word, std::uint32_t code) {
  return (word & kHotkeyBare) && (word & kHotkeyValid) && (word & kHotkeyCode) == code;
}

bool is_bare_hotkey(std::optional<std::uint16_t> code) {
  return code && std::ranges::any_of(HOTKEY_SLOTS, [&](const std::atomic<std::uint64_t>& slot) {
           return is_bare_word_of(slot.load(std::memory_order_acquire), *code);
         });
}

// The slots a press is tested against, in their order, with their actions and the names of
// their log lines; the lines of the meter's three show no modifiers.
struct SlotAction {
  HotkeySlotNumber slot;
  std::string_view name;
  bool logs_modifiers;
  void (*run)(platform::AppShell& shell);
};
constexpr SlotAction kSlotActions[] = {
    {kToggleSlot, "toggle", true, toggle_engine},
    {kSummonSlot, "summon", true,
     [](platform::AppShell&) { base::post_ui_job(base::ToggleMainWindow{}); }},
    {kMeterOverlaySlot, "meter-overlay", false,
     [](platform::AppShell&) { toggle_meter_window_hotkey(); }},
    {kMeterResetSlot, "meter-reset", false, [](platform::AppShell&) { reset_meter_hotkey(); }},
    {kMeterLockSlot, "meter-lock", false, [](platform::AppShell&) { meter_lock_hotkey(); }},
    {kChatSlot, "chat", true, toggle_chat_window},
    {kPvpModeSlot, "pvp-mode", true, toggle_pvp_mode_hotkey},
};

// The keys the chat sender types, which reach neither the hotkeys nor the engine meanwhile.
bool typed_by_chat(std::string_view key) {
  return key == "Control" || key == "Enter" || key == "V";
}

// The triggers that should_swallow_key answers true for now, less the held ones.
std::vector<std::string> swallowed_names() {
  const EngineContext context = engine_context();
  if (context.engine.phase != EnginePhase::running) return {};
  std::vector<std::string> names;
  {
    std::shared_lock lock(context.config_mutex);
    for (const base::SkillSequenceConfig& sequence : base::active_profile(context.config).sequences)
      if (sequence.enabled) names.push_back(sequence.triggerKey);
  }
  std::erase_if(names, [](const std::string& name) {
    const auto bit = held_bit_of(name);
    return is_bare_hotkey(bit) || (bit && is_held(PHYS_HELD, *bit));
  });
  return names;
}

} // namespace

void toggle_meter_window_hotkey() {
  base::post_ui_job(base::ToggleMeterWindow{});
}

void meter_lock_hotkey() {
  emit_text_event("meter-hotkey-lock", "");
}

void reset_meter_hotkey() {
  if (meter::MeterEngine* engine = meter::meter_engine()) meter::reset_meter(*engine, true);
}

std::uint64_t pack_hotkey_text(std::string_view text) {
  if (auto button = mouse_button_code(text)) return *button | kHotkeyBare | kHotkeyValid;
  const auto hotkey = parse_hotkey_text(text);
  const std::uint8_t virtual_key = hotkey ? virtual_key_of(hotkey->key) : 0;
  if (virtual_key == 0) return 0;
  std::uint64_t word = virtual_key | kHotkeyValid;
  if (hotkey->alt) word |= kHotkeyAlt;
  if (hotkey->ctrl) word |= kHotkeyCtrl;
  if (hotkey->shift) word |= kHotkeyShift;
  if (!hotkey->alt && !hotkey->ctrl && !hotkey->shift) word |= kHotkeyBare;
  return word;
}

void apply_hotkey_table(const base::HotkeyBindings& bindings, const std::string& chat_hotkey,
                        bool chat_enabled) {
  std::array<std::uint64_t, kHotkeySlotCount> words{};
  for (const BindingSlot& binding : kBindingSlots)
    words[binding.slot] = pack_hotkey_text(bindings.*binding.text);
  words[kEmergencySlot] = pack_hotkey_text(kEmergencyHotkey);
  words[kChatSlot] = chat_enabled ? pack_hotkey_text(chat_hotkey) : 0;
  for (std::size_t slot = 0; slot < kHotkeySlotCount; ++slot)
    HOTKEY_SLOTS[slot].store(words[slot], std::memory_order_release);
  // A bare hotkey key is never withheld.
  platform::input_hooks().renew_swallowing();
}

void reapply_hotkeys() {
  const EngineContext context = engine_context();
  std::shared_lock lock(context.config_mutex);
  apply_hotkey_table(context.config.hotkey_bindings, context.config.chat_hotkey,
                     context.config.chat_bar_enabled);
}

base::HotkeyBindings read_hotkey_bindings() {
  const EngineContext context = engine_context();
  std::shared_lock lock(context.config_mutex);
  return context.config.hotkey_bindings;
}

base::HotkeyBindings repair_hotkey_bindings(const base::HotkeyBindings& bindings) {
  const base::HotkeyBindings defaults = base::default_hotkey_bindings();
  base::HotkeyBindings repaired = bindings;
  for (const BindingSlot& binding : kBindingSlots) {
    std::string& text = repaired.*binding.text;
    // A valid text whose key has no virtual-key code would never fire.
    if (!is_valid_hotkey_text(text) || pack_hotkey_text(text) == 0) text = defaults.*binding.text;
  }
  return repaired;
}

void dispatch_key_hotkeys(const KeyHookEvent& event, platform::AppShell& shell) {
  const Modifiers held = physical_modifiers();
  const std::string key = key_name_of(event.key);
  if (CHAT_SENDING && typed_by_chat(key)) return;
  if (event.released) {
    on_key_up(key);
    return;
  }
  const std::uint32_t virtual_key = virtual_key_of(event.key);
  for (const SlotAction& action : kSlotActions) {
    if (!matches_key(HOTKEY_SLOTS[action.slot].load(std::memory_order_acquire), virtual_key, held))
      continue;
    if (base::DEBUG_MODE) {
      if (action.logs_modifiers)
        base::debug_log("[HOTKEY] {} 命中 key={} phys(alt,ctrl,shift)=({},{},{})", action.name, key,
                        held.alt, held.ctrl, held.shift);
      else
        base::debug_log("[HOTKEY] {} 命中 key={} ", action.name, key);
    }
    action.run(shell);
    return;
  }
  const std::uint64_t summon = HOTKEY_SLOTS[kSummonSlot].load(std::memory_order_acquire);
  if (base::DEBUG_MODE && (summon & kHotkeyValid) && (summon & kHotkeyCode) == virtual_key)
    base::debug_log("[HOTKEY] summon 未命中 key={} 修饰键不符(alt={},ctrl={},shift={}) → "
                    "按普通按键处理",
                    key, held.alt, held.ctrl, held.shift);
  on_key_down(key);
}

void dispatch_mouse_hotkeys(std::string_view button, bool pressed, platform::AppShell& shell) {
  if (base::DEBUG_MODE) base::debug_log("[MOUSE] {} {}", button, pressed ? "down" : "up");
  if (!pressed) {
    on_key_up(button);
    return;
  }
  const auto code = mouse_button_code(button);
  for (const SlotAction& action : kSlotActions) {
    if (!code || !is_bare_word_of(HOTKEY_SLOTS[action.slot].load(std::memory_order_acquire), *code))
      continue;
    if (base::DEBUG_MODE) base::debug_log("[HOTKEY] {} 命中(鼠标) {}", action.name, button);
    action.run(shell);
    return;
  }
  on_key_down(button);
}

void toggle_pvp_mode_hotkey(platform::AppShell& shell) {
  if (base::DEBUG_MODE) base::debug_log_str("[PVP] 热键切换界面（数据生成常开，不受影响）");
  (void)shell.emit("meter-pvp-mode", R"("toggle")");
}

bool should_swallow_key(std::string_view name) {
  if (is_bare_hotkey(held_bit_of(name))) return false;
  const EngineContext context = engine_context();
  if (context.engine.phase != EnginePhase::running) return false;
  std::shared_lock lock(context.config_mutex, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  return std::ranges::any_of(base::active_profile(context.config).sequences,
                             [&](const base::SkillSequenceConfig& sequence) {
                               return sequence.enabled && sequence.triggerKey == name;
                             });
}

std::vector<std::uint32_t> swallowed_keys() {
  std::vector<std::uint32_t> keys;
  for (const std::string& name : swallowed_names())
    for (const KeyRow& row : key_table())
      if (row.name == name)
        for (std::uint8_t virtual_key : row.hook_virtual_keys)
          if (virtual_key != 0) keys.push_back(virtual_key);
  return keys;
}

std::vector<platform::MouseButton> swallowed_buttons() {
  constexpr std::pair<std::string_view, platform::MouseButton> kButtons[] = {
      {"LButton", platform::MouseButton::left},
      {"RButton", platform::MouseButton::right},
      {"MButton", platform::MouseButton::middle},
      {"XButton1", platform::MouseButton::x1},
      {"XButton2", platform::MouseButton::x2}};
  std::vector<platform::MouseButton> buttons;
  for (const std::string& name : swallowed_names())
    for (auto [button_name, button] : kButtons)
      if (button_name == name) buttons.push_back(button);
  return buttons;
}

} // namespace qnvx::input
