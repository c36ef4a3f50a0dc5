#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "meter/aether.h"
#include "meter/main_actor.h"
#include "store_test.h"

namespace qnvx::meter {
namespace {

using namespace std::chrono_literals;
using testing::has_line;

class AetherTest : public testing::StoreTest {
protected:
  std::optional<AetherRecord> record_of(const std::string& name) {
    return store.with_state([&](const CombatState& s) -> std::optional<AetherRecord> {
      const AetherRecord* record = s.aether_by_name.find(name);
      return record ? std::optional(*record) : std::nullopt;
    });
  }
  bool pending() {
    return store.with_state([](const CombatState& s) { return s.pending_aether.has_value(); });
  }
};

TEST_F(AetherTest, AnObservationIsBoundAtTheNextIdentificationWithinTwelveSeconds) {
  struct Case {
    std::chrono::milliseconds wait;
    bool bound;
  };
  for (const Case c : {Case{11'999ms, true}, Case{12'000ms, true}, Case{12'001ms, false}}) {
    SCOPED_TRACE(c.wait.count());
    store.with_state([](CombatState& s) { s.aether_by_name.insert("Bee", {5, 100, 200}); });
    stash_aether_packet(store, true, 500, true, 1000);
    fake.clock.advance(c.wait);
    lines();
    set_main_actor(store, 7, "Bee");
    EXPECT_FALSE(pending());
    const auto logged = lines();
    if (c.bound) {
      EXPECT_EQ(record_of("Bee"), (AetherRecord{fake.clock.wall_ms(), 500, 1000}));
      EXPECT_TRUE(has_line(logged, fmt::format("[METER-AETHER] bind pkt(base=Some(500) "
                                               "bonus=Some(1000)) -> character=Bee age={}ms "
                                               "merged(base=500 bonus=1000) (identify)",
                                               c.wait.count())));
    } else {
      EXPECT_EQ(record_of("Bee"), (AetherRecord{5, 100, 200}));
      EXPECT_TRUE(has_line(logged, "[METER-AETHER] pending too old age=12001ms (>12000ms) -> "
                                   "discarded on identify Bee"));
    }
  }
}

TEST_F(AetherTest, ALaterOneValueObservationReplacesTheBonusAndTheBaseStays) {
  set_main_actor(store, 7, "Bee");
  stash_aether_packet(store, true, 500, true, 1000);
  stash_aether_packet(store, false, 0, true, 1200);
  EXPECT_TRUE(has_line(lines(),
                       R"~([METER-AETHER] pkt(base=None bonus=Some(1200)) -> PENDING )~"
                       R"~(merged(base=Some(500) bonus=Some(1200)) (cur_owner=Some("Bee"), )~"
                       R"~(will bind on next identify))~"));
  // As the decoder sends it a one-value message carries base 0.
  stash_aether_packet(store, true, 0, true, 1200);
  set_main_actor(store, 8, "Ant");
  EXPECT_EQ(record_of("Ant"), (AetherRecord{fake.clock.wall_ms(), 0, 1200}));
}

TEST_F(AetherTest, AStaleObservationFallsBackToTheOwnerOnlyWhenOneIsKnown) {
  stash_aether_packet(store, true, 500, false, 0);
  fake.clock.advance(20s);
  EXPECT_EQ(aether_view(store), std::nullopt); // nobody to give it to
  EXPECT_TRUE(pending());

  store.with_state([](CombatState& s) {
    s.aether_owner = "Bee";
    s.aether_by_name.insert("Bee", {5, 100, 200});
  });
  stash_aether_packet(store, true, 600, false, 0);
  fake.clock.advance(12s);
  EXPECT_EQ(aether_view(store), (AetherObservation{"Bee", 100, 200, 5})); // not stale yet
  fake.clock.advance(8s);
  lines();
  EXPECT_EQ(aether_view(store), (AetherObservation{"Bee", 600, 200, fake.clock.wall_ms()}));
  EXPECT_FALSE(pending());
  EXPECT_TRUE(has_line(lines(), "[METER-AETHER] stale pending(base=Some(600) bonus=None) fell "
                                "back to owner=Bee merged(base=600 bonus=200)"));
}

TEST_F(AetherTest, TheSixtyFifthNameDropsTheNameWrittenLongestAgo) {
  const auto observe = [&](const std::string& name) {
    stash_aether_packet(store, true, 1, true, 2);
    set_main_actor(store, 7, name);
  };
  for (int i = 0; i < 64; ++i)
    observe("P" + std::to_string(i));
  observe("P0"); // written again, so P1 is the oldest now
  observe("P64");
  const auto records = list_aether_records(store);
  ASSERT_EQ(records.size(), 64u);
  EXPECT_EQ(records.front().name, "P2");
  EXPECT_EQ(records[records.size() - 2].name, "P0");
  EXPECT_EQ(records.back().name, "P64");
}

} // namespace
} // namespace qnvx::meter
