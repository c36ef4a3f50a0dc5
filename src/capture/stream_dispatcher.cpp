#include "capture/stream_dispatcher.h"

#include <fmt/format.h>

#include "app/debug_log.h"
#include "capture/dispatch_threads.h"
#include "capture/flow_stats.h"
#include "capture/ping.h"
#include "capture/receive_loop.h"
#include "platform/services.h"
#include "platform/thread.h"

namespace qnvx::capture {
namespace {

using namespace std::chrono_literals;
using Bytes = std::span<const std::uint8_t>;

constexpr Nanos kMarkerWindow = 3s;
constexpr std::size_t kMarkerThreshold = 12;
constexpr Nanos kLockIdle = 5s;
constexpr Nanos kStatsLogEvery = 30s;
constexpr std::string_view kArrow = "->";

// The key of the opposite direction of `key`'s connection equals `other`.
bool is_reverse_of(std::string_view key, std::string_view other) {
  const auto arrow = key.find(kArrow);
  if (arrow == std::string_view::npos) return false;
  const std::string_view left = key.substr(0, arrow);
  const std::string_view right = key.substr(arrow + kArrow.size());
  return other.size() == key.size() && other.starts_with(right) &&
         other.substr(right.size()).starts_with(kArrow) && other.ends_with(left);
}

bool is_locked_key(LockedStream& locked, const std::string& key) {
  std::shared_lock lock(locked.mutex);
  return locked.key == key;
}

void elect_combat_stream(DispatcherState& state, LockedStream& locked, const std::string& key,
                         Nanos now) {
  open_stream_contexts(state, key, now);
  state.candidates.push_back({now, key});
  ++state.candidate_keys[key];
  while (now - state.candidates.front().at > state.lock_window) {
    auto it = state.candidate_keys.find(state.candidates.front().key);
    if (--it->second == 0) state.candidate_keys.erase(it);
    state.candidates.pop_front();
  }
  const std::string winner = state.candidate_keys.begin()->first;
  {
    std::unique_lock lock(locked.mutex);
    if (locked.key != winner) {
      if (app::DEBUG_MODE) app::debug_log("[DISPATCH] combat stream locked: {}", winner);
      locked.key = winner;
    }
  }
  open_stream_contexts(state, winner, now);
}

void count_marker(DispatcherState& state, LockedStream& locked, const std::string& key, Nanos now) {
  auto& hits = state.marker_hits[key];
  while (!hits.empty() && now - hits.front() > kMarkerWindow)
    hits.pop_front();
  hits.push_back(now);
  const std::size_t n = hits.size();
  if (app::DEBUG_MODE && (n == 1 || n == kMarkerThreshold || n == kMarkerThreshold + 1))
    app::debug_log("[DISPATCH-CAND] stream {} magic_hits={} (threshold={})", key, n,
                   kMarkerThreshold);
  if (n > kMarkerThreshold) elect_combat_stream(state, locked, key, now);
}

// The statistics line: every 30 s, and once early when the stream first drops or skips.
// Its bookkeeping runs whether or not debug mode is on; only the writing waits for it.
void log_reassembly_stats(StreamPipeline& p, const std::string& key, Nanos now,
                          std::size_t released) {
  const TcpReassembler& r = p.reassembler;
  ReassemblyStats& s = p.stats;
  const bool changed =
      r.retransmissions_dropped != s.logged_retransmissions || gap_skips(r) != s.logged_gap_skips;
  if (now - s.last_log < kStatsLogEvery && !(changed && !s.logged)) return;
  s.logged = true;
  s.logged_retransmissions = r.retransmissions_dropped;
  s.logged_gap_skips = gap_skips(r);
  s.last_log = now;
  if (!app::DEBUG_MODE) return;
  app::debug_log("[METER-REASM] port={} retrans_dropped={} gap_skips={} held_segments={} "
                 "out_segments={} in_bytes={} out_bytes={}",
                 key, r.retransmissions_dropped, gap_skips(r), r.held.size(), released, s.in_bytes,
                 s.out_bytes);
}

Bytes joined_chunks(DispatcherState& state) {
  if (state.chunks.size() == 1) return state.chunks.front().bytes();
  state.joined.clear();
  for (const Chunk& c : state.chunks)
    state.joined.insert(state.joined.end(), c.bytes().begin(), c.bytes().end());
  return state.joined;
}

void release_idle_lock(DispatcherState& state, LockedStream& locked, Nanos now) {
  std::unique_lock lock(locked.mutex);
  if (!locked.key) return;
  auto it = state.streams.find(*locked.key);
  if (it == state.streams.end() || now - it->second.last_seen <= kLockIdle) return;
  if (app::DEBUG_MODE)
    app::debug_log("[DISPATCH] lock released (idle>{}s): {}",
                   std::chrono::duration_cast<std::chrono::seconds>(kLockIdle).count(),
                   *locked.key);
  locked.key.reset();
}

// Reassembles the segment into the stream's pipeline and feeds its contexts.
void run_pipeline(DispatcherState& state, LockedStream& locked, StreamPipeline& p,
                  const std::string& key, const CapturedPacket& packet, Nanos now) {
  const bool is_locked = is_locked_key(locked, key);
  if (is_locked) measure_ping(ping_state(), packet.payload, packet.time);
  p.stats.in_bytes += packet.payload.size();
  reassemble_segment(p.reassembler, packet.sequence, packet.payload, now, key, state.chunks);
  for (const Chunk& c : state.chunks)
    p.stats.out_bytes += c.bytes().size();
  log_reassembly_stats(p, key, now, state.chunks.size());
  p.last_seen = now; // a stream waiting in a gap stays fresh
  if (state.chunks.empty()) return;
  const Bytes data = joined_chunks(state);
  update_flow_stats(key, data);
  feed_context(p.combat, data, is_locked);
  if (!is_locked) feed_shadow_context(p.shadow, data);
  feed_context(p.nickname, data, false);
}

} // namespace

std::string stream_key(const CapturedPacket& p) {
  const auto& s = p.source;
  const auto& d = p.destination;
  return fmt::format("{}.{}.{}.{}:{}->{}.{}.{}.{}:{}", s[0], s[1], s[2], s[3], p.source_port, d[0],
                     d[1], d[2], d[3], p.destination_port);
}

StreamPipeline::StreamPipeline(const std::string& key, std::shared_ptr<CaptureStore> store,
                               Nanos now)
    : stats{.last_log = now}, combat(new_combat_context(key, store)),
      nickname(new_nickname_context(key + ":nickname", store)), shadow(new_shadow_context(key)),
      last_seen(now) {}

StreamDispatcher::StreamDispatcher(std::shared_ptr<PacketQueue> queue,
                                   std::shared_ptr<CaptureStore> store) {
  shared.queue = std::move(queue);
  shared.state->state.store = std::move(store);
}

StreamDispatcher::~StreamDispatcher() {
  stop_dispatch_thread(*this);
}

void start_dispatch_thread(StreamDispatcher& dispatcher) {
  if (dispatcher.shared.running->exchange(true)) return;
  std::jthread thread =
      platform::spawn_thread("packet-dispatch", [shared = dispatcher.shared](std::stop_token) {
        packet_dispatch_loop(shared);
      });
  std::lock_guard lock(dispatcher.thread_mutex);
  dispatcher.dispatch_thread = std::move(thread);
}

void stop_dispatch_thread(StreamDispatcher& dispatcher) {
  dispatcher.shared.running->store(false);
  dispatcher.shared.queue->close(); // wakes the loop now instead of at its next time-out
  std::optional<std::jthread> thread;
  {
    std::lock_guard lock(dispatcher.thread_mutex);
    thread.swap(dispatcher.dispatch_thread);
  }
  if (thread && thread->joinable()) thread->join();
  std::unique_lock lock(dispatcher.shared.locked->mutex);
  dispatcher.shared.locked->key.reset();
}

void open_stream_contexts(DispatcherState& state, const std::string& key, Nanos now) {
  state.streams.try_emplace(key, key, state.store, now);
}

void dispatch_packet(DispatcherState& state, LockedStream& locked, const CapturedPacket& packet) {
  const Nanos now = platform::clock().monotonic();
  const std::string key = stream_key(packet);
  if (carries_marker(packet.payload)) count_marker(state, locked, key, now);
  bool from_client = false;
  {
    std::shared_lock lock(locked.mutex);
    from_client = locked.key && is_reverse_of(*locked.key, key);
  }
  if (from_client) count_client_markers(ping_state(), packet.payload, packet.time);
  if (auto it = state.streams.find(key); it != state.streams.end())
    run_pipeline(state, locked, it->second, key, packet, now);
  else
    update_flow_stats(key, packet.payload);
  release_idle_lock(state, locked, now);
}

std::vector<std::string> prune_idle_streams(StreamDispatcher& dispatcher, Nanos idle) {
  GuardedState& guarded = *dispatcher.shared.state;
  std::lock_guard state_lock(guarded.mutex);
  LockedStream& locked = *dispatcher.shared.locked;
  std::unique_lock locked_lock(locked.mutex);
  DispatcherState& state = guarded.state;
  const Nanos now = platform::clock().monotonic();
  std::vector<std::string> removed;
  // Dropping a pipeline resets its accumulators, which gives their budget share back.
  std::erase_if(state.streams, [&](const auto& entry) {
    if (now - entry.second.last_seen <= idle) return false;
    if (locked.key == entry.first) locked.key.reset();
    removed.push_back(entry.first);
    return true;
  });
  std::erase_if(state.marker_hits, [&](const auto& entry) {
    return entry.second.empty() || now - entry.second.back() > kMarkerWindow;
  });
  return removed;
}

StreamCounts stream_counts(StreamDispatcher& dispatcher) {
  std::lock_guard lock(dispatcher.shared.state->mutex);
  const DispatcherState& state = dispatcher.shared.state->state;
  return {state.streams.size(), state.streams.size(), state.marker_hits.size()};
}

} // namespace qnvx::capture
