#include "history/history_store.h"

#include <utility>

#include "base/seams.h"
#include "platform/files.h"

namespace qnvx::history {

void set_history_dir(HistoryStore& store, const std::filesystem::path& folder) {
  (void)platform::create_private_dirs(folder);
  std::lock_guard lock(store.folder_mutex);
  store.folder = folder;
}

void load_history(HistoryStore&) {
  base::note_seam("load_history");
}

std::vector<HistoryRecord> list_history(HistoryStore& store) {
  std::lock_guard lock(store.records_mutex);
  return {store.records.begin(), store.records.end()};
}

void add_history_records(HistoryStore& store, std::vector<HistoryRecord> records) {
  std::lock_guard lock(store.records_mutex);
  for (HistoryRecord& record : records)
    store.records.push_back(std::move(record));
  while (store.records.size() > kHistoryLimit)
    store.records.pop_front();
}

void push_history_record(HistoryStore& store, HistoryRecord record) {
  std::vector<HistoryRecord> one;
  one.push_back(std::move(record));
  add_history_records(store, std::move(one));
}

} // namespace qnvx::history
