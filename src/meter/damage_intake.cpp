#include "meter/damage_intake.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/debug_form.h"
#include "base/debug_log.h"
#include "capture/region.h"
#include "meter/combat_state.h"
#include "meter/hit_points.h"
#include "meter/identity_events.h"
#include "meter/party.h"
#include "meter/pvp_hits.h"
#include "meter/skill_class.h"

namespace qnvx::meter {
namespace {

// Variants of a skill that the meter shows as their base skill.
constexpr std::pair<std::uint32_t, std::uint32_t> kFoldedSkills[] = {
    {19080000, 19070000}, {19100000, 19090000}, {19120000, 19110000}, {19150000, 19160000},
    {19180000, 19170000}, {19190000, 19200000}, {19260000, 19250000}, {19430000, 19420000},
    {19470000, 19460000}, {19510000, 19010000}, {19520000, 19020000}, {19530000, 19030000},
    {19540000, 19040000}, {19550000, 19050000}, {19560000, 19060000},
};

// Every variant is a whole ten-thousand between these.
constexpr std::uint32_t kFoldedLow = 19'080'000, kFoldedHigh = 19'560'000;
static_assert(std::ranges::all_of(kFoldedSkills, [](const auto& folded) {
  return folded.first >= kFoldedLow && folded.first <= kFoldedHigh && folded.first % 10'000 == 0;
}));

constexpr std::uint64_t kRecordLogEvery = 500;
constexpr std::uint64_t kPvpSkipLogEvery = 200;
constexpr std::uint32_t kRosterBindEvery = 64;
constexpr std::uint64_t kMinuteTestMs = 60'000;
constexpr std::uint64_t kMinuteDropLogSlotMs = 30'000;

// Whether the player is on the Korean service, where hits on training dummies all count.
// Before any region is decided the main actor's server id 2002 decides it now; otherwise the
// region stays unknown.
bool korean_service(const MeterStore& store) {
  if (const auto region = capture::game_region()) return *region == capture::GameRegion::Kr;
  if (store.server_id.load() != capture::kKoreanServerId) return false;
  capture::decide_region_from_server_id(capture::kKoreanServerId);
  return true;
}

// The record once a summon's hit is given to its owner, with what the steps below read of
// its ids, each looked up once: player learning and damage taken change none of it.
struct Hit {
  std::uint32_t actor = 0;
  std::uint32_t target = 0;
  bool summoned = false;                   // the record's actor has an owner
  const std::uint32_t* mob_code = nullptr; // the target's
  bool named_target = false;
  std::optional<std::uint32_t> main;
  bool player_target = false;
  std::uint32_t key = 0; // of the per-skill figures
};

Hit hit_of(const CombatState& s, const capture::DamageRecord& record) {
  Hit hit;
  // One step only: an owner that is itself a summon is not followed.
  const std::uint32_t* owner = s.summon_owner.find(record.actor_id);
  hit.actor = owner ? *owner : record.actor_id;
  hit.summoned = owner != nullptr;
  hit.target = record.target_id;
  hit.mob_code = s.target_mob_code.find(hit.target);
  hit.named_target = s.named_players.contains(hit.target);
  hit.main = s.main_actor_id;
  hit.player_target = (hit.named_target && !hit.mob_code) || hit.main == hit.target;
  hit.key = skill_key(record.skill_code, record.ori_skill_code);
  return hit;
}

// Player learning and damage taken look at the record's own ids, a summon's included.
void learn_from_ids(CombatState& s, const capture::DamageRecord& record, const Hit& hit) {
  if (is_player_skill_code(record.skill_code) && !s.known_players.contains(record.actor_id) &&
      !s.known_summons.contains(record.actor_id) && !s.known_npcs.contains(record.actor_id) &&
      !hit.summoned)
    s.known_players.insert(record.actor_id);
  if (record.damage != 0 && hit.named_target && !hit.mob_code &&
      !s.summon_owner.contains(record.target_id) && record.target_id != record.actor_id)
    s.damage_taken_by_player.entry(record.target_id) += record.damage;
}

// Hits between the main actor and players, whatever the filters below make of them.
void book_pvp_side(MeterStore& store, CombatState& s, const capture::DamageRecord& record,
                   const Hit& hit, double now_s) {
  // Looked up only where the hit's other facts leave it open.
  const auto player_attacker = [&] {
    return s.named_players.contains(hit.actor) && !s.target_mob_code.contains(hit.actor);
  };
  const bool main_on_player = hit.main == hit.actor && hit.player_target && hit.target != hit.actor;
  if (main_on_player) {
    record_pvp_hit(s, hit.actor, hit.target, record.damage);
  } else if (hit.main && hit.target == *hit.main && player_attacker()) {
    record_pvp_hit(s, hit.actor, *hit.main, record.damage);
  } else if (hit.player_target && hit.main != hit.actor && !player_attacker()) {
    const std::uint64_t n = store.intake_counters.pvp_skip_count.fetch_add(1) + 1;
    if (n == 1 || n % kPvpSkipLogEvery == 0)
      base::debug_log("[PVP-SKIP] 目标玩家但攻击者判不出玩家 actor={} target={} main={} 累计={}",
                      hit.actor, hit.target, base::debug_form(hit.main), n);
  }
  if (main_on_player && !is_party_member(s, hit.target))
    update_pvp_opponent(s, hit.target, hit.key, record.damage, build_hit_specials(record), now_s);
}

// The one-minute deadline, the boss-only filter and the training-dummy filter; true when the
// record goes no further.
bool dropped_by_filters(MeterStore& store, const CombatState& s, const Hit& hit,
                        std::uint64_t now_ms) {
  if (s.minute_deadline_ms && now_ms > *s.minute_deadline_ms) {
    const std::uint64_t n = store.intake_counters.minute_drop_log_count.fetch_add(1) + 1;
    const auto slot = static_cast<std::int64_t>(now_ms / kMinuteDropLogSlotMs);
    std::int64_t logged = store.intake_counters.minute_drop_slot.load();
    // The exchange lets only one of two threads entering a new slot write the line.
    if (slot != logged &&
        store.intake_counters.minute_drop_slot.compare_exchange_strong(logged, slot))
      base::debug_log(
          "[METER-MINUTE] 已过 1 分钟截止点，丢弃 PVE 统计：actor={} target={} 累计丢={}",
          hit.actor, hit.target, n);
    ++store.intake_counters.minute_dropped;
    return true;
  }
  if (s.boss_only && !is_boss_code_or_target(store.reference, s, hit.target, hit.mob_code)) {
    ++store.intake_counters.boss_only_dropped;
    if (hit.player_target) ++store.intake_counters.boss_only_dropped_players;
    return true;
  }
  if (s.my_muzhuang_only && !korean_service(store) && hit.mob_code &&
      is_training_dummy(*hit.mob_code) && hit.main != hit.actor) {
    ++store.intake_counters.muzhuang_dropped;
    return true;
  }
  return false;
}

// Steps that every record past the filters takes: class, roster binding, fight start,
// specialisation digits, hit times, the one-minute test's start, figures and last targets.
void count_hit(MeterStore& store, CombatState& s, const capture::DamageRecord& record,
               const Hit& hit, std::uint64_t now_ms, double now_s) {
  // Most hits are by actors whose class is known: their skill codes need no reading.
  if (!s.class_by_actor.contains(hit.actor))
    if (const auto class_key = class_from_skill_code(record.skill_code))
      s.class_by_actor.insert(hit.actor, std::string(*class_key));
  if (++s.records_since_roster_bind >= kRosterBindEvery) {
    s.records_since_roster_bind = 0;
    bind_roster_actors(s);
  }
  if (!s.combat_start) s.combat_start = now_s;

  // A pair already present keeps its digits, even when the code as sent differs.
  auto* specs = s.skill_specs_by_actor.find(hit.actor);
  if (!specs || !specs->contains(record.skill_code)) {
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> by_code;
    if (specs) by_code = std::move(*specs);
    by_code.emplace(record.skill_code, spec_digits(record.ori_skill_code));
    s.skill_specs_by_actor.insert(hit.actor, std::move(by_code)); // the actor becomes newest
  }
  TargetHits& target_hits = s.target_hits[hit.target];
  FirstAndLastHit& times = target_hits.by_actor[hit.actor];
  if (!times.first_s) times.first_s = now_s;
  times.last_s = now_s;

  if (s.minute_armed_at_ms) {
    s.minute_armed_at_ms.reset();
    s.minute_deadline_ms = now_ms + kMinuteTestMs;
    if (base::DEBUG_MODE)
      base::debug_log(
          "[METER-MINUTE] 第一下伤害到达 → 开始计时 60 秒（截止 Unix {:.3f} actor={} target={} "
          "dmg={}）",
          unix_seconds(*s.minute_deadline_ms), hit.actor, hit.target, record.damage);
  }

  // The hit's specials are counted in place: a hit allocates nothing once its keys exist.
  // As skill_stats_to_change, with the target's entry found above.
  target_hits.change = ++s.last_stats_change;
  SkillStats& stats = s.target_skill_stats[hit.target][hit.actor][hit.key];
  add_hit(stats, record.damage);
  add_hit_specials(stats.special_counts, record);
  // Written only here, under the store's lock: a load and a store instead of a locked add.
  const auto add = [](std::atomic<std::uint64_t>& total, std::uint64_t n) {
    total.store(total.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
  };
  add(store.records_counted, 1);
  add(store.damage_sum, record.damage);

  if (hit.actor != hit.target) {
    s.last_target = hit.target;
    if (hit.main == hit.actor) s.last_target_by_main = hit.target;
  }
}

void ingest_locked(MeterStore& store, CombatState& s, const capture::DamageRecord& record,
                   std::uint64_t now_ms) {
  const double now_s = unix_seconds(now_ms);
  s.last_damage_s = now_s;
  if (store.reference.healing_skill_codes.contains(record.skill_code)) {
    ++store.intake_counters.healing_records;
    if (record.actor_id != 0 && record.damage != 0)
      s.healing_by_actor.entry(record.actor_id) += record.damage;
    return;
  }
  if (record.actor_id == 0) {
    ++store.intake_counters.no_actor_records;
    return;
  }
  const Hit hit = hit_of(s, record);
  learn_from_ids(s, record, hit);
  book_pvp_side(store, s, record, hit, now_s);
  if (!dropped_by_filters(store, s, hit, now_ms)) count_hit(store, s, record, hit, now_ms, now_s);
}

} // namespace

void ingest_damage(MeterStore& store, const capture::DamageRecord& record) {
  ingest_damage(store, record, now_unix_ms());
}

void ingest_damage(MeterStore& store, const capture::DamageRecord& record, std::uint64_t now_ms) {
  const std::uint64_t n = store.records_seen.fetch_add(1) + 1;
  if (base::DEBUG_MODE && (n == 1 || n % kRecordLogEvery == 0))
    base::debug_log("[METER] damage packets received: {}", n);
  store.with_state([&](CombatState& s) { ingest_locked(store, s, record, now_ms); });
}

std::uint32_t skill_key(std::uint32_t skill_code, std::uint32_t ori_skill_code) {
  std::uint32_t code =
      ori_skill_code >= 10'000'000 && ori_skill_code <= 99'999'999 ? skill_code : ori_skill_code;
  // Most hits' codes fail the range test and need no search of the table.
  if (code >= kFoldedLow && code <= kFoldedHigh && code % 10'000 == 0)
    if (const auto* folded =
            std::ranges::find(kFoldedSkills, code, &std::pair<std::uint32_t, std::uint32_t>::first);
        folded != std::end(kFoldedSkills))
      code = folded->second;
  if (code >= 100'010 && code <= 100'059) code -= code % 10;
  return code;
}

std::vector<std::uint32_t> spec_digits(std::uint32_t ori_skill_code) {
  const std::uint32_t d = ori_skill_code % 10'000;
  std::vector<std::uint32_t> digits;
  if (d >= 1'000) digits.push_back(d / 1'000);
  for (const std::uint32_t digit : {d / 100 % 10, d / 10 % 10})
    if (digit != 0) digits.push_back(digit);
  std::ranges::sort(digits);
  return digits;
}

bool is_player_skill_code(std::uint32_t c) {
  return (c >= 100'000 && c <= 199'999) || (c >= 3'000'000 && c <= 3'999'999) ||
         (c >= 11'000'000 && c <= 19'999'999);
}

void add_hit_specials(SpecialCounts& into, const capture::DamageRecord& record) {
  using history::SpecialSlot;
  const std::uint32_t multi_hits = record.multi_hit_count;
  // "MULTIHIT<n>" of the record's own count: a slot for a count of one digit, else a text.
  const auto own_slot = history::multi_hit_slot(multi_hits);
  const std::string own_text = multi_hits > 9 ? "MULTIHIT" + std::to_string(multi_hits) : "";
  // The multi-hit names are the record's own: any of them among its specials is replaced.
  for (const std::string& name : record.specials) {
    const auto slot = history::special_slot(name);
    const bool own = multi_hits > 0 && (own_slot ? slot == own_slot : name == own_text);
    if (own || slot == SpecialSlot::multi_hit || slot == SpecialSlot::multi_hit_damage) continue;
    ++(slot ? into[*slot] : into[name]);
  }
  into[SpecialSlot::multi_hit] += multi_hits > 0 ? 1 : 0;
  if (own_slot) {
    ++into[*own_slot];
  } else if (multi_hits > 0) {
    ++into[own_text];
  }
  into[SpecialSlot::multi_hit_damage] += static_cast<std::uint32_t>(record.multi_hit_damage);
}

SpecialCounts build_hit_specials(const capture::DamageRecord& record) {
  SpecialCounts specials;
  add_hit_specials(specials, record);
  return specials;
}

} // namespace qnvx::meter
