// combat_state.h - the live combat model and the store object that guards it.
//
// `MeterStore` is the one statistics object of the process: the read-only reference tables
// (reference_data.h), the `CombatState` behind one mutex, and three counters that only grow.
// Every store operation takes the mutex exactly once through `with_state`, does all its work
// on the state there and returns; it never calls another locking operation meanwhile, and
// never waits for another thread (it may write the debug log). Readers that need a table
// outside the lock copy it there. An exception thrown inside releases the lock and leaves the
// state as it was at that moment; later operations go on with it.
//
// Limits: a field of type BoundedMap/BoundedSet drops its oldest keys beyond the limit named
// beside it; the plain maps and sets are emptied by the per-fight reset, keyed by the game's
// small set of codes, or capped by the operations that write them.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "meter/aether.h"
#include "meter/bounded_map.h"
#include "meter/buffs.h"
#include "meter/hit_points.h"
#include "meter/party.h"
#include "meter/pvp.h"
#include "meter/reference_data.h"
#include "meter/snapshot_records.h"

namespace qnvx::meter {

inline constexpr std::size_t kPlayerTableLimit = 2000; // tables keyed by players and actors
inline constexpr std::size_t kEntityTableLimit = 5000; // tables keyed by any entity
inline constexpr std::size_t kPvpTableLimit = 1000;
inline constexpr std::size_t kAetherNameLimit = 64;
inline constexpr std::size_t kPvpOpponentLimit = 60;
inline constexpr std::size_t kFinishedFightLimit = 32;
inline constexpr std::size_t kFeedLimit = 50;
inline constexpr std::size_t kBuffKeyLimit = 2000;
inline constexpr std::size_t kPermanentBuffLimit = 512;
inline constexpr std::size_t kDefaultMaxPlayerCount = 10;
// The meter shows 5 to 20 rows, whatever max_player_count asks.
inline constexpr std::size_t kFewestShownRows = 5;
inline constexpr std::size_t kMostShownRows = 20;

// An actor's first and latest counted hit on a target; Unix seconds.
struct FirstAndLastHit {
  std::optional<double> first_s;
  std::optional<double> last_s;
};

// What the intake notes of a target besides its figures, looked up once for both: the number
// of the last change of its figures and hit times, and each actor's hit times.
struct TargetHits {
  std::uint64_t change = 0;
  std::unordered_map<std::uint32_t, FirstAndLastHit> by_actor;
};

struct CombatState {
  // TEAMMATE_HIT_COUNT: hits stopped because a party member was involved; feeds only its
  // line (pvp_hits.h); no reset clears it.
  std::uint64_t teammate_hit_count = 0;
  // Fight timing; Unix seconds.
  std::optional<double> combat_start; // first counted hit of the fight
  double last_damage_s = 0;           // last damage record received, counted or not
  double last_zone_reset_s = 0;
  // The one-minute test, in whole Unix ms as the clock gives them, so that a hit exactly on
  // the deadline compares equal to it instead of a rounded sum of seconds.
  std::optional<std::uint64_t> minute_armed_at_ms; // armed, waiting for its first hit
  std::optional<std::uint64_t> minute_deadline_ms; // first hit + 60 s

  // Damage, healing and skills.
  // Target -> actor -> skill key -> figures.
  std::unordered_map<
      std::uint32_t,
      std::unordered_map<std::uint32_t, std::unordered_map<std::uint32_t, SkillStats>>>
      target_skill_stats;
  // Target -> the number of the last change of its figures and hit times (the intake writes
  // both in one step), and its actors' hit times. The numbers only grow, across resets too,
  // so a copy taken at a target's number is current while the number stays; a target without
  // one (0) is never taken as current.
  std::unordered_map<std::uint32_t, TargetHits> target_hits;
  std::uint64_t last_stats_change = 0; // never reset
  BoundedMap<std::uint32_t, std::uint64_t> healing_by_actor{kPlayerTableLimit};
  BoundedMap<std::uint32_t, std::uint64_t> damage_taken_by_player{kPlayerTableLimit};
  // Actor -> skill code -> sorted specialisation digits.
  BoundedMap<std::uint32_t, std::unordered_map<std::uint32_t, std::vector<std::uint32_t>>>
      skill_specs_by_actor{kPlayerTableLimit};
  std::optional<std::uint32_t> last_target; // hit by anyone hitting something but itself
  std::optional<std::uint32_t> last_target_by_main;

