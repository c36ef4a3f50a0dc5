// The roster binding as the damage intake runs it every 64 records, under the store's lock on
// the dispatch thread, against a store at its player limit: 2,000 named players, 40 unnamed
// players hitting 5 or 50 mobs with 30 skills each, and a roster of six with two open names.
// Also the name key alone, which the binding takes of every named player.
//   bind_roster_actors/mobs   one pass that binds nothing (the summary repeats, so nothing is
//                             logged); it walks every skill of every unnamed player
//   normalize_name_key        one mixed-script nickname

#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "capture/character_names.h"
#include "meter/combat_state.h"
#include "meter/party.h"

namespace {

using namespace qnvx::meter;

CombatState full_store(std::uint32_t mobs) {
  CombatState s;
  for (std::uint32_t id = 1; id <= kPlayerTableLimit; ++id) {
    s.named_players.insert(id, "玩家Ｐlayer" + std::to_string(id));
    s.known_players.insert(id);
  }
  for (std::uint32_t actor = 100'001; actor <= 100'040; ++actor) {
    s.known_players.insert(actor);
    s.class_by_actor.insert(actor, actor % 2 ? "cleric" : "templar");
    for (std::uint32_t mob = 900'001; mob <= 900'000 + mobs; ++mob)
      for (std::uint32_t skill = 0; skill < 30; ++skill)
        s.target_skill_stats[mob][actor][11'000'000 + skill].counts = 1;
  }
  for (const char* name : {"玩家Ｐlayer1", "玩家Ｐlayer2", "玩家Ｐlayer3", "玩家Ｐlayer4"})
    s.party_roster[qnvx::capture::normalize_name_key(name)] = RosterEntry{name, "ranger", 0, {}};
  for (const char* name : {"Open1", "Open2"})
    s.party_roster[name] = RosterEntry{name, "cleric", 0, {}};
  return s;
}

void BM_BindRosterActors(benchmark::State& state) {
  CombatState s = full_store(static_cast<std::uint32_t>(state.range(0)));
  for (auto _ : state)
    bind_roster_actors(s);
  benchmark::DoNotOptimize(s.last_roster_bind_log);
}
BENCHMARK(BM_BindRosterActors)->Arg(5)->Arg(50)->Unit(benchmark::kMicrosecond);

void BM_NormalizeNameKey(benchmark::State& state) {
  const std::string name = " 玩家\u200BＰlayer·12 ";
  for (auto _ : state)
    benchmark::DoNotOptimize(qnvx::capture::normalize_name_key(name));
}
BENCHMARK(BM_NormalizeNameKey);

} // namespace
