#include "meter/aether.h"

#include <utility>

#include "base/debug_form.h"
#include "base/debug_log.h"
#include "meter/combat_state.h"

namespace qnvx::meter {
namespace {

using base::debug_form;

std::uint64_t age_ms(const PendingAether& pending, std::uint64_t now_ms) {
  return now_ms > pending.received_ms ? now_ms - pending.received_ms : 0;
}

// The pending values over the name's record (0 and 0 when it has none), stored as written now.
AetherRecord merge_into_record(CombatState& s, const std::string& name,
                               const PendingAether& pending, std::uint64_t now_ms) {
  const AetherRecord* existing = s.aether_by_name.find(name);
  const AetherRecord merged{now_ms, pending.base.value_or(existing ? existing->base : 0),
                            pending.bonus.value_or(existing ? existing->bonus : 0)};
  s.aether_by_name.insert(name, merged);
  return merged;
}

AetherObservation observation_of(const std::string& name, const AetherRecord& record) {
  return {name, record.base, record.bonus, record.updated_ms};
}

} // namespace

void stash_aether_packet(MeterStore& store, bool base_present, std::uint32_t base,
                         bool bonus_present, std::uint32_t bonus) {
  const std::optional<std::uint32_t> sent_base = base_present ? std::optional(base) : std::nullopt;
  const std::optional<std::uint32_t> sent_bonus =
      bonus_present ? std::optional(bonus) : std::nullopt;
  const std::uint64_t now_ms = now_unix_ms();
  store.with_state([&](CombatState& s) {
    PendingAether pending = s.pending_aether.value_or(PendingAether{});
    if (sent_base) pending.base = sent_base;
    if (sent_bonus) pending.bonus = sent_bonus;
    pending.received_ms = now_ms;
    pending.owner_at_stash = s.aether_owner;
    if (base::DEBUG_MODE)
      base::debug_log("[METER-AETHER] pkt(base={} bonus={}) -> PENDING merged(base={} bonus={}) "
                      "(cur_owner={}, will bind on next identify)",
                      debug_form(sent_base), debug_form(sent_bonus), debug_form(pending.base),
                      debug_form(pending.bonus), debug_form(s.aether_owner));
    s.pending_aether = std::move(pending);
  });
}

void bind_pending_aether(CombatState& s, const std::string& name, std::uint64_t now_ms) {
  std::optional<PendingAether> pending = std::exchange(s.pending_aether, std::nullopt);
  if (!pending) return;
  const std::uint64_t age = age_ms(*pending, now_ms);
  if (age > kPendingAetherMaxAgeMs) {
    if (base::DEBUG_MODE)
      base::debug_log("[METER-AETHER] pending too old age={}ms (>{}ms) -> discarded on identify {}",
                      age, kPendingAetherMaxAgeMs, name);
    return;
  }
  const AetherRecord merged = merge_into_record(s, name, *pending, now_ms);
  if (base::DEBUG_MODE)
    base::debug_log("[METER-AETHER] bind pkt(base={} bonus={}) -> character={} age={}ms "
                    "merged(base={} bonus={}) (identify)",
                    debug_form(pending->base), debug_form(pending->bonus), name, age, merged.base,
                    merged.bonus);
}

std::optional<AetherObservation> aether_view(MeterStore& store) {
  const std::uint64_t now_ms = now_unix_ms();
  return store.with_state([&](CombatState& s) -> std::optional<AetherObservation> {
    if (!s.aether_owner) return std::nullopt;
    const std::string& owner = *s.aether_owner;
    // A stale observation that no identification claimed belongs to whoever is shown.
    if (s.pending_aether && age_ms(*s.pending_aether, now_ms) > kPendingAetherMaxAgeMs) {
      const PendingAether pending = *std::exchange(s.pending_aether, std::nullopt);
      const AetherRecord merged = merge_into_record(s, owner, pending, now_ms);
      if (base::DEBUG_MODE)
        base::debug_log("[METER-AETHER] stale pending(base={} bonus={}) fell back to owner={} "
                        "merged(base={} bonus={})",
                        debug_form(pending.base), debug_form(pending.bonus), owner, merged.base,
                        merged.bonus);
    }
    const AetherRecord* record = s.aether_by_name.find(owner);
    if (!record) return std::nullopt;
    return observation_of(owner, *record);
  });
}

std::vector<AetherObservation> list_aether_records(MeterStore& store) {
  return store.with_state([](const CombatState& s) {
    std::vector<AetherObservation> out;
    out.reserve(s.aether_by_name.size());
    for (const auto& [name, record] : s.aether_by_name)
      out.push_back(observation_of(name, record));
    return out;
  });
}

} // namespace qnvx::meter