  // Identity, classification and party.
  std::optional<std::uint32_t> main_actor_id;
  std::optional<std::string> main_actor_name;
  std::optional<std::uint32_t> main_server_id;
  std::optional<std::uint8_t> main_job;
  std::optional<std::uint64_t> main_combat_power;
  BoundedMap<std::uint32_t, std::string> named_players{kPlayerTableLimit};
  BoundedSet<std::uint32_t> known_players{kPlayerTableLimit};
  BoundedSet<std::uint32_t> known_npcs{kEntityTableLimit};
  BoundedSet<std::uint32_t> known_summons{kEntityTableLimit};
  BoundedMap<std::uint32_t, std::uint32_t> summon_owner{kEntityTableLimit};
  BoundedMap<std::uint32_t, std::uint32_t> target_mob_code{kEntityTableLimit};
  BoundedMap<std::uint32_t, std::string> class_by_actor{kPlayerTableLimit}; // class key
  // Comparison key of the nickname -> member; survives resets.
  std::unordered_map<std::string, RosterEntry> party_roster;
  std::string last_roster_bind_log;
  // Each named player's name and its comparison key, as the roster binding last took them:
  // the binding runs every 64 records and would otherwise key every name each time.
  std::unordered_map<std::string, std::string> roster_name_keys;
  std::uint32_t records_since_roster_bind = 0;
  BoundedMap<std::string, AetherRecord> aether_by_name{kAetherNameLimit};
  std::optional<PendingAether> pending_aether;
  std::optional<std::string> aether_owner;

  // Hit points and bosses.
  BoundedMap<std::uint32_t, HpRecord> target_hp{kEntityTableLimit};
  BoundedMap<std::uint32_t, HpRecord> player_hp{kEntityTableLimit};
  std::unordered_set<std::uint32_t> possible_boss_codes; // kept across resets
  std::unordered_set<std::uint32_t> possible_boss_targets;

  // Buffs: the interval tracker's tables are capped through buff_key_order.
  std::unordered_map<BuffKey, std::deque<BuffInterval>, BuffKeyHash> buff_intervals;
  std::unordered_map<BuffKey, std::uint64_t, BuffKeyHash> buff_base_ms;
  std::unordered_map<BuffKey, std::uint64_t, BuffKeyHash> buff_last_raw_ms;
  std::unordered_map<BuffKey, std::uint64_t, BuffKeyHash> buff_trim_end_ms;
  std::unordered_map<BuffKey, std::deque<BuffLayer>, BuffKeyHash> buff_layers;
  std::deque<BuffKey> buff_key_order; // first seen first, kBuffKeyLimit keys
  KnownDurations buff_known_durations;
  // buff-durations.json was there but could not be read, and is not yet copied aside.
  bool buff_durations_file_unusable = false;
  std::optional<std::int64_t> server_clock_offset_ms; // server minus local
  // Since (Unix ms); kPermanentBuffLimit entries, the oldest since goes first.
  std::unordered_map<BuffKey, std::uint64_t, BuffKeyHash> permanent_buffs;
  std::unordered_map<std::uint32_t, RageState> rage_states;

