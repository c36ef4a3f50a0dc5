#include "capture/packet_corpus.h"

#include <optional>

#include <fmt/format.h>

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

void PacketCorpus::send(CorpusEntry entry) {
  std::call_once(started_, [this] {
    auto queue = std::make_unique<CorpusQueue>(kCorpusQueueCapacity);
    try {
      writer_ = platform::spawn_thread(
          "qnvx-corpus", [queue = queue.get(), file = corpus_file_path()](std::stop_token) {
            run_corpus_writer(*queue, file);
          });
      queue_ = std::move(queue);
    } catch (const std::system_error&) {
      // No writer: nothing will ever be sent.
    }
  });
  if (queue_) (void)queue_->try_send(std::move(entry));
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
  fmt::format_to(std::back_inserter(text), "{{\"ts\":{},\"op\":\"{}\",\"hex\":\"{}\"}}\n",
                 entry.queued_ms, op, hex_spaced(entry.message));
}

void run_corpus_writer(CorpusQueue& queue, const fs::path& file) {
  std::optional<AppendFile> out = open_corpus(file);
  std::uint64_t total = out ? file_length(file) : 0;
  fs::path rotated = file;
  rotated += ".1";
  std::string batch;
  batch.reserve(kBatchCapacity);
  while (auto entry = queue.recv_timeout(std::nullopt)) {
    append_corpus_line(batch, *entry);
    while (batch.size() <= kCorpusBatchAbove) {
      auto more = queue.recv_timeout(std::chrono::nanoseconds::zero());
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
