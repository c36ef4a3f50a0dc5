// recording_sink.h - a GameEventSink that keeps what the decoders hand it, for tests of the
// parsers and the pipeline that need no meter.
//
// Hits are kept as records; every other record as one line of text (the format of each is in
// the function that writes it), so that a test can compare a whole sequence at once. Safe to
// read from a test while a dispatch thread records.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/debug_form.h"
#include "capture/game_events.h"

namespace qnvx::testing {

class RecordingSink final : public capture::GameEventSink {
public:
  // What hits with a direction report; off unless a test turns it on.
  explicit RecordingSink(bool reports_directions = false) : directions_(reports_directions) {}

  // Hits with a value, in order.
  std::vector<capture::DamageRecord> hits() const { return copy(hits_); }
  // The wall time each hit came with, in order.
  std::vector<std::uint64_t> hit_times() const { return copy(hit_times_); }
  // Hits with and without a value, in order: what the sound cues hear.
  std::vector<capture::DamageRecord> heard() const { return copy(heard_); }
  std::vector<capture::CooldownHit> cooldown_hits() const { return copy(cooldown_hits_); }
  std::vector<std::string> lines() const { return copy(lines_); }
  std::vector<std::vector<std::uint8_t>> raw_messages() const { return copy(raw_messages_); }
  // The raw messages since the last take.
  std::vector<std::vector<std::uint8_t>> take_raw_messages() {
    std::lock_guard lock(mutex_);
    return std::exchange(raw_messages_, {});
  }

  void on_hit(const capture::DamageRecord& hit, std::uint64_t wall_ms) override {
    std::lock_guard lock(mutex_);
    hits_.push_back(hit);
    hit_times_.push_back(wall_ms);
    heard_.push_back(hit);
  }
  void on_hit_without_value(const capture::DamageRecord& hit) override {
    std::lock_guard lock(mutex_);
    heard_.push_back(hit);
  }
  void on_cooldown_hit(const capture::CooldownHit& hit) override {
    std::lock_guard lock(mutex_);
    cooldown_hits_.push_back(hit);
  }
  void on_hp(const capture::HpUpdate& u) override {
    line("hp {} {}{}", u.entity, u.hp, u.fast_form ? " fast" : "");
  }
  void on_rage(const capture::RageUpdate& u) override {
    line("rage {} {} max={}", u.actor, u.rage, base::debug_form(u.max_rage));
  }
  void on_authoritative_hp(const capture::AuthoritativeHp& u) override {
    line("exact-hp {} {}/{}", u.entity, u.current, u.maximum);
  }
  void on_summon(const capture::SummonBound& s) override {
    line("summon owner={} summon={}", s.owner, s.summon);
  }
  void on_mob(const capture::MobRegistered& m) override {
    line("mob {} code={}", m.entity, m.mob_code);
  }
  void on_zone_change(const capture::ZoneChange&) override { line("zone"); }
  void on_entity_info(const capture::EntityInfo& i) override {
    line("entity {} type={} tail={} len={}", i.entity, base::debug_form(i.type),
         base::debug_form(i.tail ? std::optional<std::uint32_t>(*i.tail) : std::nullopt),
         i.message_length);
  }
  void on_buff(const capture::BuffUpdate& b) override {
    line("buff target={} actor={} skill={} duration={} fresh={} expiry={} op={:02X}", b.target,
         b.actor, b.skill_code, b.duration_ms, b.fresh, base::debug_form(b.server_expiry_ms),
         b.opcode);
  }
  void on_permanent_buff(const capture::PermanentBuff& b) override {
    line("permanent target={} actor={} skill={} op={:02X} len={}", b.target, b.actor, b.skill_code,
         b.opcode, b.message.size());
  }
  void on_buffs_removed(const capture::BuffsRemoved& r) override { line("removed {}", r.entity); }
  void on_name(const capture::EntityName& n) override { line("name {} {}", n.entity, n.name); }
  void on_combat_power(const capture::CombatPower& p) override { line("power {}", p.value); }
  void on_aether(const capture::AetherValues& a) override {
    line("aether base={} bonus={}", base::debug_form(a.base), a.bonus);
  }
  void on_main_actor(const capture::MainActorIdentified& m) override {
    line("main {} {} job={} server={}", m.actor, m.name,
         base::debug_form(m.job ? std::optional<std::uint32_t>(*m.job) : std::nullopt),
         m.server_id);
  }
  // "roster <party> dungeon=<id> complete=<bool> [name/class/power/character/level/gear/
  // world/slot, ...]"
  void on_roster(const capture::PartyRoster& r) override {
    std::vector<std::string> members;
    for (const capture::RosterMemberRecord& m : r.members)
      members.push_back(fmt::format("{}/{}/{}/{}/{}/{}/{}/{}", m.name, m.class_id, m.combat_power,
                                    m.character_id, m.level, m.gear, m.world, m.slot));
    line("roster {} dungeon={} complete={} [{}]", r.party, r.dungeon, r.complete,
         fmt::join(members, ", "));
  }
  void on_raw_message(std::span<const std::uint8_t> message) override {
    std::lock_guard lock(mutex_);
    raw_messages_.emplace_back(message.begin(), message.end());
  }
  bool reports_attack_direction() override { return directions_; }

private:
  template <class T> std::vector<T> copy(const std::vector<T>& v) const {
    std::lock_guard lock(mutex_);
    return v;
  }
  template <class... Args> void line(fmt::format_string<Args...> format, Args&&... args) {
    std::string text = fmt::format(format, std::forward<Args>(args)...);
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(text));
  }

  const bool directions_;
  mutable std::mutex mutex_;
  std::vector<capture::DamageRecord> hits_, heard_;
  std::vector<std::uint64_t> hit_times_;
  std::vector<capture::CooldownHit> cooldown_hits_;
  std::vector<std::string> lines_;
  std::vector<std::vector<std::uint8_t>> raw_messages_;
};

} // namespace qnvx::testing
