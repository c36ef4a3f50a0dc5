#include <algorithm>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/config_dir.h"
#include "capture/decode_diagnostics.h"
#include "capture/packet_corpus.h"
#include "child_process.h"
#include "corpus_scene.h"
#include "damage_messages.h"
#include "fake_platform.h"
#include "wait_until.h"

namespace qnvx::capture {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::CorpusScene;

// The writer stays blocked in opening the file while it is a FIFO nobody reads: the channel
// fills, and only the reader's opening lets the writer go on. A child, so that a writer left
// blocked by a failure cannot hold up the test process.
TEST(PacketCorpus, WithTheWriterBlockedThe4097thMessageIsDropped) {
  testing::expect_in_scene<CorpusScene>([](CorpusScene& scene) {
    fs::create_directories(base::config_dir());
    ASSERT_EQ(::mkfifo(corpus_file_path().c_str(), 0600), 0);
    auto message = [](std::uint32_t n) {
      return testing::concat({Bytes{0x04, 0x38}, testing::u32_bytes(n)});
    };
    for (std::uint32_t n = 0; n <= kCorpusQueueCapacity; ++n)
      send_to_corpus(*scene.diagnostics,
                     message(n)); // returns at once also when the channel is full

    const int fifo = ::open(corpus_file_path().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fifo, 0);
    std::string text;
    auto lines_read = [&](std::size_t lines) {
      return testing::wait_until([&] {
        char buf[65536];
        for (ssize_t n; (n = ::read(fifo, buf, sizeof buf)) > 0;)
          text.append(buf, static_cast<std::size_t>(n));
        return static_cast<std::size_t>(std::ranges::count(text, '\n')) >= lines;
      });
    };
    EXPECT_TRUE(lines_read(kCorpusQueueCapacity));
    send_to_corpus(*scene.diagnostics,
                   message(0xFFFFFFFF)); // the writer drains again: this one is taken
    EXPECT_TRUE(lines_read(kCorpusQueueCapacity + 1));
    ::close(fifo);

    EXPECT_EQ(std::ranges::count(text, '\n'), kCorpusQueueCapacity + 1);
    EXPECT_EQ(testing::count_occurrences(text, "\"hex\":\"04 38 FF 0F 00 00\""), 1u);
    EXPECT_EQ(testing::count_occurrences(text, "\"hex\":\"04 38 00 10 00 00\""), 0u)
        << "message 4,096, the 4,097th sent, was dropped";
    EXPECT_TRUE(text.ends_with("\"hex\":\"04 38 FF FF FF FF\"}\n"));
  });
}

} // namespace
} // namespace qnvx::capture
