#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/json_codec.h"
#include "base/profile_records.h"
#include "read_cases.h"

namespace qnvx::app {
namespace {

using testing::read_error;
using testing::Reading;
using testing::Refusal;
using A = base::SeqStepAction;

constexpr auto key_config = read_error<base::KeyConfig>;
constexpr auto step = read_error<base::SkillSequenceStep>;
constexpr auto sequence = read_error<base::SkillSequenceConfig>;
constexpr auto hotkeys = read_error<base::HotkeyBindings>;
constexpr auto profile = read_error<base::Profile>;

TEST(ProfileRecords, RefuseMalformedDocumentsWithTheirErrorTexts) {
  const char* const kOneKey = "invalid value: map, expected map with a single key";
  // Missing and repeated fields, array forms too short and too long, every scalar kind met
  // with the wrong value, the forms of a step action, and faults inside lists.
  const Refusal cases[] = {
      {key_config, R"({"key":"F1","interval_ms":50,"jitter_ms":10})", "missing field `humanize`", 1,
       44},
      {key_config, R"(["F1",50,true])",
       "invalid length 3, expected struct KeyConfig with 6 elements", 1, 14},
      {key_config, R"(["F1",50,true,10,"hold",5,1])", "trailing characters", 1, 27,
       "invalid length 7, expected fewer elements in array"},
      {key_config, R"({"key":"F1","interval_ms":50,"humanize":true,"jitter_ms":10,"key":"F2"})",
       "duplicate field `key`", 1, 61, ""},
      {key_config, R"({"interval_ms":100.0})", "invalid type: floating point `100.0`, expected u64",
       1, 16},
      {key_config, R"({"interval_ms":5e1})", "invalid type: floating point `50.0`, expected u64", 1,
       16},
      {key_config, R"({"interval_ms":50.5})", "invalid type: floating point `50.5`, expected u64",
       1, 16},
      {key_config, R"({"interval_ms":"100"})", R"(invalid type: string "100", expected u64)", 1,
       16},
      {key_config, R"({"interval_ms":-1})", "invalid value: integer `-1`, expected u64", 1, 16},
      {key_config, R"({"interval_ms":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u64", 1, 16},
      {key_config, R"({"humanize":1})", "invalid type: integer `1`, expected a boolean", 1, 13},
      {key_config, R"({"key":null})", "invalid type: null, expected a string", 1, 8},
      {key_config, "5", "invalid type: integer `5`, expected struct KeyConfig", 1, 1},
      {key_config, R"("F1")", R"(invalid type: string "F1", expected struct KeyConfig)", 1,
       1},
      {key_config, "null", "invalid type: null, expected struct KeyConfig", 1, 1},
      {step, R"({"action":"Tap"})", "unknown variant `Tap`, expected one of `tap`, `down`, `up`", 1,
       11},
      {step, R"({"action":{"Down":null}})",
       "unknown variant `Down`, expected one of `tap`, `down`, `up`", 1, 12},
      {step, R"({"action":{"down":1}})", "invalid type: integer `1`, expected null", 1, 19},
      {step, R"({"action":{"down":null,"up":null}})", "expected value", 1, 24, kOneKey},
      {step, R"({"action":{}})", "expected value", 1, 12, kOneKey},
      {step, R"({"action":5})", "expected value", 1, 11,
       "invalid type: integer `5`, expected string or map"},
      {step, R"({"delayMs":4294967296})", "invalid value: integer `4294967296`, expected u32", 1,
       12},
      {step, R"(["F1"])",
       "invalid length 1, expected struct SkillSequenceStep with 3 elements", 1, 6},
      {sequence, R"({"loopCount":-1})", "invalid value: integer `-1`, expected u32", 1, 14},
      {sequence, R"({"loopCount":4294967296})", "invalid value: integer `4294967296`, expected u32",
       1, 14},
      {sequence, R"({"steps":{}})", "invalid type: map, expected a sequence", 1, 10},
      {sequence, R"({"steps":[{"key":"F1"}]})", "missing field `delayMs`", 1, 22},
      {sequence, R"({"enabled":true,"triggerKey":"F1"})", "missing field `steps`", 1, 34},
      {sequence, R"([true,"F1"])",
       "invalid length 2, expected struct SkillSequenceConfig with 7 elements", 1, 11},
      {hotkeys, R"({"toggle":"F10","summon":"Z","meterOverlay":"H","meterReset":"R"})",
       "missing field `meterLock`", 1, 65},
      {hotkeys, "[1]", "invalid type: integer `1`, expected a string", 1, 2},
      {profile, R"({"name":"p","keys":[]})", "missing field `backend`", 1, 22},
      {profile, R"({"keys":"F1"})", R"(invalid type: string "F1", expected a sequence)", 1, 9},
      {profile, R"({"keys":[["F1",50,true,10],["F2",50]]})",
       "invalid length 2, expected struct KeyConfig with 6 elements", 1, 36},
      {profile, R"({"backend":"lghub","name":"a","keys":[],"sequences":[],"name":"b"})",
       "duplicate field `name`", 1, 56, ""},
  };
  testing::expect_refusals(cases);
}

TEST(ProfileRecords, GiveAbsentMembersTheirDefaultsAndSkipUnknownKeys) {
  const base::KeyConfig f1{"F1", 50, true, 10, "hold", 5};
  const Reading<base::KeyConfig> keys[] = {
      {R"({"key":"F1","interval_ms":50,"humanize":true,"jitter_ms":10})", f1},
      {R"(["F1",50,true,10])", f1},
      {R"({"Key":"x","extra":{"a":[1,{"b":null}]},"extra":1,"key":"F1","interval_ms":50,
          "humanize":true,"jitter_ms":10})",
       f1},
      {R"(["F2",0,false,18446744073709551615,"sideways",0])",
       {"F2", 0, false, 18446744073709551615u, "sideways", 0}},
  };
  testing::expect_readings<base::KeyConfig>(keys);

