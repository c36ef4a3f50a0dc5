#include "meter/party.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>

#include <fmt/ranges.h>

#include "base/debug_log.h"
#include "capture/character_names.h"
#include "meter/combat_state.h"
#include "meter/main_actor.h"

namespace qnvx::meter {
namespace {

struct OpenName {
  std::string key;
  std::string display; // the member's name, or the key when the name is empty
};

// The pass's summary, logged only when it differs from the last one written.
void log_roster_bind(CombatState& s, std::string summary) {
  if (summary == s.last_roster_bind_log) return;
  if (base::DEBUG_MODE) base::debug_log("[METER-ROSTER-BIND] {}", summary);
  s.last_roster_bind_log = std::move(summary);
}

using NameKeys = std::unordered_set<std::string_view>;

// The keys of the named players' names, each name keyed once over the store's life (the
// memory starts over past twice the player limit, so names gone from the table go too).
NameKeys named_player_keys(CombatState& s) {
  if (s.roster_name_keys.size() > 2 * kPlayerTableLimit) s.roster_name_keys.clear();
  NameKeys keys;
  keys.reserve(s.named_players.size());
  for (const auto& [id, name] : s.named_players) {
    auto known = s.roster_name_keys.find(name);
    if (known == s.roster_name_keys.end())
      known = s.roster_name_keys.emplace(name, capture::normalize_name_key(name)).first;
    keys.insert(known->second);
  }
  return keys;
}

// Class key -> its open names, each class's names ordered by key.
std::map<std::string, std::vector<OpenName>> open_names_by_class(const CombatState& s,
                                                                 const NameKeys& named) {
  std::map<std::string, std::vector<OpenName>> open;
  for (const auto& [key, entry] : s.party_roster)
    if (entry.class_key && !named.contains(key))
      open[*entry.class_key].push_back({key, entry.name.empty() ? key : entry.name});
  for (auto& [class_key, names] : open)
    std::ranges::sort(names, {}, &OpenName::key);
  return open;
}

// The summary of a pass that binds nothing because more players than open names fight.
std::string guard_summary(const CombatState& s, const std::set<std::uint32_t>& candidates,
                          const std::map<std::string, std::vector<OpenName>>& open,
                          std::size_t open_count) {
  std::vector<std::string> open_texts;
  for (const auto& [class_key, names] : open)
    for (const OpenName& name : names)
      open_texts.push_back(fmt::format("{}({})", name.display, name.key));
  std::vector<std::string> candidate_classes;
  for (const std::uint32_t id : candidates) {
    const std::string* class_key = s.class_by_actor.find(id);
    candidate_classes.push_back(class_key ? *class_key : "-");
  }
  return fmt::format("skip=guard candidates={} > open={} open_names={} candidate_classes={}",
                     candidates.size(), open_count, open_texts, candidate_classes);
}

} // namespace

void merge_party_roster(MeterStore& store, const std::vector<RosterMember>& members, bool complete,
                        std::int32_t dungeon, const std::string& party) {
  if (members.empty()) return;
  store.with_state([&](CombatState& s) {
    const bool was_in_party = s.party_roster.size() >= 2;
    if (complete) s.party_roster.clear();
    std::vector<std::string> collisions;
    std::vector<std::string> dropped;
    for (const RosterMember& member : members) {
      std::string key = capture::normalize_name_key(member.name);
      if (key.empty()) {
        dropped.push_back(member.name);
        continue;
      }
      RosterEntry entry{std::string(capture::trim_white_space(member.name)), member.class_key,
                        member.combat_power, member.details};
      if (const auto [at, added] = s.party_roster.try_emplace(key, entry); !added) {
        collisions.push_back(fmt::format("{}<-{}(被{}覆盖)", key, at->second.name, member.name));
        at->second = std::move(entry);
      }
    }
    if (base::DEBUG_MODE) {
      base::debug_log("[METER-ROSTER] party='{}' dungeon={} complete={} members={} "
                      "(was_in_party={})",
                      party, dungeon, complete, s.party_roster.size(), was_in_party);
      if (!collisions.empty() || !dropped.empty())
        base::debug_log("[METER-ROSTER] key-merge collisions={} dropped_empty_key={}", collisions,
                        dropped);
    }
    // A new roster may bring the same summary again; it is worth a line.
    s.last_roster_bind_log.clear();
    bind_roster_actors(s);
  });
}

std::optional<std::string> player_name_of(MeterStore& store, std::uint32_t id) {
  return store.with_state([id](const CombatState& s) -> std::optional<std::string> {
    const std::string* name = s.named_players.find(id);
    return name ? std::optional(*name) : std::nullopt;
  });
}

std::unordered_map<std::uint32_t, std::string> list_named_players(MeterStore& store) {
  return store.with_state([](const CombatState& s) { return plain_copy(s.named_players); });
}

const RosterEntry* roster_lookup_name(const CombatState& s, std::string_view name) {
  if (name.empty()) return nullptr;
  const auto found = s.party_roster.find(capture::normalize_name_key(name));
  return found == s.party_roster.end() ? nullptr : &found->second;
}

bool is_party_member(const CombatState& s, std::uint32_t id) {
  if (s.main_actor_id == id || s.party_roster.size() <= 1) return false;
  const std::string* name = s.named_players.find(id);
  return name && roster_lookup_name(s, *name);
}

void bind_roster_actors(CombatState& s) {
  if (s.party_roster.size() < 2) return;
  // Counted first, and cheaply: without an unnamed player no one can be bound, and unless the
  // pass's summary is to be written it ends before keying every named player.
  const auto players = unnamed_players(s);
  if (players.empty() && !base::DEBUG_MODE) return;
  const NameKeys named = named_player_keys(s);
  const auto open = open_names_by_class(s, named);
  if (open.empty()) {
    log_roster_bind(
        s, fmt::format("skip=open_empty roster={} named={}", s.party_roster.size(), named.size()));
    return;
  }
  std::size_t open_count = 0;
  for (const auto& [class_key, names] : open)
    open_count += names.size();
  // A pass that the guard stops gathers no skill sets.
  if (players.size() > open_count) {
    log_roster_bind(s, guard_summary(s, players, open, open_count));
    return;
  }
  const auto candidates = unnamed_player_skills(s);

  std::vector<std::string> skipped;
  std::vector<std::pair<std::uint32_t, std::string>> binds;
  for (const auto& [class_key, names] : open) {
    if (names.size() > 1) {
      skipped.push_back(fmt::format("{}:multi_open({})", class_key, names.size()));
      continue;
    }
    std::vector<ActorCandidate> of_class;
    for (const auto& [id, skills] : candidates)
      if (const std::string* actor_class = s.class_by_actor.find(id);
          actor_class && *actor_class == class_key)
        of_class.push_back({id, skills.size()});
    if (of_class.empty()) {
      skipped.push_back(fmt::format("{}:no_candidate", class_key));
      continue;
    }
    const CandidateChoice choice = choose_standout(std::move(of_class));
    if (choice.chosen)
      binds.emplace_back(*choice.chosen, names.front().display);
    else
      skipped.push_back(fmt::format("{}:ambiguous({})", class_key, choice.ordered));
  }
  for (const auto& [id, name] : binds) {
    if (base::DEBUG_MODE)
      base::debug_log("[METER-ROSTER] bound actor={} name={} (roster class-join, unnamed player of "
                      "their class)",
                      id, name);
    s.named_players.insert(id, name);
    s.summon_owner.erase(id);
    s.known_players.insert(id);
  }
  log_roster_bind(s, fmt::format("done binds={} open_names={} candidates={} skipped={}",
                                 s.named_players.size(), open_count, candidates.size(), skipped));
}

} // namespace qnvx::meter
