#include "capture/packet_corpus.h"

#include <charconv>
#include <deque>
#include <optional>
#include <thread>

#include "base/config_dir.h"
#include "capture/decode_diagnostics.h"
#include "capture/hex_text.h"
#include "platform/files.h"
#include "platform/services.h"
#include "platform/thread.h"

namespace qnvx::capture {
namespace {

namespace fs = std::filesystem;
using platform::AppendFile;

constexpr std::size_t kBatchCapacity = 64 * 1024;

// Raw traffic of other players too: the file is the user's alone.
std::optional<AppendFile> open_corpus(const fs::path& file) {
  (void)platform::create_private_dirs(file.parent_path());
  auto opened = AppendFile::open(file, AppendFile::Access::private_to_user);
  if (!opened) return std::nullopt;
  return std::move(*opened);
}

std::uint64_t file_length(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return ec ? 0 : size;
}

} // namespace

PacketCorpus::~PacketCorpus() {
  if (queue_) queue_->close();
}

void PacketCorpus::start() {
  std::call_once(started_, [this] {
    auto queue = std::make_unique<CorpusQueue>(kCorpusQueueCapacity);
    try {
      writer_ = platform::spawn_thread(
          "qnvx-corpus", [queue = queue.get(), file = corpus_file_path()](platform::Stop) {
            run_corpus_writer(*queue, file);
          });
      queue_ = std::move(queue);
    } catch (const std::system_error&) {
      // No writer: nothing will ever be sent.
    }
  });
}

void PacketCorpus::send(CorpusEntry entry) {
  start();
  if (queue_) (void)queue_->try_send(std::move(entry));
  // The writer, woken by the send, may wait behind this very thread on its core while the
  // other core idles: past half the channel, hand it the core now rather than drop messages
  // later. This never waits: with nothing else to run, the yield returns at once.
  if (queue_ && queue_->depth() > kCorpusQueueCapacity / 2) std::this_thread::yield();
}

void prepare_corpus(DecodeDiagnostics& diagnostics) {
  if (corpus_enabled(diagnostics)) diagnostics.corpus.start();
}

void send_to_corpus(DecodeDiagnostics& diagnostics, std::span<const std::uint8_t> payload) {
  if (payload.size() < 2 || !corpus_enabled(diagnostics)) return;
  diagnostics.corpus.send({platform::clock().wall_ms(), {payload.begin(), payload.end()}});
}

fs::path corpus_file_path() {
  return base::config_dir() / "qnvx-corpus.jsonl";
}

void append_corpus_line(std::string& text, const CorpusEntry& entry) {
  const std::string_view op = entry.message.front() == 0x05 ? "0538" : "0438";
  char ts[20];
  const auto ts_end = std::to_chars(std::begin(ts), std::end(ts), entry.queued_ms).ptr;
  text += "{\"ts\":";
  text.append(std::begin(ts), ts_end);
  text += ",\"op\":\"";
  text += op;
  text += "\",\"hex\":\"";
  append_hex_spaced(text, entry.message);
  text += "\"}\n";
}

void run_corpus_writer(CorpusQueue& queue, const fs::path& file) {
  std::optional<AppendFile> out = open_corpus(file);
  std::uint64_t total = out ? file_length(file) : 0;
  fs::path rotated = file;
  rotated += ".1";
  std::string batch;
  batch.reserve(kBatchCapacity);
  // A burst is taken from the channel whole, so the dispatch thread filling it at full speed
  // meets its lock once per burst, not once per message, and the writer keeps up.
  std::deque<CorpusEntry> taken;
  auto next = [&](std::optional<std::chrono::nanoseconds> timeout) -> std::optional<CorpusEntry> {
    if (taken.empty()) taken = queue.recv_all(timeout);
    if (taken.empty()) return std::nullopt;
    CorpusEntry entry = std::move(taken.front());
    taken.pop_front();
    return entry;
  };
  while (auto entry = next(std::nullopt)) {
    append_corpus_line(batch, *entry);
    while (batch.size() <= kCorpusBatchAbove) {
      auto more = next(std::chrono::nanoseconds::zero());
      if (!more) break;
      append_corpus_line(batch, *more);
    }
    if (out) (void)out->write(batch);
    total += batch.size();
    batch.clear();
    if (total > kCorpusRotateAbove) {
      out.reset();
      std::error_code ec;
      fs::remove(rotated, ec);
      fs::rename(file, rotated, ec);
      out = open_corpus(file);
      total = 0;
    }
  }
}

} // namespace qnvx::capture