  const Reading<base::SkillSequenceStep> steps[] = {
      {R"({"key":"F1","delayMs":100})", {"F1", 100, A::tap}},
      {R"({"key":"F1","delayMs":100,"action":"down"})", {"F1", 100, A::down}},
      {R"({"key":"F1","delayMs":100,"action":{"down":null}})", {"F1", 100, A::down}},
      {R"(["F1",4294967295,"up"])", {"F1", 4294967295u, A::up}},
  };
  testing::expect_readings<base::SkillSequenceStep>(steps);

  const base::SkillSequenceConfig bare{true, "F1", {}, true, std::nullopt, "", ""};
  base::SkillSequenceConfig zero_rounds = bare;
  zero_rounds.loopCount = 0;
  const Reading<base::SkillSequenceConfig> sequences[] = {
      {R"({"enabled":true,"triggerKey":"F1","steps":[]})", bare},
      {R"({"enabled":true,"triggerKey":"F1","steps":[],"loopCount":null})", bare},
      {R"({"enabled":true,"triggerKey":"F1","steps":[],"loopCount":0})", zero_rounds},
      {R"([false,"F2",[["F1",5]],false,3,"连招","toggle"])",
       {false, "F2", {{"F1", 5, A::tap}}, false, 3u, "连招", "toggle"}},
  };
  testing::expect_readings<base::SkillSequenceConfig>(sequences);

  const Reading<base::HotkeyBindings> bindings[] = {
      {R"({"toggle":"F10","summon":"Z","meterOverlay":"H","meterReset":"R","meterLock":"L"})",
       {"F10", "Z", "H", "R", "L", "Ctrl+Alt+P"}},
  };
  testing::expect_readings<base::HotkeyBindings>(bindings);

  const Reading<base::Profile> profiles[] = {
      {R"({"name":"p","keys":[],"backend":"vendor"})", {"p", {}, "vendor", {}}},
  };
  testing::expect_readings<base::Profile>(profiles);
}

TEST(ProfileRecords, AKeyGivenTwiceFailsInTextAndTakesTheLaterValueFromAJsonValue) {
  const char* json = R"({"key":"F1","interval_ms":50,"interval_ms":70,"humanize":true,
                         "jitter_ms":10})";
  auto text = base::json_form::read_text<base::KeyConfig>(json);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "duplicate field `interval_ms` at line 1 column 30");
  auto value = base::json_form::read_value<base::KeyConfig>(nlohmann::ordered_json::parse(json));
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(value->interval_ms, 70u);
}

TEST(ProfileRecords, WriteEveryMemberInDeclarationOrderAndSortedThroughAJsonValue) {
  const base::KeyConfig f1{"F1", 50, true, 10, "hold", 5};
  EXPECT_EQ(
      base::json_form::write_text(f1, base::json_form::Layout::compact),
      R"({"key":"F1","interval_ms":50,"humanize":true,"jitter_ms":10,"mode":"hold","tap_count":5})");
  EXPECT_EQ(
      base::json_form::to_value(f1).dump(),
      R"({"humanize":true,"interval_ms":50,"jitter_ms":10,"key":"F1","mode":"hold","tap_count":5})");

  const base::SkillSequenceConfig bare{true, "F1", {{"F1", 100, A::down}}, true, std::nullopt,
                                       "",   ""};
  EXPECT_EQ(
      base::serialize_skill_sequence(bare),
      R"({"enabled":true,"triggerKey":"F1","steps":[{"key":"F1","delayMs":100,"action":"down"}],)"
      R"("humanize":true,"loopCount":null,"name":"","triggerMode":""})");
  EXPECT_EQ(base::serialize_profile(base::default_profile()).dump(),
            R"({"backend":"lghub","keys":[],"name":"默认方案","sequences":[]})");
  EXPECT_EQ(base::seq_step_action_text(A::up), nlohmann::json("up"));
  EXPECT_EQ(base::json_form::write_text(base::default_hotkey_bindings(),
                                        base::json_form::Layout::compact),
            R"({"toggle":"F10","summon":"Ctrl+Alt+Z","meterOverlay":"Alt+H","meterReset":"Alt+R",)"
            R"("meterLock":"Alt+L","pvpMode":"Ctrl+Alt+P"})");
}

TEST(ProfileRecords, ReadBackWhatTheyWrite) {
  const base::Profile hand_made{
      "近战 \"A\"\n",
      {{"F1", 50, true, 10, "both", 3}, {"Mouse4", 20, false, 0, "tap", 5}},
      "vendor",
      {{true,
        "F2",
        {{"1", 0, A::down}, {"2", 4294967295u, A::up}, {"3", 7, A::tap}},
        false,
        999u,
        "起手",
        "toggle"},
       {false, "\t", {}, true, std::nullopt, "", "hold"}}};
  testing::expect_round_trips(hand_made);
  testing::expect_round_trips(base::default_profile());
  testing::expect_round_trips(base::HotkeyBindings{"Ctrl+1", "", "Alt+Shift+H", "R", "L", "P"});
}

} // namespace
} // namespace qnvx::app
