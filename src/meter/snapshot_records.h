// snapshot_records.h - the figures that the combat store keeps and the meter's snapshots
// carry, with their JSON. The records of one fight belong to the history, which stores them
// (history/fight_records.h); the meter names them as its own.
//
// A `MeterSnapshot` is the one contract between the snapshot calculator, the meter's reply
// and event, the fight report and the pages. Every member is always written, absent values
// as null; reals in their shortest form with ".0" for whole values and null when not finite;
// maps keyed by an id as objects keyed by the id's decimal text. Written as a command reply
// the members come in declaration order; as an event every object lists its members sorted
// by name. Nothing reads member order. Both are written in the JSON library's dialect
// (json_writer.h), the text that the pages have always received.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/json_codec.h"
#include "base/json_form.h"
#include "history/fight_records.h"

namespace qnvx::meter {

// The records a stored fight keeps too; their JSON forms live beside them.
using history::ActorInfo;
using history::BuffSummary;
using history::CombatInfos;
using history::PlayerOverviewStat;
using history::SkillStats;
using history::SpecialCounts;
using history::TargetInfo;

// Adds one hit, and its specials, to the figures (sums wrap).
void add_hit(SkillStats& stats, std::uint64_t damage);
void add_hit(SkillStats& stats, std::uint64_t damage, const SpecialCounts& specials);
// Adds one actor's figures to another's: counts, damage and specials summed (wrapping),
// the smaller minimum and the larger maximum.
void merge_skill_stats(SkillStats& into, const SkillStats& from);

// Actor -> skill code -> figures, of one target.
using ActorSkillStats = std::map<std::uint32_t, std::map<std::uint32_t, SkillStats>>;

// One target's figures (or rows), shared by every snapshot that shows them unchanged: the
// calculator keeps its copy of a target until the target changes, so a snapshot holds the
// others for the price of a reference. Reads never copy; an edit copies first while anyone
// else holds the same figures. Their compact text in a dialect is kept with them once
// written, so that a payload of many unchanged targets copies those texts instead of writing
// every figure again.
template <class Figures> class SharedFigures {
public:
  SharedFigures() : shared_(std::make_shared<Shared>()) {}

  const Figures& operator*() const { return shared_->figures; }
  const Figures* operator->() const { return &shared_->figures; }
  typename Figures::const_iterator begin() const { return shared_->figures.begin(); }
  typename Figures::const_iterator end() const { return shared_->figures.end(); }
  const typename Figures::mapped_type& at(std::uint32_t actor) const {
    return shared_->figures.at(actor);
  }
  bool contains(std::uint32_t actor) const { return shared_->figures.contains(actor); }
  std::size_t size() const { return shared_->figures.size(); }

  // The figures to change, this holder's own from now on.
  Figures& edit();
  typename Figures::mapped_type& operator[](std::uint32_t actor) { return edit()[actor]; }

  // Appends the figures' compact text in the writer's dialect, written once while they stay.
  void write_compact(base::json_form::Writer& w) const;

  bool operator==(const SharedFigures& other) const { return **this == *other; }
  bool operator==(const Figures& other) const { return **this == other; }

private:
  struct Shared {
    Shared() = default;
    explicit Shared(Figures copy) : figures(std::move(copy)) {}
    Figures figures; // changed only while unshared
    std::mutex texts_mutex;
    std::array<std::optional<std::string>, 3> texts; // by dialect; guarded by texts_mutex
  };
  std::shared_ptr<Shared> shared_; // never null
};

using TargetSkillStats = SharedFigures<ActorSkillStats>;
// One target's rows: actor -> row.
using TargetRows = SharedFigures<std::map<std::uint32_t, PlayerOverviewStat>>;

// Target -> actor -> skill code -> figures.
using SkillStatsByTarget = std::map<std::uint32_t, TargetSkillStats>;

// The whole snapshot.
struct MeterSnapshot {
  std::uint64_t total_damage = 0; // every actor on every target: the pages' change marker
  SkillStatsByTarget by_target_player_skill_stats;
  std::map<std::uint32_t, TargetRows> by_target_player_stats;
  CombatInfos combat_infos;
  std::optional<TargetInfo> last_target_info;                             // the shown target
  std::vector<PlayerOverviewStat> last_target_all_players_overview_stats; // in display order
  std::map<std::uint32_t, std::vector<BuffSummary>> use_buffs_by_target;  // carrier -> buffs

  bool operator==(const MeterSnapshot&) const = default;
};

struct PvpSnapshot;

// The reply of meter_snapshot: members in declaration order, no white space.
std::string snapshot_reply_text(const MeterSnapshot& snapshot);
// The payload of "meter-snapshot": the same members, each object's sorted by name; written in
// the memory of an earlier payload when one is kept (base::kept_payload_buffer).
std::string snapshot_event_text(const MeterSnapshot& snapshot);
// The payload of "pvp-snapshot", each object's members sorted by name.
std::string pvp_snapshot_event_text(const PvpSnapshot& snapshot);

constexpr auto json_form_of(std::type_identity<MeterSnapshot>) {
  using namespace base::json_form;
  using S = MeterSnapshot;
  return record(
      "MeterSnapshot", required("totalDamage", &S::total_damage),
      required("byTargetPlayerSkillStats", &S::by_target_player_skill_stats),
      required("byTargetPlayerStats", &S::by_target_player_stats),
      required("combatInfos", &S::combat_infos), required("lastTargetInfo", &S::last_target_info),
      required("lastTargetAllPlayersOverviewStats", &S::last_target_all_players_overview_stats),
      required("useBuffsByTarget", &S::use_buffs_by_target));
}

} // namespace qnvx::meter

namespace qnvx::base::json_form {

// Written as the figures it shares.
template <class Figures> struct Codec<meter::SharedFigures<Figures>> {
  static void write(Writer& w, const meter::SharedFigures<Figures>& value) {
    // A pretty text's indent depends on where it stands.
    if (w.layout() == Layout::compact) {
      value.write_compact(w);
    } else {
      Codec<Figures>::write(w, *value);
    }
  }
};

} // namespace qnvx::base::json_form
