#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/settings_files.h"
#include "capture/decode_diagnostics.h"
#include "capture/hex_text.h"
#include "capture/opcode_dispatch.h"
#include "capture/packet_corpus.h"
#include "capture/stream_dispatcher.h"
#include "corpus_scene.h"
#include "damage_messages.h"
#include "fake_platform.h"
#include "recording_sink.h"
#include "wait_until.h"

namespace qnvx::capture {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::CorpusScene;

std::string line_of(const CorpusEntry& entry) {
  std::string line;
  append_corpus_line(line, entry);
  return line;
}

std::uintmax_t size_of(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return ec ? 0 : size;
}

void in_scene(const std::function<void(CorpusScene&)>& scenario) {
  CorpusScene scene;
  scenario(scene);
}

TEST(PacketCorpus, TheLockedStreamsDamageMessagesBecomeLinesInTheDataFolder) {
  in_scene([](CorpusScene& scene) {
    auto store = new_capture_store();
    DecoderContext unlocked = new_combat_context(
        "corpus-a", store, std::make_shared<testing::RecordingSink>(), scene.diagnostics);
    DecoderContext locked = new_combat_context(
        "corpus-b", store, std::make_shared<testing::RecordingSink>(), scene.diagnostics);
    locked.locked = true;
    dispatch_game_message(unlocked, testing::framed(testing::hit_message({{}}), 3), false);
    send_to_corpus(*scene.diagnostics, Bytes{0x04});
    const Bytes hit = testing::hit_message({{}});
    dispatch_game_message(locked, testing::framed(hit, 3), false);
    scene.fake.clock.advance(std::chrono::milliseconds(5));
    dispatch_game_message(locked, testing::framed({0x05, 0x38, 0x01}, 3), false);

    const fs::path file = base::config_dir() / "qnvx-corpus.jsonl";
    const std::string expected =
        fmt::format("{{\"ts\":1700000000000,\"op\":\"0438\",\"hex\":\"{}\"}}\n"
                    "{{\"ts\":1700000000005,\"op\":\"0538\",\"hex\":\"05 38 01\"}}\n",
                    hex_spaced(hit));
    EXPECT_TRUE(testing::wait_until([&] { return size_of(file) >= expected.size(); }));
    EXPECT_EQ(testing::read_file(file), expected);
  });
}

TEST(PacketCorpus, TheSwitchOffQueuesNothing) {
  in_scene([](CorpusScene& scene) {
    scene.fake.env.set("QNVX_CORPUS", "true");
    send_to_corpus(*scene.diagnostics, testing::hit_message({{}}));
    EXPECT_FALSE(corpus_enabled(*scene.diagnostics));
    EXPECT_FALSE(fs::exists(base::config_dir()));
  });
}

// A burst right after the lock must find the writer running with its file open: the dispatch
// thread starts it, before any message, and only while the switch is on.
TEST(PacketCorpus, TheDispatchThreadStartsTheWriterBeforeTheFirstMessage) {
  for (const bool on : {true, false}) {
    in_scene([on](CorpusScene& scene) {
      if (!on) scene.fake.env.set("QNVX_CORPUS", "0");
      {
        StreamDispatcher dispatcher(std::make_shared<PacketQueue>(std::nullopt),
                                    new_capture_store(),
                                    std::make_shared<testing::RecordingSink>());
        start_dispatch_thread(dispatcher);
        stop_dispatch_thread(dispatcher);
      } // its diagnostics go, and with them the writer, joined once it has opened the file
      EXPECT_EQ(fs::exists(corpus_file_path()), on);
    });
  }
}

// The running total starts at the file's length; a batch ends once it passes 262,143 bytes;
// only a batch that takes the total past 67,108,864 (not one that reaches it) moves the file
// to its rotated name, replacing the older copy, and a new file is begun.
TEST(PacketCorpus, TheWriterRotatesAfterTheFirstBatchThatPassesTheLimit) {
  testing::TempDir dir;
  const fs::path file = dir / "data" / "qnvx-corpus.jsonl";
  const fs::path rotated = dir / "data" / "qnvx-corpus.jsonl.1";
  const CorpusEntry big{100, Bytes(90'000, 0x04)};
  const CorpusEntry small{200, {0x05, 0x38}};
  const CorpusEntry after{300, {0x04, 0x38, 0x07}};
  const std::uint64_t start = kCorpusRotateAbove - line_of(big).size();
  ASSERT_GT(line_of(big).size(), kCorpusBatchAbove);
  fs::create_directories(file.parent_path());
  { std::ofstream(rotated) << "older copy"; }
  { std::ofstream(file, std::ios::binary) << "first line\n"; }
  fs::resize_file(file, start); // sparse: no 64 MiB are written

  CorpusQueue queue(std::nullopt);
  for (const CorpusEntry& e : {big, small, small})
    ASSERT_TRUE(queue.try_send(e));
  std::thread writer([&] { run_corpus_writer(queue, file); });
  const std::uint64_t rotated_size = kCorpusRotateAbove + 2 * line_of(small).size();
  // The file is moved first and begun anew after: the writer is seen between the two.
  EXPECT_TRUE(
      testing::wait_until([&] { return size_of(rotated) == rotated_size && fs::exists(file); }));
  EXPECT_EQ(size_of(file), 0u) << "both small entries went in the batch that passed";
  ASSERT_TRUE(queue.try_send(after));
  queue.close();
  writer.join();

  EXPECT_EQ(testing::read_file(file), line_of(after));
  std::ifstream in(rotated, std::ios::binary);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "first line");
  in.seekg(static_cast<std::streamoff>(start));
  std::string rest{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(rest, line_of(big) + line_of(small) + line_of(small));
}

} // namespace
} // namespace qnvx::capture
