// region.h - which game service the player is on: Korean, Taiwanese or worldwide.
//
// Decided once, by the first source that yields one: the setting region_override, the
// command line of the running game client ("aion2" in it, the region in its gameid
// argument), or later the main character's server id (2002: Korean). Nothing but
// reset_region_decision changes the region afterwards. Every line here is written in every
// mode, at most once per decision (the invalid-setting line once per decide_region).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qnvx::capture {

enum class GameRegion : std::uint8_t { Kr = 0, Tw = 1, Global = 2 };

// The server id of the Korean service's characters.
inline constexpr std::uint32_t kKoreanServerId = 2002;

struct RegionDecision {
  std::string_view source; // "config", "cmdline" or "sid"
  GameRegion region;
  bool upgraded = false;
};

// GAME_REGION: none until decided.
std::optional<GameRegion> game_region();
// REGION_DECISION: set by the writer that decided GAME_REGION.
std::optional<RegionDecision> region_decision();

// Decides from the setting, else from the game client's command line (probed once).
void decide_region(const std::optional<std::string>& region_override);
// The Korean service from server id 2002, source "sid", when nothing was decided before.
void decide_region_from_server_id(std::uint32_t server_id);
// Writes the decision once: "[REGION] detected=Kr source=config".
void current_region();
// Forgets the decision, its lines and the process probe, as at the start of the process, for
// the application state that is made afresh. Nothing may be deciding meanwhile.
void reset_region_decision();

std::optional<GameRegion> parse_region_override(std::string_view text);

// The region a command line names: none, one region, or evidence for several (conflict).
struct CommandLineRegion {
  std::optional<GameRegion> region;
  bool conflict = false;
  bool operator==(const CommandLineRegion&) const = default;
};
CommandLineRegion region_from_command_line(std::string_view text);
bool is_gameid_key(std::string_view token);
std::optional<GameRegion> region_from_value(std::string_view token);

// The region all game clients among these command lines agree on; otherwise none, with
// the reason in `miss`.
std::optional<GameRegion> region_of_clients(std::span<const std::string> command_lines,
                                            std::string& miss);

} // namespace qnvx::capture
