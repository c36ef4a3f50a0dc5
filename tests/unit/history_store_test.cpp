#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "history/history_store.h"

namespace qnvx::history {
namespace {

HistoryRecord numbered(int n) {
  HistoryRecord record;
  record.id = std::to_string(n);
  return record;
}

std::vector<std::string> ids(HistoryStore& store) {
  std::vector<std::string> out;
  for (const HistoryRecord& record : list_history(store))
    out.push_back(record.id);
  return out;
}

TEST(HistoryStore, KeepsTheNewestRecordsInTheirOrderUpToTheLimit) {
  HistoryStore store;
  std::vector<HistoryRecord> first;
  for (int n = 0; n < 499; ++n)
    first.push_back(numbered(n));
  add_history_records(store, std::move(first));
  push_history_record(store, numbered(499));
  ASSERT_EQ(list_history(store).size(), kHistoryLimit) << "nothing dropped at the limit";
  EXPECT_EQ(ids(store).front(), "0");

  add_history_records(store, {numbered(500), numbered(501), numbered(502)});
  const std::vector<std::string> kept = ids(store);
  ASSERT_EQ(kept.size(), kHistoryLimit);
  EXPECT_EQ(kept.front(), "3") << "the oldest three went";
  EXPECT_EQ(kept[kHistoryLimit - 4], "499");
  EXPECT_EQ((std::vector(kept.end() - 3, kept.end())),
            (std::vector<std::string>{"500", "501", "502"}));

  push_history_record(store, numbered(503));
  EXPECT_EQ(ids(store).front(), "4");
  EXPECT_EQ(ids(store).back(), "503");
}

} // namespace
} // namespace qnvx::history
