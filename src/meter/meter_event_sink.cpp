#include "meter/meter_event_sink.h"

#include <atomic>

#include "base/debug_form.h"
#include "base/debug_log.h"
#include "base/ui_jobs.h"
#include "capture/hex_text.h"
#include "feedback/feedback_entry.h"
#include "history/character_archive.h"
#include "meter/aether.h"
#include "meter/combat_state.h"
#include "meter/damage_intake.h"
#include "meter/fight_reset.h"
#include "meter/hit_points.h"
#include "meter/identity_events.h"
#include "meter/job_classes.h"
#include "meter/main_actor.h"
#include "meter/meter_engine.h"
#include "meter/side_message_handlers.h"
#include "meter/summons.h"
#include "platform/services.h"
#include "sense/sense_intake.h"

namespace qnvx::meter {
namespace {

constexpr std::size_t kBuffLoggedBytes = 64;
constexpr std::int64_t kSelfLineWindowS = 60;

// The main actor's own hit-point messages: one line a minute with their number.
void count_self_message(std::atomic<std::uint64_t>& self_count,
                        std::atomic<std::int64_t>& self_line_second) {
  const std::uint64_t n = self_count.fetch_add(1) + 1;
  const auto now = static_cast<std::int64_t>(platform::clock().wall_ms() / 1000);
  const std::int64_t last = self_line_second.load();
  if (last >= 0 && now - last < kSelfLineWindowS) return;
  self_line_second.store(now);
  self_count.store(0);
  if (base::DEBUG_MODE) base::debug_log("[HP8D] self_8d n={} window=60s", n);
}

struct EntityView {
  bool is_player = false;
  bool is_main = false;
  std::optional<std::uint32_t> mob_code;
  bool known_boss = false;
  bool target_boss = false;
  std::optional<std::uint64_t> hp_cur;
  std::optional<std::uint64_t> hp_max;
};

EntityView view_entity(std::uint32_t id) {
  EntityView view;
  MeterStore* store = meter_engine_store();
  if (!store) return view;
  view.is_main = current_main_actor_id() == id;
  const auto codes = list_target_mob_codes(*store);
  if (const auto code = codes.find(id); code != codes.end()) {
    view.mob_code = code->second;
    view.known_boss = boss_ids(*store).contains(code->second);
  }
  const auto hp = list_target_hp(*store);
  if (const auto record = hp.find(id); record != hp.end()) {
    view.hp_cur = record->second.current;
    view.hp_max = record->second.maximum;
  }
  view.is_player = is_other_player(*store, id);
  view.target_boss = is_boss_target(*store, id);
  return view;
}

RosterMember roster_member(const capture::RosterMemberRecord& m) {
  const auto class_key = class_key_for_job(m.class_id);
  return {m.name, "", class_key ? std::optional<std::string>(*class_key) : std::nullopt,
          m.combat_power, MemberDetails{m.character_id, m.level, m.gear, m.world, m.slot}};
}

} // namespace

MeterEventSink::MeterEventSink(std::function<bool()> direction_monitor)
    : direction_monitor_(std::move(direction_monitor)) {}

void MeterEventSink::on_hit(const capture::DamageRecord& hit, std::uint64_t wall_ms) {
  if (MeterEngine* engine = meter_engine()) ingest_damage(meter_store(*engine), hit, wall_ms);
  feedback::play_hit_sound_cues(hit);
}

void MeterEventSink::on_hit_without_value(const capture::DamageRecord& hit) {
  feedback::play_hit_sound_cues(hit);
}

void MeterEventSink::on_cooldown_hit(const capture::CooldownHit& hit) {
  sense::sense_cd_reduce(hit.actor_id, hit.ori_skill_code, hit.payload_hash, hit.wall_ms);
}

// Hit points reach the store, then the meter learns whether the entity lives.
void MeterEventSink::on_hp(const capture::HpUpdate& update) {
  if (update.fast_form && current_main_actor_id() == update.entity)
    count_self_message(self_count_, self_line_second_);
  if (MeterStore* store = meter_engine_store()) update_target_hp(*store, update.entity, update.hp);
  if (update.hp != 0)
    on_entity_alive(update.entity);
  else
    on_entity_death(update.entity);
}

void MeterEventSink::on_rage(const capture::RageUpdate& update) {
  on_rage_update(update.actor, update.rage, update.max_rage);
}

void MeterEventSink::on_authoritative_hp(const capture::AuthoritativeHp& update) {
  if (MeterStore* store = meter_engine_store())
    apply_authoritative_hp(*store, update.entity, update.current, update.maximum);
}

void MeterEventSink::on_summon(const capture::SummonBound& summon) {
  if (MeterStore* store = meter_engine_store())
    register_summon(*store, summon.owner, summon.summon);
}

void MeterEventSink::on_mob(const capture::MobRegistered& mob) {
  on_mob_registered(mob.entity, mob.mob_code);
}

void MeterEventSink::on_zone_change(const capture::ZoneChange&) {
  if (MeterStore* store = meter_engine_store(); store && check_zone_change(*store))
    base::post_ui_job(base::ZoneReset{});
}

void MeterEventSink::on_entity_info(const capture::EntityInfo& info) {
  const EntityView v = view_entity(info.entity);
  if (base::DEBUG_MODE)
    base::debug_log(
        "[METER-218D] id={} type={} tail={} is_player={} is_main={} mob_code={} "
        "known_boss={} target_boss={} hp_cur={} hp_max={} len={}",
        info.entity, info.type ? std::int64_t{*info.type} : -1,
        base::debug_form(info.tail ? std::optional<std::uint32_t>(*info.tail) : std::nullopt),
        v.is_player, v.is_main, base::debug_form(v.mob_code), v.known_boss, v.target_boss,
        base::debug_form(v.hp_cur), base::debug_form(v.hp_max), info.message_length);
}

void MeterEventSink::on_buff(const capture::BuffUpdate& buff) {
  const auto event = on_buff_update(buff.target, buff.actor, buff.skill_code, buff.duration_ms,
                                    buff.fresh, buff.server_expiry_ms);
  if (event && base::DEBUG_MODE)
    base::debug_log("[METER-BUFF] buff detected target={} actor={} skill={} duration_ms={} "
                    "local_start_ms={} local_end_ms={} active={} opcode={:02X}38",
                    event->target_id, event->actor_id, event->skill_code, buff.duration_ms,
                    event->last_start_ms, event->last_end_ms, event->active, buff.opcode);
}

void MeterEventSink::on_permanent_buff(const capture::PermanentBuff& buff) {
  const auto event = meter::on_permanent_buff(buff.target, buff.actor, buff.skill_code);
  if (base::DEBUG_MODE)
    base::debug_log("[METER-BUFF] buff permanent target={} actor={} skill={} opcode={:02X}38 "
                    "packet_len={} hex={} emitted={}",
                    buff.target, buff.actor, buff.skill_code, buff.opcode, buff.message.size(),
                    capture::hex_spaced(buff.message, kBuffLoggedBytes), event.has_value());
}

void MeterEventSink::on_buffs_removed(const capture::BuffsRemoved& removal) {
  meter::on_buffs_removed(removal.entity);
}

void MeterEventSink::on_name(const capture::EntityName& name) {
  reidentify_main_actor_by_name(name.entity, name.name);
}

void MeterEventSink::on_combat_power(const capture::CombatPower& power) {
  if (MeterStore* store = meter_engine_store()) {
    set_main_combat_power(*store, power.value);
    history::stash_pending_power(history::character_archive(), power.value);
  }
}

void MeterEventSink::on_aether(const capture::AetherValues& values) {
  if (MeterStore* store = meter_engine_store())
    stash_aether_packet(*store, values.base.has_value(), values.base.value_or(0), true,
                        values.bonus);
}

void MeterEventSink::on_main_actor(const capture::MainActorIdentified& identity) {
  on_main_actor_packet(identity.actor, identity.name);
  on_main_actor_profile(identity.actor, identity.job.has_value(), identity.job.value_or(0),
                        identity.server_id);
}

void MeterEventSink::on_roster(const capture::PartyRoster& roster) {
  std::vector<RosterMember> members;
  members.reserve(roster.members.size());
  for (const capture::RosterMemberRecord& m : roster.members)
    members.push_back(roster_member(m));
  on_party_roster(members, roster.complete, roster.dungeon, roster.party);
}

void MeterEventSink::on_raw_message(std::span<const std::uint8_t> message) {
  sense::sense_on_packet(message);
}

bool MeterEventSink::reports_attack_direction() {
  return direction_monitor_ && direction_monitor_();
}

} // namespace qnvx::meter
