#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/seams.h"
#include "meter/combat_state.h"
#include "meter/side_message_handlers.h"
#include "meter_world.h"
#include "sense/sense_watch.h"
#include "store_test.h"

namespace qnvx::meter {
namespace {

constexpr std::uint32_t kMain = 100;
constexpr std::uint32_t kTarget = 900;
constexpr std::uint32_t kBoss = 901;
constexpr std::uint32_t kOther = 5;
constexpr std::uint32_t kTemplateBuff = 111'000'001; // family 1110, in the buff templates
constexpr std::uint32_t kUntemplated = 187'300'001;  // family 1873, eight digits 18730000

std::size_t seams_named(std::string_view name) {
  const auto seams = base::noted_seams();
  return static_cast<std::size_t>(std::ranges::count(seams, name));
}

class CombatEventHandlersTest : public ::testing::Test {
protected:
  testing::FakePlatform fake;
  std::filesystem::path log = testing::log_beside_executable(fake);
  testing::EventSink& sink = testing::drained_event_sink();
  testing::PublishedEngine published;
  MeterStore& store = published.store;

  void SetUp() override {
    store.with_state([](CombatState& s) {
      s.main_actor_id = kMain;
      s.main_actor_name = "Me";
      s.last_target_by_main = kTarget;
      s.possible_boss_targets.insert(kBoss);
      s.named_players.insert(kMain, "Me");
    });
  }
  void TearDown() override {
    sense::set_sense_settings_source(nullptr);
    MAIN_DEAD_LATCH = false;
    base::DEBUG_MODE = false;
  }
  void watch(base::SenseCfg cfg) {
    sense::set_sense_settings_source([cfg] { return cfg; });
  }
  // The events since the last look with this name, as their payloads.
  std::vector<nlohmann::json> events(std::string_view name) {
    std::vector<nlohmann::json> out;
    for (const auto& event : sink.take())
      if (event.name == name) out.push_back(nlohmann::json::parse(event.payload));
    return out;
  }
  std::size_t buffs_sent() { return events("meter-buff").size(); }
};

base::SenseWatchEntry watched(std::uint32_t code, std::vector<std::uint32_t> exact = {}) {
  base::SenseWatchEntry entry;
  entry.id = 1;
  entry.code = code;
  entry.exact = std::move(exact);
  return entry;
}

TEST_F(CombatEventHandlersTest, TheBuffFilterSendsWhatConcernsThePages) {
  struct Case {
    const char* name;
    std::uint32_t target, actor, code;
    std::vector<base::SenseWatchEntry> watch;
    std::vector<std::uint32_t> excludes;
    bool sent;
  };
  const Case cases[] = {
      {"a boss's buff on itself", kBoss, kBoss, kUntemplated, {}, {}, false},
      {"the user's debuff on the target", kTarget, kMain, kUntemplated, {}, {}, true},
      {"another's buff on the boss", kBoss, kOther, kUntemplated, {}, {}, true},
      {"a buff of the target on itself", kTarget, kTarget, kUntemplated, {}, {}, false},
      {"an own buff of the templates", kMain, kOther, kTemplateBuff, {}, {}, true},
      {"an own buff neither templated nor watched", kMain, kMain, kUntemplated, {}, {}, false},
      {"an own buff of a watched family",
       kMain,
       kMain,
       kUntemplated,
       {watched(187'300'005)},
       {},
       true},
      {"the same code excluded",
       kMain,
       kMain,
       kUntemplated,
       {watched(187'300'005)},
       {18'730'000},
       false},
      {"listed among the family's codes",
       kMain,
       kMain,
       kUntemplated,
       {watched(187'300'005, {18'730'000})},
       {},
       true},
      {"not listed among them",
       kMain,
       kMain,
       kUntemplated,
       {watched(187'300'005, {18'730'001})},
       {},
       false},
      {"someone else's buff elsewhere", 77, kOther, kTemplateBuff, {}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::SenseCfg cfg;
    cfg.watchBuffs = c.watch;
    cfg.watchExcludes = c.excludes;
    watch(cfg);
    store.with_state([](CombatState& s) { s.buff_intervals.clear(); });
    ASSERT_TRUE(on_buff_update(c.target, c.actor, c.code, 8'000, true, std::nullopt));
    EXPECT_EQ(buffs_sent(), c.sent ? 1u : 0u);
  }
  const auto sent = [&] {
    on_buff_update(kTarget, kMain, kUntemplated, 8'000, true, std::nullopt);
    return events("meter-buff");
  }();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["skillCode"], kUntemplated);
  EXPECT_EQ(sent[0]["stack"], 1);
  EXPECT_EQ(sent[0]["permanent"], false);
}

TEST_F(CombatEventHandlersTest, WithoutAMainActorNoOwnBuffIsSentAndTheWarningComesOnce) {
  store.with_state([](CombatState& s) { s.main_actor_id.reset(); });
  NO_MAIN_WARNED = false; // an earlier test may have met it
  base::DEBUG_MODE = false;
  on_buff_update(kMain, kMain, kTemplateBuff, 8'000, true, std::nullopt);
  on_buff_update(kMain, kMain, kTemplateBuff, 8'000, true, std::nullopt);
  EXPECT_EQ(buffs_sent(), 0u);
  // Written in every mode, once.
  EXPECT_EQ(testing::count_occurrences(testing::read_file(log),
                                       "[BUFF-EMIT] 主角未识别（main_id=None）→ 自己身上的 buff "
                                       "一律不广播。"),
            1u);
}

TEST_F(CombatEventHandlersTest, TheMainActorsDeathClearsTheEffectsOnceUntilHeIsSeenAlive) {
  on_entity_death(kMain);
  on_entity_death(kMain);
  const auto cleared = events("fx-clear");
  ASSERT_EQ(cleared.size(), 1u);
  EXPECT_EQ(cleared[0], (nlohmann::json{{"reason", "death"}, {"entity", kMain}}));
  on_entity_alive(kMain);
  on_entity_death(kMain);
  EXPECT_EQ(events("fx-clear").size(), 1u);
}

TEST_F(CombatEventHandlersTest, KillsOfTheMainActorMakeStreaksWithVoicesAndAnArchive) {
  const std::size_t voices = seams_named("play_streak_voice");
  std::vector<std::string> tiers;
  for (std::uint32_t n = 1; n <= 7; ++n) {
    const std::uint32_t victim = 1'000 + n;
    store.with_state([&](CombatState& s) {
      s.named_players.insert(victim, "Victim" + std::to_string(n));
      s.last_attacker.insert(victim, kMain);
    });
    on_entity_death(victim);
    for (const auto& payload : events("meter-killstreak"))
      tiers.push_back(fmt::format("{} {} {}", payload["streak"].get<int>(),
                                  payload["tier"].get<std::string>(), payload["feed"].size()));
  }
  EXPECT_EQ(tiers, (std::vector<std::string>{"1 single 1", "2 double 2", "3 triple 3", "4 quadra 4",
                                             "5 penta 5", "6 rampage 6", "7 rampage 7"}));
  EXPECT_EQ(seams_named("play_streak_voice") - voices, 6u) << "a voice from the second kill on";

  const std::size_t archived = seams_named("archive_streak");
  store.with_state([](CombatState& s) { s.last_attacker.insert(kMain, 2'000); });
  on_entity_death(kMain);
  const auto deaths = events("meter-pvp-death");
  ASSERT_EQ(deaths.size(), 1u);
  EXPECT_EQ(deaths[0], (nlohmann::json{{"victim", kMain}, {"killer", nullptr}}));
  EXPECT_EQ(seams_named("archive_streak") - archived, 1u);
  EXPECT_EQ(store.with_state([](const CombatState& s) { return s.streak_count; }), 0u);

  // A streak of one ends silently.
  on_entity_alive(kMain);
  store.with_state([](CombatState& s) {
    s.named_players.insert(1'100, "Last");
    s.last_attacker.insert(1'100, kMain);
  });
  on_entity_death(1'100);
  on_entity_death(kMain);
  (void)sink.take();
  EXPECT_EQ(seams_named("archive_streak") - archived, 1u);
}

TEST_F(CombatEventHandlersTest, RemovalsDeathsAndTheRageOutEndPermanentBuffs) {
  constexpr std::uint32_t kRage = 191'313'501;
  ASSERT_TRUE(on_permanent_buff(kMain, kMain, kRage));
  (void)sink.take();
  on_buffs_removed(kMain); // a young resource-driven buff survives the batch removal
  EXPECT_EQ(buffs_sent(), 0u);
  on_rage_update(kMain, 40, std::nullopt);
  on_rage_update(kMain, 0, std::nullopt);
  on_rage_update(kMain, 0, std::nullopt);
  const auto ended = events("meter-buff");
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0]["active"], false);
  EXPECT_EQ(ended[0]["permanent"], true);

  ASSERT_TRUE(on_permanent_buff(kOther, kOther, kRage));
  (void)sink.take();
  on_entity_death(kOther);
  EXPECT_EQ(buffs_sent(), 1u);
}

TEST(CombatEventHandlers, WithoutTheEngineNothingHappens) {
  testing::FakePlatform fake;
  const ScopedMeterEngine none(nullptr);
  EXPECT_EQ(on_buff_update(1, 2, 3, 1'000, true, std::nullopt), std::nullopt);
  EXPECT_EQ(on_permanent_buff(1, 2, 3), std::nullopt);
  on_buffs_removed(1);
  on_rage_update(1, 0, std::nullopt);
  on_entity_death(1);
  on_entity_alive(1);
}

} // namespace
} // namespace qnvx::meter
