#include "meter/snapshot_records.h"

#include <algorithm>
#include <atomic>

#include "base/json_codec.h"
#include "base/ui_jobs.h"
#include "meter/pvp.h"

namespace qnvx::meter {
namespace {

using base::json_form::Dialect;
using base::json_form::Layout;

// The sizes of the last texts written: a fight's snapshots grow slowly, so the next one
// starts with that much room (and an eighth more) instead of growing many times.
std::atomic<std::size_t> LAST_REPLY_BYTES{0};
std::atomic<std::size_t> LAST_EVENT_BYTES{0};

// `posted`: the text is an event's payload, written in the memory of an earlier one.
std::string text_with_room(const MeterSnapshot& snapshot, Dialect dialect,
                           std::atomic<std::size_t>& last_bytes, bool posted) {
  const std::size_t room = last_bytes.load() + last_bytes.load() / 8;
  std::string text =
      base::json_form::write_text(snapshot, Layout::compact, dialect, room,
                                  posted ? base::kept_payload_buffer(room) : std::string());
  last_bytes = text.size();
  return text;
}

} // namespace

void add_hit(SkillStats& stats, std::uint64_t damage) {
  ++stats.counts;
  stats.total_damage += damage;
  stats.max_damage = std::max(stats.max_damage, damage);
  stats.min_damage = std::min(stats.min_damage, damage);
}

void add_hit(SkillStats& stats, std::uint64_t damage, const SpecialCounts& specials) {
  add_hit(stats, damage);
  stats.special_counts.add(specials);
}

void merge_skill_stats(SkillStats& into, const SkillStats& from) {
  into.counts += from.counts;
  into.total_damage += from.total_damage;
  into.min_damage = std::min(into.min_damage, from.min_damage);
  into.max_damage = std::max(into.max_damage, from.max_damage);
  into.special_counts.add(from.special_counts);
}

template <class Figures> Figures& SharedFigures<Figures>::edit() {
  // Only this holder can reach figures whose count is 1, so no other thread can share them
  // meanwhile.
  if (shared_.use_count() != 1) {
    shared_ = std::make_shared<Shared>(shared_->figures);
  } else {
    shared_->texts = {};
  }
  return shared_->figures;
}

template <class Figures>
void SharedFigures<Figures>::write_compact(base::json_form::Writer& w) const {
  std::lock_guard lock(shared_->texts_mutex);
  auto& text = shared_->texts.at(static_cast<std::size_t>(w.dialect()));
  if (!text) {
    text = base::json_form::write_text(shared_->figures, Layout::compact, w.dialect());
    text->shrink_to_fit(); // kept long: without the room it grew in
  }
  w.text(*text);
}

template class SharedFigures<ActorSkillStats>;
template class SharedFigures<std::map<std::uint32_t, PlayerOverviewStat>>;

std::string snapshot_reply_text(const MeterSnapshot& snapshot) {
  return text_with_room(snapshot, Dialect::library, LAST_REPLY_BYTES, false);
}

std::string snapshot_event_text(const MeterSnapshot& snapshot) {
  return text_with_room(snapshot, Dialect::library_sorted, LAST_EVENT_BYTES, true);
}

std::string pvp_snapshot_event_text(const PvpSnapshot& snapshot) {
  return base::json_form::write_text(snapshot, Layout::compact, Dialect::library_sorted);
}

} // namespace qnvx::meter
