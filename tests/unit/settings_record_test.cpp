#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "base/json_codec.h"
#include "base/settings_record.h"
#include "read_cases.h"

namespace qnvx::app {
namespace {

using testing::read_error;
using testing::Reading;
using testing::Refusal;

constexpr auto config = read_error<base::AppConfig>;
constexpr auto window_state = read_error<base::WindowState>;
constexpr auto overlay_pos = read_error<base::OverlayPos>;

// Makes the smallest settings text with `members` after the two required fields; the
// members start at column 35.
std::string settings(std::string_view members) {
  return R"({"profiles":[],"active_profile":0,)" + std::string(members) + "}";
}

std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(QNVX_FIXTURES_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SettingsRecord, RefusesMalformedSettingsWithTheirErrorTexts) {
  const std::string deep = std::string(127, '[') + std::string(127, ']');
  const std::string texts[] = {
      settings(R"("chat_hotkey":null)"),
      settings(R"("chat_max_len":-1)"),
      settings(R"("chat_max_len":100.5)"),
      settings(R"("debug_mode":"true")"),
      settings(R"("ball_position":[1,2,3])"),
      settings(R"("ball_position":[1])"),
      settings(R"("ball_position":{"x":1})"),
      settings(
          R"("hotkey_bindings":{"toggle":"F10","summon":"Z","meterOverlay":"H","meterReset":"R"})"),
      settings(R"("debug_mode":true,"debug_mode":true)"),
      settings(R"("sense":5)"),
      settings(R"("sense":{"iconSize":"40"})"),
      settings(R"("sense":{"watchBuffs":[3]})"),
      settings(R"("sense":{"watchBuffs":[{"short":-1}]})"),
      settings(R"("region_override":7)"),
      settings(R"("skill_sequence":{"enabled":true})"),
      settings(R"("x":)" + deep),
  };
  const Refusal cases[] = {
      {config, "{}", "missing field `profiles`", 1, 2},
      {config, R"({"active_profile":0})", "missing field `profiles`", 1, 20},
      {config, R"({"profiles":[]})", "missing field `active_profile`", 1, 15},
      {config, "[]", "invalid length 0, expected struct AppConfig with 23 elements", 1, 2},
      {config, "[[]]", "invalid length 1, expected struct AppConfig with 23 elements", 1, 4},
      {config, "\"{}\"", R"(invalid type: string "{}", expected struct AppConfig)", 1, 1},
      {config, "{\n  \"profiles\": [],\n  \"active_profile\": 0,\n  \"chat_step_ms\": true\n}",
       "invalid type: boolean `true`, expected u64", 4, 19},
      {config, texts[0].c_str(), "invalid type: null, expected a string", 1, 49},
      {config, texts[1].c_str(), "invalid value: integer `-1`, expected u64", 1, 50},
      {config, texts[2].c_str(), "invalid type: floating point `100.5`, expected u64", 1, 50},
      {config, texts[3].c_str(), R"(invalid type: string "true", expected a boolean)", 1, 48},
      {config, texts[4].c_str(), "trailing characters", 1, 56,
       "invalid length 3, expected fewer elements in array"},
      {config, texts[5].c_str(), "invalid length 1, expected a tuple of size 2", 1, 53},
      {config, texts[6].c_str(), "invalid type: map, expected a tuple of size 2", 1, 51},
      {config, texts[7].c_str(), "missing field `meterLock`", 1, 117},
      {config, texts[8].c_str(), "duplicate field `debug_mode`", 1, 53, ""},
      {config, texts[9].c_str(), "invalid type: integer `5`, expected struct SenseCfg", 1, 43},
      {config, texts[10].c_str(), R"(invalid type: string "40", expected u32)", 1, 55},
      {config, texts[11].c_str(), "invalid type: integer `3`, expected struct SenseWatchEntry", 1,
       58},
      {config, texts[12].c_str(), "invalid value: integer `-1`, expected u32", 1, 67},
      {config, texts[13].c_str(), "invalid type: integer `7`, expected a string", 1, 53},
      {config, texts[14].c_str(), "missing field `triggerKey`", 1, 67},
      {config, texts[15].c_str(), "recursion limit exceeded", 1, 165},
      {window_state, R"({"w":1030.0})", "missing field `h`", 1, 12},
      {window_state, R"({"w":1,"h":"2"})", R"(invalid type: string "2", expected f64)", 1, 12},
      {window_state, R"({"w":1,"h":2,"v":-2})", "invalid value: integer `-2`, expected u32", 1, 18},
      {window_state, R"({"w":1,"w":1,"h":2})", "duplicate field `w`", 1, 8, ""},
      {window_state, "[1]", "invalid length 1, expected struct WindowState with 3 elements", 1, 3},
      {overlay_pos, R"({"pos":[]})", "invalid type: sequence, expected a map", 1, 8},
      {overlay_pos, R"({"pos":{"meter":[1,"2"]}})", R"(invalid type: string "2", expected f64)", 1,
       20},
      {overlay_pos, R"({"pos":{},"pos":{}})", "duplicate field `pos`", 1, 11, ""},
      {overlay_pos, "1", "invalid type: integer `1`, expected struct OverlayPos", 1, 1},
  };
  testing::expect_refusals(cases);
}

TEST(SettingsRecord, GivesAbsentFieldsTheirDefaultsAndTakesValuesAsTheyStand) {
  base::AppConfig bare;
  bare.profiles.clear();
  base::AppConfig sized = bare;
  sized.ball_size = 72;
  base::AppConfig timed = bare;
  timed.chat_activate_ms = 0;
  timed.chat_step_ms = 100000;
  base::AppConfig sensed = bare;
  sensed.sense.iconSize = 50;
  const Reading<base::AppConfig> configs[] = {
      {R"({"profiles":[],"active_profile":0})", bare},
      {R"([[],0])", bare},
      {R"({"profiles":[],"active_profile":0,"ball_position":null,"ball_size":72})", sized},
      {R"({"profiles":[],"active_profile":0,"chat_activate_ms":0,"chat_step_ms":100000})", timed},
      {R"({"profiles":[],"active_profile":0,"sense":{"iconSize":50},"old_key":[{"a":1}]})", sensed},
  };
  testing::expect_readings<base::AppConfig>(configs);

  base::SenseCfg sized_cells;
  sized_cells.iconSize = 50;
  base::SenseCfg watching;
  watching.watchBuffs = {{7, "", "", 0, 0, {}, false},
                         {8, "名", "gladiator", 1234, 12345, {5, 3}, true}};
  watching.watchExcludes = {0, 9};
  const Reading<base::SenseCfg> senses[] = {
      {"{}", {}},
      {R"({"iconSize":50,"buff_enabled":true})", sized_cells}, // no snake_case aliases here
      {R"({"watchBuffs":[{"id":7},{"id":8,"name":"名","cls":"gladiator","short":1234,"code":12345,
          "exact":[5,3],"derived":true}],"watchExcludes":[0,9]})",
       watching},
  };
  testing::expect_readings<base::SenseCfg>(senses);

  const Reading<base::OverlayPos> positions[] = {
      {"{}", {}},
      {R"({"pos":{"meter":[1,2]}})", {{{"meter", {1, 2}}}}},
      {R"({"pos":{"meter":[1,2],"meter":[3.5,-4]}})", {{{"meter", {3.5, -4}}}}},
      {R"([{"ball":[0,0]}])", {{{"ball", {0, 0}}}}},
  };
  testing::expect_readings<base::OverlayPos>(positions);

  const Reading<base::WindowState> sizes[] = {
      {R"({"w":1030.0,"h":1057.0})", {1030, 1057, 0}},
      {R"([1030,1057,2])", {1030, 1057, 2}},
  };
  testing::expect_readings<base::WindowState>(sizes);
}