  // PvP and deaths.
  BoundedMap<std::uint32_t, std::unordered_map<std::uint32_t, std::uint64_t>> pvp_damage{
      kPvpTableLimit}; // victim -> attacker -> damage
  BoundedMap<std::uint32_t, std::uint32_t> last_attacker{kPvpTableLimit};
  BoundedMap<std::uint32_t, std::uint64_t> pvp_last_contact_ms{kPvpTableLimit};
  BoundedMap<std::uint32_t, std::uint64_t> pvp_last_hit_by_main_ms{kPvpTableLimit};
  BoundedMap<std::uint32_t, std::uint64_t> dead_player_ms{kPvpTableLimit};
  BoundedSet<std::uint32_t> dead_set{kPvpTableLimit};
  BoundedMap<std::uint32_t, PvpScoreLine> pvp_scores{kPvpTableLimit};
  // Its own order is the opponents' order: the first met goes first, and an opponent that
  // leaves the table leaves the order with it.
  BoundedMap<std::uint32_t, PvpOpponent> pvp_opponents{kPvpOpponentLimit};
  std::deque<PvpFight> finished_pvp_fights; // kFinishedFightLimit
  std::uint64_t last_pvp_ms = 0;            // 0: none
  std::deque<FeedEntry> kill_feed;          // kFeedLimit
  std::deque<FeedEntry> streak_feed;        // kFeedLimit
  std::uint32_t streak_count = 0;
  double streak_last_kill_s = 0;

  // Display filters and flags, set by the meter service.
  std::size_t max_player_count = kDefaultMaxPlayerCount;
  bool boss_only = false;
  bool my_muzhuang_only = false;
  bool hide_unknown = false;
  bool pvp_mode_on = false;
  bool pvp_data_enabled = true;
  bool show_possible_boss = true;
  bool no_auto_reset = false;
  bool party_only = false;
};

// The figures of one actor's skill on one target, to add a hit to: numbers the target's change.
SkillStats& skill_stats_to_change(CombatState& s, std::uint32_t target, std::uint32_t actor,
                                  std::uint32_t key);

// A fresh model with the limits and defaults above and the learned buff durations of the
// data folder's buff-durations.json (buff_durations.h).
CombatState new_combat_state();

// One target's figures and hit times as copied at a change number, with each actor's figures
// summed over its skills: a run that finds the number unchanged takes all of it as it is,
// without stepping through the per-skill figures again. Never changed once made.
struct KeptTarget {
  std::uint64_t change = 0;
  TargetSkillStats figures;
  // Every actor with figures, ascending, and the sum of its skills' figures; none for an
  // actor without skills.
  std::vector<std::pair<std::uint32_t, std::optional<SkillStats>>> sums;
  std::map<std::uint32_t, double> first_hits; // actor -> Unix seconds
  std::map<std::uint32_t, double> last_hits;
  std::vector<std::uint32_t> actors; // of the figures and the hit times, ascending, each once
};

// What the snapshot calculator carries from one run to the next, owned by the store it runs
// on and forgotten with reset_calculator_caches (snapshot_calculator.h).
struct CalculatorCarry {
  // CP_JOIN_LOG_SEEN: the (roster hit, combat power) last logged per nickname, so that each
  // "[METER-CP-JOIN]" line is written once per change.
  std::mutex cp_join_mutex;
  std::unordered_map<std::string, std::pair<bool, std::uint64_t>> cp_join_seen;
  // ROW_NAME_STREAK, MAIN_MISSING_STREAK (row_name_reidentification.h).
  std::atomic<std::uint32_t> row_name_streak{0};
  std::atomic<std::uint32_t> main_missing_streak{0};
  // Target -> its copy as a run last took it; a run copies again only the targets whose
  // number moved since (TargetHits::change).
  std::mutex figures_mutex;
  std::unordered_map<std::uint32_t, std::shared_ptr<const KeptTarget>> target_figures;
  // Target -> its rows as the last run made them: a run whose rows of a target come out the
  // same shares these, and with them their text once written (guarded by figures_mutex).
  std::map<std::uint32_t, TargetRows> target_rows;
};

// RESET_BASELINE: the monotonic time of the store's last reset and the diagnostic counters
// read then (fight_reset.h); before the first reset, the time of first use and zeros.
struct ResetBaseline {
  std::mutex mutex;
  std::optional<std::chrono::nanoseconds> at; // none before the first use
  std::array<std::uint64_t, 18> counters{};
};

// INTAKE_COUNTERS: the intake's drops and its log throttles (damage_intake.h), never reset
// (a fight reset keeps baselines of the drops).
struct IntakeCounters {
  std::atomic<std::uint64_t> healing_records{0};           // "heal"
  std::atomic<std::uint64_t> no_actor_records{0};          // "actor0"
  std::atomic<std::uint64_t> minute_dropped{0};            // "minute"
  std::atomic<std::uint64_t> boss_only_dropped{0};         // "notboss"
  std::atomic<std::uint64_t> boss_only_dropped_players{0}; // "player": of those, on a player
  std::atomic<std::uint64_t> muzhuang_dropped{0};          // "muzhuang": training dummies
  // These feed only their log lines.
  std::atomic<std::uint64_t> pvp_skip_count{0};
  std::atomic<std::uint64_t> minute_drop_log_count{0};
  std::atomic<std::int64_t> minute_drop_slot{0}; // 30-second slot of the last minute-drop line
};

// BUFF_LOG_THROTTLE: when a diagnostic line of the buff tracker was last written per buff key
// (buff_tracker.h); taken while the store's lock is held, never the other way round.
struct BuffLogThrottle {
  std::mutex mutex;
  std::unordered_map<BuffKey, std::uint64_t, BuffKeyHash> last_line_ms;
};

class MeterStore {
public:
  MeterStore(CombatState state, ReferenceTables tables)
      : reference(std::move(tables)), state_(std::move(state)) {}
  MeterStore(const MeterStore&) = delete;
  MeterStore& operator=(const MeterStore&) = delete;

