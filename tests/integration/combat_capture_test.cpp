// The capture pipeline end to end: a recorded capture of the game's combat stream through
// the receive loop, the queue, the stream dispatcher, reassembly, framing, the opcode
// dispatch and the parsers, to the combat store, the sound cues and the pages.

#include <algorithm>
#include <optional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "app/startup.h"
#include "app/ui_job_performer.h"
#include "capture/capture_store.h"
#include "capture/capture_supervisor.h"
#include "damage_messages.h"
#include "emitted_events.h"
#include "fake_platform.h"
#include "feedback/feedback_entry.h"
#include "fresh_app_state.h"
#include "history/history_store.h"
#include "meter/combat_state.h"
#include "meter/damage_intake.h"
#include "meter/identity_events.h"
#include "meter/main_actor.h"
#include "meter/meter_engine.h"
#include "meter/snapshot_calculator.h"
#include "own_event_channel.h"
#include "pcap_writer.h"
#include "platform/pcap_capture.h"
#include "sense/sense_intake.h"

namespace qnvx::capture {
namespace {

using namespace std::chrono_literals;

using testing::decoded_hit;

// The frames of the fixture files, one after the other.
std::expected<std::vector<testing::Frame>, std::string>
stream_frames(std::initializer_list<std::string_view> fixtures) {
  std::vector<testing::Frame> frames;
  for (const std::string_view fixture : fixtures) {
    auto more = testing::parse_frames(
        testing::read_file(std::filesystem::path(QNVX_FIXTURES_DIR) / fixture));
    if (!more) return more;
    frames.insert(frames.end(), more->begin(), more->end());
  }
  return frames;
}

std::filesystem::path replay_file(const testing::FakePlatform& fake,
                                  const std::vector<testing::Frame>& frames) {
  const auto file = fake.dir / "combat.pcap";
  EXPECT_TRUE(testing::write_pcap(file, frames));
  return file;
}

// Waits, in real time up to ten seconds, until `done` holds.
template <class Done> bool wait_until(Done done) {
  for (int wait = 0; wait < 1000; ++wait) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

// The sound cues hear every record, so they tell when the dispatch thread is done.
std::vector<DamageRecord> heard_records(std::size_t expected) {
  std::vector<DamageRecord> heard;
  for (int wait = 0; wait < 1000 && heard.size() < expected; ++wait) {
    for (auto& r : feedback::take_hit_sound_cues())
      heard.push_back(std::move(r));
    std::this_thread::sleep_for(10ms);
  }
  return heard;
}

// A capture in this process: a fresh application state and meter service (the engine built
// here belongs to it), the event channel on a shell of its own, the seams' records drained
// of what earlier tests left, and the character already known, so that its identity record
// resets nothing. The test's session and replay go first.
struct CaptureScene {
  testing::FakePlatform fake;
  testing::FreshAppState fresh_state;
  meter::ScopedMeterEngine meter{nullptr};
  platform::HeadlessShell shell{platform::ShellHooks{}};
  testing::OwnEventChannel channel;

  CaptureScene() {
    feedback::take_hit_sound_cues();
    sense::take_cooldown_hits();
    (void)app::app_state();
    app::start_ui_jobs(shell);
    meter::init_meter_engine();
    (void)meter::set_main_actor(meter::meter_store(engine()), 7, "Alpha");
  }
  CaptureScene(const CaptureScene&) = delete;
  CaptureScene& operator=(const CaptureScene&) = delete;

  meter::MeterEngine& engine() const { return *meter::meter_engine(); }

  // The frames of these stream files through a started capture, to their end.
  void replay_streams(std::initializer_list<std::string_view> files) {
    auto frames = stream_frames(files);
    ASSERT_TRUE(frames) << frames.error();
    replay.emplace(replay_file(fake, *frames), platform::ReplayPace::fastest);
    platform::install({.packet_source = &*replay});
    session.emplace(app::game_event_sink());
    ASSERT_TRUE(session->start());
    ASSERT_TRUE(replay->wait_until_drained(1, 10s));
  }

  std::optional<platform::ReplaySource> replay;
  std::optional<CaptureSession> session; // goes before the replay it reads
};

TEST(CombatCapture, ALockedStreamGivesExactlyItsRecordsToTheStoreTheCuesAndThePages) {
  CaptureScene scene;
  scene.replay_streams({"combat_stream.txt"});
  if (HasFatalFailure()) return;

  const DamageRecord directed =
      decoded_hit(7, 11'020'000, 11'020'034, 1200, {"PARRY", "BACK", "CRITICAL"});
  const DamageRecord miss = decoded_hit(7, 11'020'000, 11'020'034, 0, {"MISS"});
  DamageRecord dot = decoded_hit(7, 11'020'000, 11'020'034, 300);
  dot.is_dot = true;
  const std::vector<DamageRecord> recorded{directed, decoded_hit(7, 11'020'000, 11'020'034, 500),
                                           decoded_hit(8, 30'000'011, 30'000'011, 700), dot};
  std::vector<DamageRecord> heard = recorded;
  heard.insert(heard.begin() + 1, miss);
  EXPECT_EQ(heard_records(heard.size()), heard);
  // The same records given to a store of their own leave the same figures.
  const auto figures = [](meter::MeterStore& store) {
    return store.with_state([](meter::CombatState& s) { return s.target_skill_stats; });
  };
  const auto expected = meter::new_meter_store();
  for (const DamageRecord& r : recorded)
    meter::ingest_damage(*expected, r);
  ASSERT_FALSE(figures(*expected).empty());
  EXPECT_EQ(figures(meter::meter_store(scene.engine())), figures(*expected))
      << "a miss is not recorded";
  EXPECT_EQ(meter::damage_records_seen(scene.engine()), recorded.size());

  const auto cooldowns = sense::take_cooldown_hits();
  ASSERT_EQ(cooldowns.size(), 3u) << "one per record of the hit messages";
  EXPECT_EQ(cooldowns[1].payload_hash, cooldowns[2].payload_hash) << "one message";
  EXPECT_NE(cooldowns[0].payload_hash, cooldowns[1].payload_hash);

  EXPECT_EQ(capture_main_actor(), (MainActor{7, "Alpha", true}));
  EXPECT_EQ(capture_main_actor_generation(), 2u) << "the combat and the nickname context";
  const std::string identified = R"(character-identified {"actorId":7,"name":"Alpha"})";
  const std::string detected = R"(dps-main-actor-detected {"actorId":7})";
  EXPECT_EQ(
      testing::emitted_events(scene.shell),
      (std::vector<std::string>{detected, identified, detected, identified,
                                R"(attack-direction {"actorId":7,"damage":1200,"direction":"BACK",)"
                                R"("skillCode":11020000,"targetId":900,"targetName":null})"}));
}

TEST(CombatCapture, ACharacterChangeMidFightFilesTheFightUnderThePreviousCharacter) {
  CaptureScene scene;
  meter::MeterEngine& engine = scene.engine();
  scene.replay_streams({"combat_stream.txt", "character_change.txt"});
  if (HasFatalFailure()) return;
  // Two identities, each seen by the combat and the nickname context.
  ASSERT_TRUE(wait_until([] { return capture_main_actor_generation() == 4u; }));
  // The worker runs the change's job, which posts its events behind the first look's mark.
  std::vector<std::string> events = testing::emitted_events(scene.shell);
  ASSERT_TRUE(wait_until([&] {
    events = testing::emitted_events(scene.shell);
    return std::ranges::count(events, R"(dps-main-actor-detected {"actorId":9,"name":"Bravo"})") >
           0;
  }));

  const auto records = history::list_history(*engine.pve_history_store);
  ASSERT_EQ(records.size(), 1u) << "one target";
  EXPECT_EQ(records[0].target_id, 900u);
  EXPECT_EQ(records[0].total_damage, 2700u);
  EXPECT_EQ(records[0].combat_infos.main_actor_id, 7u);
  EXPECT_EQ(records[0].combat_infos.main_actor_name, "Alpha");

  const auto last_snapshot = std::ranges::find_if(
      events.rbegin(), events.rend(), [](auto& e) { return e.starts_with("meter-snapshot "); });
  ASSERT_NE(last_snapshot, events.rend());
  const auto payload = nlohmann::json::parse(last_snapshot->substr(15));
  EXPECT_EQ(payload["totalDamage"], 0);
  EXPECT_EQ(payload["combatInfos"]["mainActorId"], 9);
  EXPECT_EQ(payload["combatInfos"]["mainActorName"], "Bravo");
  EXPECT_FALSE(meter::compute_meter_snapshot(meter::meter_store(engine))) << "the fight is over";
  EXPECT_EQ(meter::current_main_actor_id(), 9u);
}

} // namespace
} // namespace qnvx::capture
