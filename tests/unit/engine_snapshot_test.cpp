#include <chrono>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "input/front_heartbeat.h"
#include "key_tool_scene.h"

namespace qnvx::input {
namespace {

using namespace std::chrono_literals;
using testing::KeyToolScene;
using Json = nlohmann::ordered_json;

Json snapshot(KeyToolScene& scene) {
  return Json::parse(scene.reply("get_snapshot"));
}

base::SkillSequenceConfig sequence(std::string name, bool enabled,
                                   std::optional<std::uint32_t> loop, std::string mode) {
  base::SkillSequenceConfig made;
  made.enabled = enabled;
  made.triggerKey = "F1";
  made.steps = {{"1", 100}};
  made.loopCount = loop;
  made.name = std::move(name);
  made.triggerMode = std::move(mode);
  return made;
}

TEST(EngineSnapshot, TheFirstGetSnapshotStampsTheHeartbeatFromZeroToAtLeastOne) {
  KeyToolScene scene;
  reset_front_heartbeat();
  EXPECT_EQ(FRONT_HEARTBEAT_MS.load(), 0u);
  scene.fake.clock.advance(7s); // before the epoch: it is made by the first use
  const Json first = snapshot(scene);
  EXPECT_EQ(FRONT_HEARTBEAT_MS.load(), 1u);
  EXPECT_TRUE(first.contains("captureHealth"));
  EXPECT_TRUE(first["captureHealth"].contains("status"));
  scene.fake.clock.advance(2500ms + 999us);
  (void)snapshot(scene);
  EXPECT_EQ(FRONT_HEARTBEAT_MS.load(), 2501u) << "whole milliseconds since the epoch, plus one";
  EXPECT_EQ(ms_since_heartbeat_epoch(), 2500u);
  reset_front_heartbeat();
}

TEST(EngineSnapshot, ShowsTheStoredIndexWithTheListsOfTheProfileInUse) {
  KeyToolScene scene;
  scene.change_settings([](base::AppConfig& c) {
    base::Profile third = base::default_profile();
    third.name = "三";
    third.keys = {{.key = "Q"}};
    third.sequences = {sequence("a", false, 0, "Toggle"), sequence("b", true, 5000, "toggle"),
                       sequence("c", false, std::nullopt, "")};
    c.profiles = {base::default_profile(), base::default_profile(), third};
    c.active_profile = 7;
    c.hotkey_bindings.pvpMode = "Ctrl+Alt+V";
  });
  app::app_state().current_key.set("Q");
  app::app_state().engine.stats.set({.totalPresses = 3, .runSeconds = 2, .perKey = {{"Q", 3}}});
  const Json shown = snapshot(scene);
  EXPECT_EQ(shown["activeProfile"], 7);
  EXPECT_EQ(shown["profiles"].size(), 3u);
  EXPECT_EQ(shown["profiles"][2]["keys"][0]["key"], "Q") << "in the settings-file form";
  EXPECT_EQ(shown["profiles"][2]["sequences"][0]["loopCount"], 0) << "stored values, as stored";
  ASSERT_EQ(shown["skillSequences"].size(), 3u);
  const Json& a = shown["skillSequences"][0];
  EXPECT_EQ(a["loopCount"], 1);
  EXPECT_EQ(a["triggerMode"], "hold");
  EXPECT_EQ(shown["skillSequences"][1]["loopCount"], 999);
  EXPECT_EQ(shown["skillSequences"][1]["triggerMode"], "toggle");
  EXPECT_TRUE(shown["skillSequences"][2]["loopCount"].is_null());
  EXPECT_EQ(shown["skillSequence"]["name"], "b") << "the first enabled one";
  EXPECT_EQ(shown["hotkeys"], Json::parse(R"({"toggle":"F10","summon":"Ctrl+Alt+Z",
      "meterOverlay":"Alt+H","meterReset":"Alt+R","meterLock":"Alt+L","pvpMode":"Ctrl+Alt+V"})"));
  EXPECT_EQ(shown["currentKey"], "Q");
  EXPECT_EQ(shown["stats"], Json::parse(R"({"totalPresses":3,"runSeconds":2,"perKey":{"Q":3}})"));
  EXPECT_EQ(shown["phase"], "idle");
  EXPECT_EQ(shown["build"], "v3.0.53");
  EXPECT_EQ(shown["ballSize"], 72);
  EXPECT_EQ(shown["ballLocked"], false);
  EXPECT_TRUE(shown["characterName"].is_null());
  EXPECT_TRUE(shown["error"].is_null());
  EXPECT_EQ(shown["chatHotkey"], "Alt+S");
  EXPECT_EQ(shown["lghubAvailable"], false);

  // All disabled: the first; none: null and an empty list.
  scene.change_profile([](base::Profile& p) { p.sequences[1].enabled = false; });
  EXPECT_EQ(snapshot(scene)["skillSequence"]["name"], "a");
  scene.change_profile([](base::Profile& p) { p.sequences.clear(); });
  EXPECT_TRUE(snapshot(scene)["skillSequence"].is_null());
  EXPECT_EQ(snapshot(scene)["skillSequences"], Json::array());

  app::app_state().engine.phase = EnginePhase{7};
  app::app_state().engine.error.set("请先添加技能键");
  EXPECT_EQ(snapshot(scene)["phase"], "error");
  EXPECT_EQ(snapshot(scene)["error"], "请先添加技能键");
  app::app_state().engine.phase = EnginePhase::idle;
}

// A capture driver whose every question panics.
class PanickingDriverService final : public platform::DriverService {
public:
  bool applicable() const override { throw std::runtime_error("driver table broken"); }
  std::unique_ptr<platform::ServiceManager> open_manager() override { return nullptr; }
};

TEST(EngineSnapshot, APanicWhileBuildingGivesAnEmptyObjectAndTheCrashLogLine) {
  KeyToolScene scene;
  PanickingDriverService panicking;
  const platform::Services before = platform::install({.driver_service = &panicking});
  reset_front_heartbeat();
  const std::string reply = scene.reply("get_snapshot");
  platform::install(before);
  EXPECT_EQ(reply, "{}");
  EXPECT_EQ(FRONT_HEARTBEAT_MS.load(), 1u) << "stamped before the snapshot is built";
  const std::string log = testing::read_file(scene.fake.paths.exe.parent_path() / "crash.log");
  EXPECT_NE(log.find("what:   driver table broken\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[CMD] get_snapshot panicked -> guarded (main-thread read command)\n"),
            std::string::npos);
  reset_front_heartbeat();
}

} // namespace
} // namespace qnvx::input