TEST(SettingsRecord, WritesTheFreshRecordAsTheGoldenFile) {
  const std::string golden = read_fixture("default_config.json");
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(base::serialize_app_config_pretty(base::default_app_config()), golden);
  auto read = base::parse_app_config(golden);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, base::default_app_config());
}

TEST(SettingsRecord, TheActiveProfileIsClampedToTheLast) {
  base::AppConfig config = base::default_app_config();
  EXPECT_EQ(&base::active_profile(config), &config.profiles[0]);
  config.profiles.resize(3);
  config.profiles[2].name = "third";
  config.active_profile = 7;
  EXPECT_EQ(base::active_profile(config).name, "third");
}

TEST(SettingsRecord, NeverLeavesTheProfileListEmpty) {
  auto read = base::parse_app_config(R"({"profiles":[],"active_profile":3})");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->profiles, std::vector<base::Profile>{base::default_profile()});
  EXPECT_EQ(read->active_profile, 3u);
}

TEST(SettingsRecord, WritesRealsWithAPointAndNonFiniteOnesAsAbsent) {
  auto read = base::parse_app_config(R"({"profiles":[],"active_profile":0,"ball_size":72})");
  ASSERT_TRUE(read) << read.error();
  EXPECT_NE(base::serialize_app_config_pretty(*read).find("\n  \"ball_size\": 72.0,\n"),
            std::string::npos);

  base::AppConfig odd;
  odd.ball_position = {std::numeric_limits<double>::quiet_NaN(), 1};
  odd.ball_size = std::numeric_limits<double>::infinity();
  const std::string text = base::serialize_app_config_pretty(odd);
  EXPECT_NE(text.find("\n  \"ball_position\": null,\n"), std::string::npos);
  EXPECT_NE(text.find("\n  \"ball_size\": null,\n"), std::string::npos);
  auto back = base::parse_app_config(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_FALSE(back->ball_position);
  EXPECT_FALSE(back->ball_size);

  EXPECT_EQ(base::serialize_overlay_pos({{{"meter", {1520, 80}}}}),
            R"({"pos":{"meter":[1520.0,80.0]}})");
  EXPECT_EQ(base::json_form::write_text(base::WindowState{1030, 1057, 2},
                                        base::json_form::Layout::compact),
            R"({"w":1030.0,"h":1057.0,"v":2})");
}

TEST(SettingsRecord, ReadsBackWhatItWrites) {
  base::AppConfig config;
  config.profiles = {
      base::default_profile(),
      {"二",
       {{"F1", 50, true, 10, "both", 3}},
       "vendor",
       {{true, "F1", {{"Q", 30, base::SeqStepAction::down}}, false, 2u, "x", "toggle"}}}};
  config.active_profile = 1;
  config.ball_position = {{1520.5, -80}};
  config.direction_monitor = false;
  config.ball_size = 0.1;
  config.ball_locked = true;
  config.ball_click_through = false;
  config.highlight_click_through = true;
  config.skill_sequence = config.profiles[1].sequences[0];
  config.chat_bar_enabled = false;
  config.chat_hotkey = "Ctrl+Enter";
  config.chat_presets = {"", "\"引号\"\n换行"};
  config.chat_max_len = 18446744073709551615u;
  config.chat_send_mode = "char";
  config.chat_activate_ms = 0;
  config.chat_esc_first = true;
  config.debug_mode = true;
  config.hotkey_bindings.pvpMode = "Alt+P";
  config.sense.enabled = true;
  config.sense.watchSkills = {{3, "技能", "", 0, 123456789, {1, 2, 3}, false}};
  config.sense.watchExcludes = {4294967295u};
  config.sense.watchRev = 9;
  config.region_override = "A2_TW";
  testing::expect_round_trips(config);
  testing::expect_round_trips(base::default_app_config());
  testing::expect_round_trips(
      base::OverlayPos{{{"meter", {1520, 80}}, {"meter-pvp", {-1.5, 1e20}}}});
  testing::expect_round_trips(base::WindowState{1030, 1057, 2});
}

TEST(SettingsRecord, RefusesEveryCutOfAGoodFileWithoutHarm) {
  const std::string golden = read_fixture("default_config.json");
  for (std::size_t size = 0; size < golden.size(); ++size) {
    auto read = base::parse_app_config(std::string_view(golden).substr(0, size));
    ASSERT_FALSE(read) << size;
    EXPECT_NE(read.error().find(" at line "), std::string::npos) << read.error();
  }
}

} // namespace
} // namespace qnvx::app
