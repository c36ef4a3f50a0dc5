#include <gtest/gtest.h>

#include "capture/region.h"
#include "fake_platform.h"
#include "fresh_region.h"

namespace qnvx::capture {
namespace {

using R = GameRegion;

TEST(Region, OverridesAreTrimmedAndCaseBlind) {
  EXPECT_EQ(parse_region_override(" KR "), R::Kr);
  EXPECT_EQ(parse_region_override("tw"), R::Tw);
  EXPECT_EQ(parse_region_override("Global\t"), R::Global);
  for (auto bad : {"korea", "", " ", "ww", "k r"})
    EXPECT_FALSE(parse_region_override(bad)) << bad;
}

TEST(Region, TheClientsCommandLineNamesItsRegion) {
  struct Case {
    const char* line;
    CommandLineRegion result;
  };
  const Case cases[] = {
      {R"(C:\Games\Aion2\Aion2.exe -lang=zh --gameid=A2_TW)", {R::Tw}},
      {R"(C:\Games\Aion2\Aion2.exe gameid A2_KR)", {R::Kr}},
      {R"(C:\Games\Aion2\Aion2.exe --gameid=a2_ww)", {R::Global}},
      {R"(Aion2.exe /Game_Id "A2_KR")", {R::Kr}},
      {R"(Aion2.exe A2_KR_LIVE)", {R::Kr}},
      {R"(Aion2.exe --server=A2_TW)", {}},
      {R"(Aion2.exe --gameid=A2_KR --server=A2_TW)", {std::nullopt, true}},
      {R"(Aion2.exe --gameid=A2_KR --gameid=A2_WW)", {std::nullopt, true}},
      {R"(C:\Program Files\Aion 2\Aion2.exe --gameid=A2_TW)", {R::Tw}},
      {R"(A2_TW_LIVE C:\Games\Aion2.exe)", {}}, // before the executable: not an argument
      {R"(--gameid=A2_KR)", {R::Kr}},
      {R"(Aion2.exe --gameid=A2)", {}},
      {"", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(region_from_command_line(c.line), c.result) << c.line;
  EXPECT_EQ(region_from_command_line(std::string(65'537, 'a')), CommandLineRegion{});
  EXPECT_TRUE(is_gameid_key("--GameId"));
  EXPECT_TRUE(is_gameid_key("\"/game_id'"));
  EXPECT_FALSE(is_gameid_key("--game"));
}

TEST(Region, ClientsMustAgree) {
  std::string miss;
  const std::vector<std::string> agree{"bash", "Aion2.exe --gameid=A2_TW", "aion2.exe A2_TW_X"};
  EXPECT_EQ(region_of_clients(agree, miss), R::Tw);
  const std::vector<std::string> differ{"Aion2.exe --gameid=A2_TW", "Aion2.exe --gameid=A2_KR"};
  EXPECT_FALSE(region_of_clients(differ, miss));
  EXPECT_EQ(miss, "扫到 2 个 aion2 进程，没有可用的 A2_KR/A2_TW/A2_WW 证据（或互相冲突）");
  const std::vector<std::string> none{"bash", "sleep 30"};
  EXPECT_FALSE(region_of_clients(none, miss));
  EXPECT_EQ(miss, "扫到 0 个 aion2 进程，没有可用的 A2_KR/A2_TW/A2_WW 证据（或互相冲突）");
}

// A region decided afresh, with debug lines beside the fake executable.
class RegionDecisionTest : public ::testing::Test {
protected:
  testing::FakePlatform fake;
  testing::FreshRegion undecided;
  void SetUp() override { std::filesystem::create_directories(fake.paths.exe.parent_path()); }
  std::string log() const { return testing::read_file(fake.paths.exe.parent_path() / "debug.log"); }
};

TEST_F(RegionDecisionTest, IsDecidedOnceAndReportedOnce) {
  decide_region(std::string("korea")); // invalid: logged, then the probe
  decide_region(std::string(" KR "));  // decides
  decide_region(std::string("tw"));    // changes nothing, logs nothing
  decide_region_from_server_id(2002);
  EXPECT_EQ(game_region(), R::Kr);
  ASSERT_TRUE(region_decision());
  EXPECT_EQ(region_decision()->source, "config");
  const std::string log = this->log();
  EXPECT_NE(log.find("[REGION] 配置 region_override=korea 非法（只认 kr/tw/global），忽略"),
            std::string::npos)
      << log;
  EXPECT_EQ(testing::count_occurrences(log, "[REGION] detected=Kr source=config\n"), 1u) << log;
  EXPECT_EQ(log.find("region_override=tw"), std::string::npos);
  EXPECT_EQ(log.find("upgraded"), std::string::npos);
}

TEST_F(RegionDecisionTest, TheKoreanServerIdDecidesWhenNothingElseDid) {
  decide_region_from_server_id(1001); // not the Korean id: nothing
  EXPECT_FALSE(game_region());
  decide_region_from_server_id(2002);
  EXPECT_EQ(game_region(), R::Kr);
  ASSERT_TRUE(region_decision());
  EXPECT_TRUE(region_decision()->upgraded);
  EXPECT_NE(log().find("[REGION] upgraded=Kr source=sid\n"), std::string::npos) << log();
}

// The settings decide here, so no process probe runs: its finding depends on the machine.
TEST_F(RegionDecisionTest, AResetForgetsTheDecisionAndItsLine) {
  decide_region(std::string("tw"));
  decide_region(std::nullopt); // decided already: no second line
  reset_region_decision();
  EXPECT_FALSE(game_region());
  EXPECT_FALSE(region_decision());
  decide_region(std::string("tw"));
  decide_region_from_server_id(2002); // decided already: no upgrade
  EXPECT_EQ(game_region(), R::Tw);
  reset_region_decision();
  decide_region_from_server_id(2002);
  EXPECT_EQ(game_region(), R::Kr);
  const std::string log = this->log();
  EXPECT_EQ(testing::count_occurrences(log, "[REGION] detected=Tw source=config\n"), 2u) << log;
  EXPECT_EQ(testing::count_occurrences(log, "[REGION] upgraded=Kr source=sid\n"), 1u) << log;
}

} // namespace
} // namespace qnvx::capture
