// game_events.h - what the decoders learn from the game's messages, one plain record per kind,
// and the sink they hand each record to.
//
// Capture knows none of its consumers: the composition root gives the supervisor the one sink
// (meter/meter_event_sink.h), and every decoding context carries it. The parsers call it on
// the packet dispatch thread, in the order the messages and their records come, and the sink
// handles each record before the parser goes on. Spans in a record are valid during the call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "capture/damage_record.h"

namespace qnvx::capture {

// A hit that the sense intake uses to shorten cooldowns (04 38, not on a shadow context).
struct CooldownHit {
  std::uint32_t actor_id = 0;
  std::uint32_t ori_skill_code = 0;
  std::uint64_t payload_hash = 0; // of the whole message, one per message
  std::uint64_t wall_ms = 0;
};

// 00 8D: an entity's hit points (never negative).
struct HpUpdate {
  std::uint32_t entity = 0;
  std::uint64_t hp = 0;
  bool fast_form = false; // the 02 01 00 layout
};

// 00 8D with a rage list.
struct RageUpdate {
  std::uint32_t actor = 0;
  std::int32_t rage = 0;
  std::optional<std::int32_t> max_rage;
};

// 1B 92.
struct AuthoritativeHp {
  std::uint32_t entity = 0;
  std::uint32_t current = 0;
  std::uint32_t maximum = 0;
};

// 04 8D, or the owner tail of 41 36.
struct SummonBound {
  std::uint32_t owner = 0;
  std::uint32_t summon = 0;
};

// 41 36 with a mob code.
struct MobRegistered {
  std::uint32_t entity = 0;
  std::uint32_t mob_code = 0;
};

// 23 36 00.
struct ZoneChange {};

// 21 8D, when its line is due (one per id and 500 ms).
struct EntityInfo {
  std::uint32_t entity = 0;
  std::optional<std::uint32_t> type;
  std::optional<std::uint8_t> tail;
  std::size_t message_length = 0;
};

// 2A 38 / 2B 38 with a duration of at most an hour.
struct BuffUpdate {
  std::uint32_t target = 0;
  std::uint32_t actor = 0;
  std::uint32_t skill_code = 0;
  std::uint32_t duration_ms = 0;
  bool fresh = false; // 2A 38
  std::optional<std::uint64_t> server_expiry_ms;
  std::uint8_t opcode = 0;
};

// 2A 38 / 2B 38 with the duration FF FF FF FF.
struct PermanentBuff {
  std::uint32_t target = 0;
  std::uint32_t actor = 0;
  std::uint32_t skill_code = 0;
  std::uint8_t opcode = 0;
  std::span<const std::uint8_t> message; // for the handler's line
};

// 2C 38 removing five buffs or more at once.
struct BuffsRemoved {
  std::uint32_t entity = 0;
};

// 45 36.
struct EntityName {
  std::uint32_t entity = 0;
  std::string name;
};

// 56 36: the main character's combat power.
struct CombatPower {
  std::uint32_t value = 0;
};

// Aether values found inside any message.
struct AetherValues {
  std::optional<std::uint32_t> base;
  std::uint32_t bonus = 0;
};

// 33 36: the user's own character.
struct MainActorIdentified {
  std::uint32_t actor = 0;
  std::string name;
  std::optional<std::uint8_t> job;
  std::uint16_t server_id = 0;
};

// One member of a 02 97 party roster.
struct RosterMemberRecord {
  std::string name;
  std::uint32_t class_id = 0; // as the game sends it
  std::uint64_t combat_power = 0;
  std::uint64_t character_id = 0;
  std::uint32_t level = 0;
  std::uint32_t gear = 0;
  std::uint16_t world = 0;
  std::uint8_t slot = 0;
};

// 02 97.
struct PartyRoster {
  std::vector<RosterMemberRecord> members;
  bool complete = false;
  std::uint32_t dungeon = 0;
  std::string party;
};

class GameEventSink {
public:
  virtual ~GameEventSink() = default;

  // `wall_ms`: the Unix time (ms) of the run of messages the hit came in, read once for all
  // of its hits.
  virtual void on_hit(const DamageRecord& hit, std::uint64_t wall_ms) = 0;
  virtual void on_hit_without_value(const DamageRecord& hit) = 0;
  virtual void on_cooldown_hit(const CooldownHit& hit) = 0;
  virtual void on_hp(const HpUpdate& update) = 0;
  virtual void on_rage(const RageUpdate& update) = 0;
  virtual void on_authoritative_hp(const AuthoritativeHp& update) = 0;
  virtual void on_summon(const SummonBound& summon) = 0;
  virtual void on_mob(const MobRegistered& mob) = 0;
  virtual void on_zone_change(const ZoneChange& change) = 0;
  virtual void on_entity_info(const EntityInfo& info) = 0;
  virtual void on_buff(const BuffUpdate& buff) = 0;
  virtual void on_permanent_buff(const PermanentBuff& buff) = 0;
  virtual void on_buffs_removed(const BuffsRemoved& removal) = 0;
  virtual void on_name(const EntityName& name) = 0;
  virtual void on_combat_power(const CombatPower& power) = 0;
  virtual void on_aether(const AetherValues& values) = 0;
  virtual void on_main_actor(const MainActorIdentified& identity) = 0;
  virtual void on_roster(const PartyRoster& roster) = 0;
  // Every message of a context with the sense hook, before its parser.
  virtual void on_raw_message(std::span<const std::uint8_t> message) = 0;

  // Whether hits with a direction go to the pages (the setting direction_monitor).
  virtual bool reports_attack_direction() = 0;
};

} // namespace qnvx::capture
