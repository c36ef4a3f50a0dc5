// packet_corpus.h - the packet corpus: every damage message of the locked stream, recorded
// for offline study in "qnvx-corpus.jsonl" in the data folder while corpus_enabled is on.
//
// send_to_corpus runs on the dispatch thread and never waits: it copies the message with the
// current Unix time into a channel of 4,096 entries and drops it when the channel is full;
// past half full it yields its core after each send, so a writer woken onto the same core
// runs before the channel overflows.
// The channel and the writer thread "qnvx-corpus" belong to the capture's diagnostics
// (decode_diagnostics.h): the dispatch thread starts them when it starts (prepare_corpus), and
// else the first send does; when the thread cannot start, its corpus stays silent; when the
// diagnostics go, the writer writes what waits and is joined. The writer appends one line per
// message,
//
//   {"ts":1700000000000,"op":"0438","hex":"04 38 9A 07 ..."}
//
// ("0538" when the first byte is 05), collecting what waits into batches of about 256 KiB
// per write. Once the file has passed 64 MiB it is moved to "qnvx-corpus.jsonl.1" (replacing
// the older copy) and a new file is begun. A file that cannot be opened or written loses its
// batch; nothing of it is reported.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "capture/bounded_queue.h"
#include "platform/thread.h"

namespace qnvx::capture {

inline constexpr std::size_t kCorpusQueueCapacity = 4096;
inline constexpr std::size_t kCorpusBatchAbove = 262'143;       // bytes; a batch ends past it
inline constexpr std::uint64_t kCorpusRotateAbove = 67'108'864; // 64 MiB

struct CorpusEntry {
  std::uint64_t queued_ms = 0; // Unix milliseconds
  std::vector<std::uint8_t> message;
};
using CorpusQueue = BoundedQueue<CorpusEntry>;

// The channel and its writer, started by the first message.
class PacketCorpus {
public:
  PacketCorpus() = default;
  PacketCorpus(const PacketCorpus&) = delete;
  PacketCorpus& operator=(const PacketCorpus&) = delete;
  // Closes the channel; the writer's thread is joined once it has written what waits.
  ~PacketCorpus();

  // Creates the channel and starts the writer, once; later calls do nothing.
  void start();
  // Never waits; drops the entry when the channel is full or the writer never started.
  void send(CorpusEntry entry);

private:
  std::once_flag started_;
  std::unique_ptr<CorpusQueue> queue_; // null until started, and when the writer cannot run
  platform::StoppableThread writer_;
};

struct DecodeDiagnostics;
// With the corpus switch on, starts the channel and writer ahead of the first message, so that
// a burst right after the lock finds the writer running and its file open.
void prepare_corpus(DecodeDiagnostics& diagnostics);
// `payload`: the message from its opcode on; shorter than 2 bytes is ignored, and so is every
// message while the diagnostics' corpus switch is off.
void send_to_corpus(DecodeDiagnostics& diagnostics, std::span<const std::uint8_t> payload);

std::filesystem::path corpus_file_path();
// The entry's line, line feed included.
void append_corpus_line(std::string& text, const CorpusEntry& entry);
// Writes what `queue` brings to `file` until the queue is closed and empty.
void run_corpus_writer(CorpusQueue& queue, const std::filesystem::path& file);

} // namespace qnvx::capture
