// meter_world.h - a meter engine for tests, and hits fed to its store.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "capture/damage_record.h"
#include "event_sink.h"
#include "fake_platform.h"
#include "meter/combat_state.h"
#include "meter/damage_intake.h"
#include "meter/meter_engine.h"
#include "meter/reference_data.h"
#include "platform/thread.h"

namespace qnvx::testing {

inline constexpr std::uint32_t kTestSkill = 11'020'000;

// An engine around a store without reference tables; it is not published in METER_ENGINE.
inline std::shared_ptr<meter::MeterEngine> test_engine() {
  return meter::new_meter_engine(
      std::make_shared<meter::MeterStore>(meter::CombatState{}, meter::ReferenceTables{}));
}

// A fresh engine with the built-in reference tables, published in METER_ENGINE for the life of
// this object (meter::ScopedMeterEngine), so that code that reads meter_engine() in this process
// finds it. Its threads are stopped and joined before the previous engine is put back; events
// it posted must have been taken (or the event channel left unused) by then.
struct PublishedEngine {
  std::shared_ptr<meter::MeterEngine> engine = meter::new_meter_engine(meter::new_meter_store());
  meter::ScopedMeterEngine published{engine};
  meter::MeterStore& store = *engine->store;

  PublishedEngine() = default;
  PublishedEngine(const PublishedEngine&) = delete;
  PublishedEngine& operator=(const PublishedEngine&) = delete;
  ~PublishedEngine() {
    engine->running = false;
    engine->tick = platform::StoppableThread();
    engine->simulator.replay = platform::StoppableThread();
    engine->simulator.ping = platform::StoppableThread();
    engine->simulator.buff_pvp_demo = platform::StoppableThread();
    engine->simulator.killstreak_demo = platform::StoppableThread();
    engine->simulator.pvp_injection = platform::StoppableThread();
  }
};

// One hit of `actor` on `target` through the damage intake.
inline void hit(meter::MeterStore& store, std::uint32_t target, std::uint32_t actor,
                std::uint64_t damage) {
  capture::DamageRecord record;
  record.target_id = target;
  record.actor_id = actor;
  record.damage = damage;
  record.skill_code = record.ori_skill_code = kTestSkill;
  meter::ingest_damage(store, record);
}

// An event in one line: its name and, for a snapshot, its total, shown target's id and the
// identity;
// for the other events their payload.
inline std::string describe_event(const EmittedEvent& event) {
  if (event.name != "meter-snapshot") return event.name + " " + event.payload;
  const auto payload = nlohmann::json::parse(event.payload);
  const auto& target = payload["lastTargetInfo"];
  const auto& header = payload["combatInfos"];
  return "meter-snapshot total=" + payload["totalDamage"].dump() +
         " target=" + (target.is_null() ? "null" : target["id"].dump()) +
         " main=" + header["mainActorId"].dump() + "/" + header["mainActorName"].dump();
}

// The events emitted since the last look, one line each.
inline std::string describe_events(EventSink& sink) {
  std::string out;
  for (const EmittedEvent& event : sink.take())
    out += describe_event(event) + "\n";
  return out;
}

// What the meter's tests run on: a fake platform, the event channel into a sink that holds
// none of the earlier tests' events, and an engine that is not published.
struct MeterWorld {
  FakePlatform fake;
  EventSink& sink = drained_event_sink();
  std::shared_ptr<meter::MeterEngine> engine = test_engine();
  meter::MeterStore& store = *engine->store;

  // The events since the last look, one line each.
  std::string events() { return describe_events(sink); }
};

} // namespace qnvx::testing