  // Filled before the store is shared and never changed: read without the lock.
  const ReferenceTables reference;

  // Never reset; read without the lock. The first is added to with atomic adds outside the
  // lock, the other two by the intake alone, under it.
  std::atomic<std::uint64_t> records_seen{0};    // damage records handed to the intake
  std::atomic<std::uint64_t> records_counted{0}; // of those, counted into the statistics
  std::atomic<std::uint64_t> damage_sum{0};      // damage of the counted records
  IntakeCounters intake_counters;

  // Latches of the meter that live beside the fight, each with its own synchronisation; a
  // fresh store starts them afresh.
  CalculatorCarry calculator_carry;
  mutable ResetBaseline reset_baseline;
  // SERVER_ID: the last non-zero server id of a main-actor profile record; 0 before one.
  std::atomic<std::uint32_t> server_id{0};
  // UNNAMED_MOB_MASK: bit (mob code mod 64) is set once an unnamed mob code with that
  // remainder was met; it only gains bits, so each remainder is reported once per store.
  std::atomic<std::uint64_t> unnamed_mob_mask{0};
  // LAST_AETHER_VIEW: the aether view last logged (identity_events.h).
  std::mutex aether_view_mutex;
  std::optional<std::tuple<std::string, std::uint32_t, std::uint32_t>> last_aether_view;
  // Held across an identity switch (main_actor.h identity_switch_mutex).
  std::mutex identity_switch;
  BuffLogThrottle buff_log_throttle;
  // LAST_PVP_LIST_COUNT, LAST_PVP_TARGET: what the PvP list last had, so that each change of
  // its size or current target is logged once (pvp_list.h).
  std::atomic<std::uint64_t> last_pvp_list_count{0};
  std::atomic<std::uint32_t> last_pvp_target{0};

  // Runs `work` on the state under the store's one lock.
  template <class Work> decltype(auto) with_state(Work&& work) {
    std::lock_guard lock(mutex_);
    return std::forward<Work>(work)(state_);
  }

private:
  std::mutex mutex_;
  CombatState state_;
};

// Wall-clock Unix time; a clock before 1970 reads 0.
std::uint64_t now_unix_ms();
double now_unix_s();
inline double unix_seconds(std::uint64_t unix_ms) {
  return static_cast<double>(unix_ms) / 1000.0;
}

// The main actor's current target: his last target, else anyone's.
inline std::optional<std::uint32_t> current_target(const CombatState& s) {
  return s.last_target_by_main ? s.last_target_by_main : s.last_target;
}

// Seconds since the fight's first counted hit, since the last damage record, and from the
// first counted hit to the last damage record; -1 for each while its start is unknown, never
// negative otherwise.
struct CombatElapsed {
  double since_start = -1;
  double since_last_damage = -1;
  double active_span = -1;

  bool operator==(const CombatElapsed&) const = default;
};
CombatElapsed combat_elapsed(MeterStore& store);

} // namespace qnvx::meter
