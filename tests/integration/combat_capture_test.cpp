// The capture pipeline end to end: a recorded capture of the game's combat stream through
// the receive loop, the queue, the stream dispatcher, reassembly, framing, the opcode
// dispatch and the parsers, to the combat store, the sound cues and the pages.

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "capture/capture_store.h"
#include "capture/capture_supervisor.h"
#include "child_process.h"
#include "damage_messages.h"
#include "emitted_events.h"
#include "fake_platform.h"
#include "feedback/feedback_entry.h"
#include "meter/combat_state.h"
#include "meter/damage_intake.h"
#include "meter/meter_engine.h"
#include "pcap_writer.h"
#include "platform/pcap_capture.h"
#include "sense/sense_intake.h"

namespace qnvx::capture {
namespace {

using namespace std::chrono_literals;

using testing::decoded_hit;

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

TEST(CombatCapture, ALockedStreamGivesExactlyItsRecordsToTheStoreTheCuesAndThePages) {
  testing::expect_in_child([] {
    testing::FakePlatform fake;
    // What the test process left in the seams' records.
    feedback::take_hit_sound_cues();
    sense::take_cooldown_hits();
    (void)app::app_state();
    platform::HeadlessShell shell({});
    app::start_ui_job_worker(shell);
    meter::init_meter_engine();
    auto frames = testing::parse_frames(testing::read_file(QNVX_FIXTURES_DIR "/combat_stream.txt"));
    ASSERT_TRUE(frames) << frames.error();
    const auto file = fake.dir / "combat.pcap";
    ASSERT_TRUE(testing::write_pcap(file, *frames));
    platform::ReplaySource replay(file, platform::ReplayPace::fastest);
    platform::install({.packet_source = &replay});
    ASSERT_TRUE(start_capture());
    ASSERT_TRUE(replay.wait_until_drained(1, 10s));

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
    EXPECT_EQ(figures(meter::meter_store(*meter::meter_engine())), figures(*expected))
        << "a miss is not recorded";
    EXPECT_EQ(meter::damage_records_seen(*meter::meter_engine()), recorded.size());

    const auto cooldowns = sense::take_cooldown_hits();
    ASSERT_EQ(cooldowns.size(), 3u) << "one per record of the hit messages";
    EXPECT_EQ(cooldowns[1].payload_hash, cooldowns[2].payload_hash) << "one message";
    EXPECT_NE(cooldowns[0].payload_hash, cooldowns[1].payload_hash);

    EXPECT_EQ(capture_main_actor(), (MainActor{7, "Alpha", true}));
    EXPECT_EQ(capture_main_actor_generation(), 2u) << "the combat and the nickname context";
    const std::string identified = R"(character-identified {"actorId":7,"name":"Alpha"})";
    EXPECT_EQ(testing::emitted_events(shell),
              (std::vector<std::string>{
                  identified, identified,
                  R"(attack-direction {"actorId":7,"targetId":900,"skillCode":11020000,)"
                  R"("direction":"BACK","damage":1200,"targetName":null})"}));
  });
}

} // namespace
} // namespace qnvx::capture
