#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/ui_job_performer.h"
#include "base/debug_log.h"
#include "capture/capture_store.h"
#include "capture/character_names.h"
#include "capture/opcode_dispatch.h"
#include "capture/parser/main_actor_message.h"
#include "damage_messages.h"
#include "emitted_events.h"
#include "fake_platform.h"
#include "game_stream.h"
#include "own_event_channel.h"
#include "recording_sink.h"

namespace qnvx::capture {
namespace {

using V = std::vector<std::string>;

DamageRecord hit_by(std::uint32_t actor, std::vector<std::string> specials = {}) {
  return testing::decoded_hit(actor, 11'020'000, 11'020'034, 1200, std::move(specials));
}

// The platform faked, the event channel on a headless shell of the scene's own and debug
// lines beside the fake executable.
struct StoreScene {
  testing::FakePlatform fake;
  platform::HeadlessShell shell{{}};
  testing::OwnEventChannel channel;
  testing::RecordingSink sink{true};
  const bool debug_mode = base::DEBUG_MODE.exchange(true);

  StoreScene() {
    std::filesystem::create_directories(fake.paths.exe.parent_path());
    app::start_ui_jobs(shell);
  }
  // The jobs the scenario posted are done, and the worker ends (the channel goes first),
  // before the shell and the fakes go: a job still running on them would end the test by a
  // signal.
  ~StoreScene() {
    (void)events();
    base::DEBUG_MODE = debug_mode;
  }
  std::vector<std::string> events() { return testing::emitted_events(shell); }
  std::string log() const { return testing::read_file(fake.paths.exe.parent_path() / "debug.log"); }
};

void in_scene(const std::function<void(StoreScene&)>& scenario) {
  StoreScene scene;
  scenario(scene);
}

TEST(CaptureStore, EightHitsOfOneActorMakeItTheMainActorOnce) {
  in_scene([](StoreScene& scene) {
    auto store = new_capture_store();
    for (int i = 0; i < 7; ++i)
      record_damage(*store, scene.sink, hit_by(7), scene.fake.clock.wall_ms());
    EXPECT_FALSE(store->main_actor_id);
    record_damage(*store, scene.sink, hit_by(7), scene.fake.clock.wall_ms());
    EXPECT_EQ(store->main_actor_id, 7u);
    EXPECT_EQ(store->main_name, "player-7");
    EXPECT_EQ(store->actor_names.at(7), "player-7");
    EXPECT_FALSE(store->confirmed);
    EXPECT_EQ(store->generation, 0u);
    record_damage(*store, scene.sink, hit_by(8), scene.fake.clock.wall_ms());
    EXPECT_EQ(store->main_actor_id, 7u) << "a ninth hit changes nothing";
    EXPECT_EQ(scene.events(), V{R"(character-identified {"actorId":7,"name":"player-7"})"});
    EXPECT_NE(scene.log().find("[STORE] auto-learned main actor: id=7 name=None\n"),
              std::string::npos);

    auto mixed = new_capture_store();
    remember_actor_name(*mixed, 3, "Gamma");
    for (std::uint32_t actor : {3, 4, 3, 4, 3, 4, 3, 3})
      record_damage(*mixed, scene.sink, hit_by(actor), scene.fake.clock.wall_ms());
    EXPECT_EQ(mixed->main_actor_id, 3u);
    EXPECT_EQ(mixed->main_name, "Gamma") << "a known name is taken";
    EXPECT_NE(scene.log().find("auto-learned main actor: id=3 name=Some(\"Gamma\")"),
              std::string::npos);
  });
}

TEST(CaptureStore, AnIdentityBeforeTheEighthHitStopsTheLearning) {
  in_scene([](StoreScene& scene) {
    auto store = new_capture_store();
    for (int i = 0; i < 3; ++i)
      record_damage(*store, scene.sink, hit_by(7), scene.fake.clock.wall_ms());
    identify_main_actor(*store, 5, "Alpha");
    for (int i = 0; i < 20; ++i)
      record_damage(*store, scene.sink, hit_by(7), scene.fake.clock.wall_ms());
    EXPECT_EQ(store->main_actor_id, 5u);
    EXPECT_EQ(store->main_name, "Alpha");
    EXPECT_TRUE(store->confirmed);
  });
}

TEST(CaptureStore, TheSameCharacterRaisesTheGenerationAndAnotherForgetsTheNames) {
  in_scene([](StoreScene& scene) {
    auto store = new_capture_store();
    remember_actor_name(*store, 900, "Boss");
    identify_main_actor(*store, 5, "Alpha");
    EXPECT_EQ(main_actor_generation(*store), 1u);
    identify_main_actor(*store, 5, "Alpha");
    EXPECT_EQ(main_actor_generation(*store), 2u);
    EXPECT_EQ(store->actor_names.size(), 2u) << "the same character keeps the names";
    identify_main_actor(*store, 6, "Beta");
    EXPECT_EQ(main_actor_generation(*store), 3u);
    EXPECT_EQ(store->actor_names, (std::unordered_map<std::uint32_t, std::string>{{6, "Beta"}}));
    EXPECT_EQ(scene.events(), (V{R"(character-identified {"actorId":5,"name":"Alpha"})",
                                 R"(character-identified {"actorId":5,"name":"Alpha"})",
                                 R"(character-identified {"actorId":6,"name":"Beta"})"}));
    EXPECT_NE(scene.log().find("[STORE] main actor set: id=6 name=Beta (prev=Some(5))\n"),
              std::string::npos);
  });
}

TEST(CaptureStore, AnInferredMainActorNeedsTheGenerationItWasComputedAt) {
  in_scene([](StoreScene& scene) {
    auto store = new_capture_store();
    EXPECT_FALSE(sync_inferred_main(*store, 9, "", std::nullopt, 1, "row-name"));
    EXPECT_NE(scene.log().find("[STORE] inferred-main sync SKIPPED (src=row-name, want=9 "
                               "cur=None expected_prev=None gen=0 expected_gen=1)\n"),
              std::string::npos);
    EXPECT_TRUE(sync_inferred_main(*store, 9, "", std::nullopt, 0, "row-name"));
    EXPECT_NE(scene.log().find("[STORE] inferred-main sync: main None -> 9 (src=row-name, "
                               "name=\"\", gen=0, no reset)\n"),
              std::string::npos);
    EXPECT_EQ(store->main_actor_id, 9u);
    EXPECT_EQ(store->main_name, "player-9");
    EXPECT_FALSE(store->confirmed);

    identify_main_actor(*store, 5, "Alpha");
    struct Case {
      std::uint32_t id;
      std::string_view name;
      std::optional<std::uint32_t> expected_previous;
      std::uint64_t expected_generation;
      bool accepted;
    };
    const Case refused[] = {{6, "Beta", 5, 0, false},             // a generation behind
                            {6, "Beta", 4, 1, false},             // another previous main
                            {6, "Beta", std::nullopt, 1, false}}; // a main with none expected
    for (const Case& c : refused)
      EXPECT_FALSE(sync_inferred_main(*store, c.id, c.name, c.expected_previous,
                                      c.expected_generation, "self-recovery"));
    EXPECT_TRUE(sync_inferred_main(*store, 6, "", 5, 1, "self-recovery"));
    EXPECT_EQ(store->main_name, "Alpha") << "an empty name keeps the name there is";
    EXPECT_TRUE(sync_inferred_main(*store, 7, "Gamma", 6, 1, "self-recovery"));
    EXPECT_EQ(store->main_actor_id, 7u);
    EXPECT_EQ(store->main_name, "Gamma");
    EXPECT_EQ(store->actor_names.at(7), "Gamma");
    EXPECT_FALSE(store->confirmed);
    EXPECT_EQ(store->generation, 1u);
    EXPECT_NE(scene.log().find("[STORE] inferred-main sync: main Some(6) -> 7 (src=self-recovery, "
                               "name=\"Gamma\", gen=1, no reset)\n"),
              std::string::npos);
  });
}

TEST(CaptureStore, HitsOfTheMainActorWithADirectionReachThePages) {
  in_scene([](StoreScene& scene) {
    auto store = new_capture_store();
    identify_main_actor(*store, 7, "Alpha");
    scene.events();
    record_damage(*store, scene.sink, hit_by(7, {"PARRY", "BACK"}), scene.fake.clock.wall_ms());
    record_damage(*store, scene.sink, hit_by(7, {"FRONT", "BACK"}), scene.fake.clock.wall_ms());
    remember_actor_name(*store, 900, "Boss");
    record_damage(*store, scene.sink, hit_by(7, {"FRONT"}), scene.fake.clock.wall_ms());
    record_damage(*store, scene.sink, hit_by(8, {"BACK"}), scene.fake.clock.wall_ms());
    record_damage(*store, scene.sink, hit_by(7, {"CRITICAL"}), scene.fake.clock.wall_ms());
    // Keys in ascending order, as in every payload built as a JSON value.
    const std::string back = R"(attack-direction {"actorId":7,"damage":1200,"direction":"BACK",)"
                             R"("skillCode":11020000,"targetId":900,"targetName":null})";
    const std::string front = R"(attack-direction {"actorId":7,"damage":1200,)"
                              R"("direction":"FRONT","skillCode":11020000,"targetId":900,)"
                              R"("targetName":"Boss"})";
    EXPECT_EQ(scene.events(),
              (V{R"(character-identified {"actorId":7,"name":"Alpha"})", back, back, front}));
    const std::string log = scene.log();
    EXPECT_NE(log.find("[STORE] emit attack-direction: dir=BACK dmg=1200 target=None\n"),
              std::string::npos);
    EXPECT_NE(log.find("[STORE] emit attack-direction: dir=FRONT dmg=1200 target=Some(\"Boss\")\n"),
              std::string::npos);
    EXPECT_NE(log.find("[STORE] damage dir=BACK dropped: actor mismatch (packet=8 main=Some(7))\n"),
              std::string::npos);

    testing::RecordingSink no_directions;
    record_damage(*store, no_directions, hit_by(7, {"BACK"}), scene.fake.clock.wall_ms());
    EXPECT_EQ(scene.events().size(), 4u);
    EXPECT_NE(scene.log().find("[STORE] damage dir=BACK dropped: direction_monitor off\n"),
              std::string::npos);
  });
}

TEST(CaptureStore, ADirectionPayloadEscapesTheTargetNameAsEveryJsonPayload) {
  in_scene([](StoreScene& scene) {
    auto store = new_capture_store();
    identify_main_actor(*store, 7, "Alpha");
    const std::string name = "Bo\"ss\\ \x01\n龙";
    remember_actor_name(*store, 900, name);
    record_damage(*store, scene.sink, hit_by(7, {"BACK"}), scene.fake.clock.wall_ms());
    EXPECT_EQ(scene.events(),
              (V{R"(character-identified {"actorId":7,"name":"Alpha"})",
                 R"(attack-direction {"actorId":7,"damage":1200,"direction":"BACK",)"
                 R"("skillCode":11020000,"targetId":900,"targetName":)" +
                     nlohmann::ordered_json(name).dump() + "}"}));
  });
}

TEST(CaptureStore, ALearnedPlaceholderGivesWayToTheNameLearnedLater) {
  in_scene([](StoreScene& scene) {
    auto store = new_capture_store();
    for (int i = 0; i < 8; ++i)
      record_damage(*store, scene.sink, hit_by(7), scene.fake.clock.wall_ms());
    ASSERT_EQ(store->main_name, "player-7");
    remember_actor_name(*store, 7, "Alpha");
    record_damage(*store, scene.sink, hit_by(7, {"BACK"}), scene.fake.clock.wall_ms());
    EXPECT_EQ(store->main_name, "Alpha");
  });
}

TEST(CaptureStore, EveryHitGoesToTheSinkAndAShadowStoreOnlyCounts) {
  testing::RecordingSink sink;
  auto store = new_capture_store();
  record_damage(*store, sink, hit_by(7), 0);
  const auto shadow = std::make_shared<ShadowStats>();
  record_damage(*new_shadow_store(shadow), sink, hit_by(8), 0);
  EXPECT_EQ(sink.hits(), std::vector{hit_by(7)});
  EXPECT_EQ(shadow->totals.records.load(), 1u);
  EXPECT_EQ(shadow->totals.damage.load(), 1200u);
}

TEST(CaptureStore, TheAccessorsAnswerNothingUntilTheStoreIsPublished) {
  testing::FakePlatform fake;
  EXPECT_FALSE(running_capture_store());
  EXPECT_FALSE(capture_main_actor());
  EXPECT_FALSE(capture_main_actor_generation());
  EXPECT_FALSE(capture_sync_inferred_main(9, "", std::nullopt, 0, "row-name"));
  auto store = new_capture_store();
  {
    const PublishedCaptureStore published(store);
    EXPECT_EQ(running_capture_store(), store);
    EXPECT_EQ(capture_main_actor_generation(), 0u);
    EXPECT_FALSE(capture_main_actor()) << "no main actor yet";
    EXPECT_TRUE(capture_sync_inferred_main(9, "", std::nullopt, 0, "row-name"));
    EXPECT_EQ(capture_main_actor(), (MainActor{9, "player-9", false}));
    identify_main_actor(*store, 5, "Alpha");
    EXPECT_EQ(capture_main_actor(), (MainActor{5, "Alpha", true}));
    EXPECT_EQ(capture_main_actor_generation(), 1u);
    {
      const PublishedCaptureStore newer(new_capture_store());
      EXPECT_EQ(capture_main_actor_generation(), 0u) << "the newest publication runs";
    }
    EXPECT_EQ(capture_main_actor_generation(), 1u) << "and then the one before it again";
  }
  EXPECT_FALSE(running_capture_store()) << "withdrawn with its publication";
  EXPECT_FALSE(capture_main_actor());
}

// 33 36 messages, accepted (the name taken) or refused (with the reason of their line).
struct IdentityCase {
  const char* name;
  testing::Bytes payload;
  std::optional<std::string> name_taken; // none: refused
  std::string reason;                    // empty: refused without a line
};

std::vector<IdentityCase> identity_cases() {
  using testing::identity_message;
  const testing::Bytes good = identity_message({});
  const std::string long_name(37, 'a');
  return {
      {"a whole message", good, "Alpha", ""},
      {"without the job", identity_message({.job = std::nullopt}), "Alpha", ""},
      {"a name cut at its NUL", identity_message({.name = std::string_view("\xE5\x90\x8D\0xy", 6)}),
       "\xE5\x90\x8D", ""},
      {"flag bit 0x01 clear", identity_message({.flags = 0x02}), std::nullopt, ""},
      {"actor 0", identity_message({.actor = 0}), std::nullopt, "invalid_actor_id"},
      {"under three bytes", {0x33, 0x36}, std::nullopt, "invalid_actor_id"},
      {"an overlong actor",
       {0x33, 0x36, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 1, 2, 3, 4, 1},
       std::nullopt,
       "invalid_actor_id"},
      {"no name length", testing::Bytes(good.begin(), good.begin() + 8), std::nullopt, "too_short"},
      {"name length 37", identity_message({.name = long_name}), std::nullopt, "bad_name_len=37"},
      {"name length 0", identity_message({.name = ""}), std::nullopt, "bad_name_len=0"},
      {"the server id cut", testing::Bytes(good.begin(), good.end() - 2), std::nullopt,
       "too_short_name"},
      {"server id 999", identity_message({.server_id = 999}), std::nullopt, "bad_sid=999"},
      {"server id 10000", identity_message({.server_id = 10'000}), std::nullopt, "bad_sid=10000"},
      {"a name not UTF-8", identity_message({.name = "Al\xFF"}), std::nullopt, "bad_utf8_name"},
      {"a name of digits", identity_message({.name = "123"}), std::nullopt, "bad_nickname"},
  };
}

// 33 36: accepted messages identify the main actor; refused ones change nothing and say why.
TEST(IdentityMessage, IsAcceptedOrRefusedWithItsReason) {
  in_scene([](StoreScene& scene) {
    using Case = IdentityCase;
    const std::vector<Case> cases = identity_cases();
    IdentitySamples samples; // one capture's
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      auto store = new_capture_store();
      const std::size_t log_before = scene.log().size();
      EXPECT_EQ(parse_main_actor(*store, scene.sink, samples, "k:nickname", c.payload),
                c.name_taken.has_value());
      const std::string lines = scene.log().substr(log_before);
      if (c.name_taken) {
        EXPECT_EQ(store->main_actor_id, 7u);
        EXPECT_EQ(store->main_name, c.name_taken);
        EXPECT_TRUE(store->confirmed);
        continue;
      }
      EXPECT_FALSE(store->main_actor_id);
      EXPECT_EQ(store->generation, 0u);
      if (c.reason.empty())
        EXPECT_EQ(lines, "");
      else
        EXPECT_NE(lines.find(fmt::format("[k:nickname] main actor packet rejected reason={} "
                                         "payload_len={} hex=",
                                         c.reason, c.payload.size())),
                  std::string::npos)
            << lines;
    }
    const V identities = scene.sink.lines();
    ASSERT_EQ(identities.size(), 3u) << "one identity for each accepted message";
    EXPECT_EQ(identities[0], "main 7 Alpha job=Some(5) server=2002");
    EXPECT_EQ(identities[1], "main 7 Alpha job=None server=2002");
    const std::string log = scene.log();
    EXPECT_NE(log.find("[k:nickname] main actor actor=7 name=Alpha sid=2002 job=Some(5)\n"),
              std::string::npos);
    EXPECT_NE(log.find("main actor actor=7 name=Alpha sid=2002 job=None\n"), std::string::npos);
    EXPECT_NE(log.find("[HP8D] 3336 hex=33 36 07 01 02 03 04 01 05 41 6C 70 68 61 D2 07 05 n=1 "
                       "len=17 extra=?\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" n=3 len="), std::string::npos);
    EXPECT_EQ(log.find(" n=4 len="), std::string::npos) << "three samples a capture";
  });
}

// Outside debug mode the dispatch skips the parse of a message refused before its name (in
// debug mode every refusal is parsed for its line): whatever is accepted, or refused only at
// its server id or name, is still parsed, and reaches the store through the dispatch.
TEST(IdentityMessage, OutsideDebugModeOnlyMessagesRefusedBeforeTheirNameSkipTheParse) {
  in_scene([](StoreScene& scene) {
    const std::vector<IdentityCase> cases = identity_cases();
    for (const IdentityCase& c : cases)
      EXPECT_TRUE(may_name_main_actor(c.payload)) << c.name << ", in debug mode";
    base::DEBUG_MODE = false;
    for (const IdentityCase& c : cases) {
      SCOPED_TRACE(c.name);
      const bool refused_at_its_name = c.reason.starts_with("bad_sid") ||
                                       c.reason == "bad_utf8_name" || c.reason == "bad_nickname";
      EXPECT_EQ(may_name_main_actor(c.payload), c.name_taken || refused_at_its_name);
      auto store = new_capture_store();
      DecoderContext ctx =
          new_combat_context("k", store, std::make_shared<testing::RecordingSink>());
      dispatch_game_message(ctx, testing::framed(c.payload, 3), false);
      EXPECT_EQ(store->main_name, c.name_taken);
    }
    EXPECT_EQ(scene.log(), "");
  });
}

TEST(CharacterName, TheDisplayFormKeepsLettersDigitsAndIdeographs) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {" 张三 ", "张三"},
      {"Ab-1", "Ab1"},
      {"A", std::nullopt},
      {"가", "가"},
      {"名", "名"},
      {"123", std::nullopt},
      {std::string_view("名\0more", 8), "名"},
      {"", std::nullopt},
      {"  \t", std::nullopt},
      {"Ünïcødé²", "Ünïcødé²"},
      {"a\x7F\xC2\x85z", "az"},     // DEL and a C1 control
      {"\xEF\xBF\xBD名字", "名字"}, // U+FFFD
      {"A\xFF", std::nullopt},      // a byte that is not UTF-8 is dropped, leaving one letter
      {"𠀀", "𠀀"},                 // a CJK ideograph beyond the basic plane
      {"²³", std::nullopt},         // numbers, no letter
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(clean_character_name(text), expected) << text;
}

TEST(CharacterName, TheComparisonKeyFoldsWidthAndDropsTheInvisible) {
  const std::pair<std::string_view, std::string> cases[] = {
      {"Ａｂｃ　１２", "Abc12"},
      {"a·b", "ab"},
      {"Al\xE2\x80\x8Bpha\xC2\xAD", "Alpha"}, // zero-width space, soft hyphen
      {"\xEF\xBB\xBFKim\xE2\x81\xA0", "Kim"}, // BOM, word joiner
      {"MiXeD", "MiXeD"},
      {std::string_view("名\0x", 3), "名"},
      {"１２３", "123"},
      {"！？", ""},
      {"", ""},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(normalize_name_key(text), expected) << text;
}

} // namespace
} // namespace qnvx::capture
