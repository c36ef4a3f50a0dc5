// Starts whose thread cannot be made: the tests change the process's default thread
// attributes, in a child of their own.
#include <gtest/gtest.h>
#include <pthread.h>

#include "base/debug_log.h"
#include "child_process.h"
#include "meter/meter_engine.h"
#include "meter/meter_simulator.h"
#include "meter_commands_test.h"
#include "sim_scene.h"

namespace qnvx::meter {
namespace {

using testing::expect_in_scene;
using testing::hit_line;
using testing::MeterCommands;
using testing::SimScene;
using web_host::Json;

TEST_F(MeterCommands, AStartWhoseTickThreadCannotBeMadeLeavesTheMeterStopped) {
  // In a child: it changes the process's default thread attributes.
  testing::expect_in_child([&] {
    init_meter_engine();
    // No thread can get a stack this large, so creating one fails.
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    ASSERT_EQ(pthread_attr_setstacksize(&huge, std::size_t{1} << 50), 0);
    ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
    const std::string refused = dispatch("meter_start");
    pthread_attr_t normal;
    pthread_attr_init(&normal);
    pthread_attr_setstacksize(&normal, 8u << 20);
    ASSERT_EQ(pthread_setattr_default_np(&normal), 0);
    EXPECT_TRUE(refused.starts_with("error: the meter tick thread cannot be started: ")) << refused;
    EXPECT_EQ(Json::parse(dispatch("meter_status"))["running"], false);
    EXPECT_EQ(dispatch("meter_start"), "null") << "the next start tries again";
    EXPECT_EQ(Json::parse(dispatch("meter_status"))["running"], true);
    EXPECT_EQ(dispatch("meter_stop"), "null");
  });
}

TEST(MeterSimulator, AThreadThatCannotStartIsLoggedAndTheNextStartTriesAgain) {
  // In a child: it changes the process's default thread attributes.
  expect_in_scene<SimScene>([](SimScene& w) {
    // No thread can get a stack this large, so creating one fails.
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    ASSERT_EQ(pthread_attr_setstacksize(&huge, std::size_t{1} << 50), 0);
    ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
    base::DEBUG_MODE = false;
    w.start("inf", {hit_line(0, 10)});
    pthread_attr_t normal;
    pthread_attr_init(&normal);
    pthread_attr_setstacksize(&normal, 8u << 20);
    ASSERT_EQ(pthread_setattr_default_np(&normal), 0);
    EXPECT_EQ(w.log_count("[METER-SIM] meter-sim-replay thread could not be started, the meter "
                          "runs without it: "),
              1u)
        << "written in every mode";
    EXPECT_FALSE(w.engine->simulator.running.load());

    base::DEBUG_MODE = true;
    start_meter_simulator(*w.engine);
    EXPECT_TRUE(w.logged("[METER-SIM] replay finished: 1 events"));
    EXPECT_EQ(w.records(), 1u);
  });
}

} // namespace
} // namespace qnvx::meter
