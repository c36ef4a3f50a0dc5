#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "meter/bounded_map.h"

namespace qnvx::meter {
namespace {

using Map = BoundedMap<std::uint32_t, std::uint64_t>;
using Pairs = std::vector<std::pair<std::uint32_t, std::uint64_t>>;

template <class K, class V> std::vector<std::pair<K, V>> pairs(const BoundedMap<K, V>& map) {
  return {map.begin(), map.end()};
}

struct Op {
  enum Kind { insert, add, erase } kind;
  std::uint32_t key;
  std::uint64_t value = 0;
};

TEST(BoundedMap, KeepsInsertionOrderAndDropsTheOldestBeyondItsLimit) {
  struct Case {
    const char* name;
    std::size_t limit;
    std::vector<Op> ops;
    Pairs expected; // oldest first
  };
  const Case cases[] = {
      {"the oldest goes", 2, {{Op::insert, 1}, {Op::insert, 2}, {Op::insert, 3}}, {{2, 0}, {3, 0}}},
      {"a re-inserted key becomes the newest",
       2,
       {{Op::insert, 1}, {Op::insert, 2}, {Op::insert, 1}, {Op::insert, 3}},
       {{1, 0}, {3, 0}}},
      {"re-inserting replaces the value", 2, {{Op::insert, 1, 10}, {Op::insert, 1, 20}}, {{1, 20}}},
      {"adding in place keeps the key's place",
       2,
       {{Op::insert, 1, 10}, {Op::insert, 2, 20}, {Op::add, 1, 5}, {Op::insert, 3, 30}},
       {{2, 20}, {3, 30}}},
      {"adding to an absent key inserts it as the newest",
       2,
       {{Op::insert, 1, 10}, {Op::insert, 2, 20}, {Op::add, 3, 7}, {Op::add, 3, 1}},
       {{2, 20}, {3, 8}}},
      {"eviction runs on past the limit",
       3,
       {{Op::insert, 1}, {Op::insert, 2}, {Op::insert, 3}, {Op::insert, 4}, {Op::insert, 5}},
       {{3, 0}, {4, 0}, {5, 0}}},
      {"an erased key leaves the order too",
       3,
       {{Op::insert, 1},
        {Op::insert, 2},
        {Op::insert, 3},
        {Op::erase, 1},
        {Op::erase, 9},
        {Op::insert, 4},
        {Op::insert, 1}},
       {{3, 0}, {4, 0}, {1, 0}}},
      {"a limit of 0 keeps the newest key", 0, {{Op::insert, 1}, {Op::insert, 2}}, {{2, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Map map(c.limit);
    for (const Op& op : c.ops) {
      switch (op.kind) {
      case Op::insert:
        map.insert(op.key, op.value);
        break;
      case Op::add:
        map.entry(op.key) += op.value;
        break;
      case Op::erase:
        map.erase(op.key);
        break;
      }
    }
    EXPECT_EQ(pairs(map), c.expected);
    EXPECT_EQ(map.size(), c.expected.size());
    for (const auto& [key, value] : c.expected) {
      ASSERT_TRUE(map.contains(key));
      EXPECT_EQ(*map.find(key), value);
    }
  }
}

// Long runs of inserts, additions in place and erasures, drawn from a key space a few times
// the limit, against a plain list of the pairs in order: the table grows, keys collide and
// wrap around its end, erasures move others up, the oldest go at the limit; every key's
// lookup, present or not, and the order agree after each step, in the map and in a copy.
TEST(BoundedMap, LongRunsAgreeWithAPlainListOfThePairs) {
  struct Case {
    std::size_t limit;
    std::uint32_t keys; // drawn from 0 .. keys - 1, spread over 32 bits
  };
  for (const Case c : {Case{1, 4}, Case{7, 20}, Case{64, 300}, Case{1000, 2500}}) {
    SCOPED_TRACE(c.limit);
    std::mt19937 random(static_cast<std::uint32_t>(c.limit));
    const auto key_of = [](std::uint32_t n) { return n * 0x01000193u; };
    Map map(c.limit);
    Pairs plain; // oldest first
    const auto in_plain = [&](std::uint32_t key) {
      return std::ranges::find(plain, key, &std::pair<std::uint32_t, std::uint64_t>::first);
    };
    for (int step = 0; step < 6000; ++step) {
      const std::uint32_t key = key_of(static_cast<std::uint32_t>(random() % c.keys));
      const std::uint64_t value = random() % 100;
      const auto found = in_plain(key);
      switch (random() % 3) {
      case 0:
        map.insert(key, value);
        if (found != plain.end()) plain.erase(found);
        plain.emplace_back(key, value);
        break;
      case 1:
        map.entry(key) += value;
        if (found != plain.end())
          found->second += value;
        else
          plain.emplace_back(key, value);
        break;
      default:
        EXPECT_EQ(map.erase(key), found != plain.end());
        if (found != plain.end()) plain.erase(found);
        break;
      }
      if (plain.size() > c.limit) plain.erase(plain.begin());
      ASSERT_EQ(pairs(map), plain) << "step " << step;
    }
    const Map copy = map;
    for (std::uint32_t n = 0; n < c.keys; ++n) {
      const std::uint32_t key = key_of(n);
      const auto found = in_plain(key);
      for (const Map* m : std::initializer_list<const Map*>{&map, &copy}) {
        ASSERT_EQ(m->contains(key), found != plain.end()) << key;
        if (found != plain.end()) {
          EXPECT_EQ(*m->find(key), found->second) << key;
        }
      }
    }
    EXPECT_EQ(pairs(copy), plain);
  }
}

TEST(BoundedMap, ACopyKeepsTheOrderAndChangesApartFromTheOriginal) {
  BoundedMap<std::string, int> names(3);
  names.insert("a", 1);
  names.insert("b", 2);
  names.insert("c", 3);
  BoundedMap<std::string, int> copy = names;
  copy.insert("a", 10); // moves to the newest end of the copy only
  copy.insert("d", 4);
  EXPECT_EQ(pairs(copy), (std::vector<std::pair<std::string, int>>{{"c", 3}, {"a", 10}, {"d", 4}}));
  EXPECT_EQ(pairs(names), (std::vector<std::pair<std::string, int>>{{"a", 1}, {"b", 2}, {"c", 3}}));
  names = copy;
  names.erase("c");
  EXPECT_EQ(pairs(names), (std::vector<std::pair<std::string, int>>{{"a", 10}, {"d", 4}}));
  EXPECT_EQ(copy.size(), 3u);
  BoundedMap<std::string, int> moved = std::move(copy);
  moved.insert("c", 5);
  EXPECT_EQ(pairs(moved),
            (std::vector<std::pair<std::string, int>>{{"a", 10}, {"d", 4}, {"c", 5}}));
}

} // namespace
} // namespace qnvx::meter
