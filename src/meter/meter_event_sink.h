// meter_event_sink.h - where the decoders' records go: the combat store of the meter engine,
// the meter service's handlers, and through them the sound cues, the battlefield-sense intake
// and the character archive.
//
// Each record reaches its consumers synchronously, on the thread that decoded it, in the
// order the decoder handed them over. Records that need the combat store are dropped while
// the meter engine does not exist; the handlers make that check themselves.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "capture/game_events.h"

namespace qnvx::meter {

class MeterEventSink final : public capture::GameEventSink {
public:
  // `direction_monitor` reads the setting of that name; without one no direction is reported.
  explicit MeterEventSink(std::function<bool()> direction_monitor = {});

  void on_hit(const capture::DamageRecord& hit, std::uint64_t wall_ms) override;
  void on_hit_without_value(const capture::DamageRecord& hit) override;
  void on_cooldown_hit(const capture::CooldownHit& hit) override;
  void on_hp(const capture::HpUpdate& update) override;
  void on_rage(const capture::RageUpdate& update) override;
  void on_authoritative_hp(const capture::AuthoritativeHp& update) override;
  void on_summon(const capture::SummonBound& summon) override;
  void on_mob(const capture::MobRegistered& mob) override;
  void on_zone_change(const capture::ZoneChange& change) override;
  void on_entity_info(const capture::EntityInfo& info) override;
  void on_buff(const capture::BuffUpdate& buff) override;
  void on_permanent_buff(const capture::PermanentBuff& buff) override;
  void on_buffs_removed(const capture::BuffsRemoved& removal) override;
  void on_name(const capture::EntityName& name) override;
  void on_combat_power(const capture::CombatPower& power) override;
  void on_aether(const capture::AetherValues& values) override;
  void on_main_actor(const capture::MainActorIdentified& identity) override;
  void on_roster(const capture::PartyRoster& roster) override;
  void on_raw_message(std::span<const std::uint8_t> message) override;
  bool reports_attack_direction() override;

private:
  std::function<bool()> direction_monitor_;
  // The main actor's fast hit-point messages since the last "[HP8D]" line, and that line's
  // wall-clock second (-1: none yet).
  std::atomic<std::uint64_t> self_count_{0};
  std::atomic<std::int64_t> self_line_second_{-1};
};

} // namespace qnvx::meter
