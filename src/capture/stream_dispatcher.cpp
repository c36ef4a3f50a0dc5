#include "capture/stream_dispatcher.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/debug_log.h"
#include "capture/dispatch_threads.h"
#include "capture/flow_stats.h"
#include "capture/framing.h"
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
constexpr std::size_t kRunwayStreamBytes = 1 << 20; // one stream's, oldest dropped first
constexpr std::size_t kRunwayTotalBytes = 8 << 20;  // all streams', newest refused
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
  open_stream_contexts(state, locked, key, now);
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
      if (base::DEBUG_MODE) base::debug_log("[DISPATCH] combat stream locked: {}", winner);
      locked.key = winner;
    }
  }
  open_stream_contexts(state, locked, winner, now);
}

// Drops the instants more than 3 s old (one exactly 3 s old stays).
void drop_expired_hits(std::deque<Nanos>& hits, Nanos now) {
  while (!hits.empty() && now - hits.front() > kMarkerWindow)
    hits.pop_front();
}

void count_marker(DispatcherState& state, LockedStream& locked, const std::string& key, Nanos now) {
  auto& hits = state.marker_hits[key];
  drop_expired_hits(hits, now);
  hits.push_back(now);
  const std::size_t n = hits.size();
  if (base::DEBUG_MODE && (n == 1 || n == kMarkerThreshold || n == kMarkerThreshold + 1))
    base::debug_log("[DISPATCH-CAND] stream {} magic_hits={} (threshold={})", key, n,
                    kMarkerThreshold);
  if (n > kMarkerThreshold) elect_combat_stream(state, locked, key, now);
}

void drop_runway_front(DispatcherState& state, Runway& runway) {
  runway.bytes -= runway.segments.front().payload.size();
  state.runway_bytes -= runway.segments.front().payload.size();
  runway.segments.pop_front();
  runway.arrivals.pop_front();
}

void drop_runway(DispatcherState& state, const std::string& key) {
  if (auto it = state.runways.find(key); it != state.runways.end()) {
    state.runway_bytes -= it->second.bytes;
    state.runways.erase(it);
  }
}

// Keeps a segment of a stream without a pipeline while the stream has marker segments in the
// window, from the oldest of them on.
void keep_on_runway(DispatcherState& state, const std::string& key, const CapturedPacket& packet,
                    Nanos now) {
  auto hits = state.marker_hits.find(key);
  if (hits == state.marker_hits.end()) return;
  drop_expired_hits(hits->second, now);
  if (hits->second.empty()) {
    drop_runway(state, key);
    return;
  }
  Runway& runway = state.runways[key];
  while (!runway.arrivals.empty() && runway.arrivals.front() < hits->second.front())
    drop_runway_front(state, runway);
  if (state.runway_bytes + packet.payload.size() > kRunwayTotalBytes) return;
  runway.segments.push_back(packet);
  runway.arrivals.push_back(now);
  runway.bytes += packet.payload.size();
  state.runway_bytes += packet.payload.size();
  while (runway.bytes > kRunwayStreamBytes)
    drop_runway_front(state, runway);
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
  if (!base::DEBUG_MODE) return;
  base::debug_log("[METER-REASM] port={} retrans_dropped={} gap_skips={} held_segments={} "
                  "out_segments={} in_bytes={} out_bytes={}",
                  key, r.retransmissions_dropped, gap_skips(r), r.held.size(), released, s.in_bytes,
                  s.out_bytes);
}

// The bytes of a run of chunks: the one chunk's own, or all of them joined.
Bytes joined_chunks(DispatcherState& state, std::span<const Chunk> run) {
  if (run.size() == 1) return run.front().bytes();
  state.joined.clear();
  for (const Chunk& c : run)
    state.joined.insert(state.joined.end(), c.bytes().begin(), c.bytes().end());
  return state.joined;
}

// Whether the locked stream has a pipeline that has been idle too long; with the lock held.
bool lock_is_idle(const DispatcherState& state, const LockedStream& locked, Nanos now) {
  if (!locked.key) return false;
  auto it = state.streams.find(*locked.key);
  return it != state.streams.end() && now - it->second.last_seen > kLockIdle;
}

void release_idle_lock(DispatcherState& state, LockedStream& locked, Nanos now) {
  {
    // Asked for every packet: the readers' lock, unless there is something to release.
    std::shared_lock lock(locked.mutex);
    if (!lock_is_idle(state, locked, now)) return;
  }
  std::unique_lock lock(locked.mutex);
  if (!lock_is_idle(state, locked, now)) return;
  if (base::DEBUG_MODE)
    base::debug_log("[DISPATCH] lock released (idle>{}s): {}",
                    std::chrono::duration_cast<std::chrono::seconds>(kLockIdle).count(),
                    *locked.key);
  locked.key.reset();
}

// How a segment reaches its pipeline.
struct Feed {
  bool locked;  // decoded as the locked stream's
  bool arrived; // it arrives now, not from the runway: it feeds latency and flow statistics
};

// Feeds the contexts what the reassembler released (state.chunks): each run of chunks from
// one jump of the stream to the next on its own, the contexts broken at every jump.
void feed_released(DispatcherState& state, StreamPipeline& p, const std::string& key, Feed feed,
                   Nanos now) {
  const std::span<const Chunk> chunks = state.chunks;
  for (auto from = chunks.begin(); from != chunks.end();) {
    const auto to =
        std::find_if(std::next(from), chunks.end(), [](const Chunk& c) { return c.after_jump; });
    if (from->after_jump) {
      break_context(p.combat);
      break_context(p.nickname);
      break_context(p.shadow);
    }
    const Bytes data = joined_chunks(state, {from, to});
    p.stats.out_bytes += data.size();
    if (feed.arrived) update_flow_stats(state.diagnostics->flows, key, p.raw_flow, data);
    feed_context(p.combat, data, feed.locked, now);
    if (!feed.locked) feed_shadow_context(p.shadow, data, now);
    feed_context(p.nickname, data, false, now);
    from = to;
  }
}

// Reassembles the segment into the stream's pipeline and feeds its contexts.
void run_pipeline(DispatcherState& state, StreamPipeline& p, const std::string& key,
                  const CapturedPacket& packet, Feed feed, Nanos now) {
  if (feed.locked && feed.arrived) measure_ping(*state.ping, packet.payload, packet.time);
  p.stats.in_bytes += packet.payload.size();
  reassemble_segment(p.reassembler, packet.sequence, packet.payload, now, key, state.chunks);
  p.last_seen = now; // a stream waiting in a gap stays fresh
  feed_released(state, p, key, feed, now);
  log_reassembly_stats(p, key, now, state.chunks.size());
}

// The first segment of a new pipeline brings the stream's runway with it: all of them go in by
// sequence number, those before this one as the stream's unlocked past.
void take_off(DispatcherState& state, LockedStream& locked, StreamPipeline& p,
              const std::string& key, const CapturedPacket& packet, Nanos now) {
  auto node = state.runways.extract(key);
  Runway& runway = node.mapped();
  state.runway_bytes -= runway.bytes;
  std::vector<const CapturedPacket*> order;
  order.reserve(runway.segments.size() + 1);
  for (const CapturedPacket& segment : runway.segments)
    order.push_back(&segment);
  order.push_back(&packet);
  const auto from_this = [&](const CapturedPacket* s) {
    return seq_distance(s->sequence, packet.sequence);
  };
  std::ranges::stable_sort(order, {}, from_this);
  const bool is_locked = is_locked_key(locked, key);
  for (const CapturedPacket* segment : order)
    run_pipeline(state, p, key, *segment,
                 {.locked = is_locked && from_this(segment) >= 0, .arrived = segment == &packet},
                 now);
}

} // namespace

std::string stream_key(const CapturedPacket& p) {
  std::string key;
  write_stream_key(p, key);
  return key;
}

void write_stream_key(const CapturedPacket& p, std::string& key) {
  // Written digit by digit: this runs for every packet, where a format string costs more
  // than the rest of the key's use.
  const auto number = [&key](unsigned value) {
    char digits[5];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0)
      key += digits[--n];
  };
  const auto address = [&](const auto& a, std::uint16_t port) {
    for (std::size_t i = 0; i < 4; ++i) {
      if (i > 0) key += '.';
      number(a[i]);
    }
    key += ':';
    number(port);
  };
  key.clear();
  address(p.source, p.source_port);
  key += kArrow;
  address(p.destination, p.destination_port);
}

StreamPipeline::StreamPipeline(const std::string& key, std::shared_ptr<CaptureStore> store,
                               std::shared_ptr<GameEventSink> sink,
                               const std::shared_ptr<DecodeDiagnostics>& diagnostics, Nanos now)
    : stats{.last_log = now}, combat(new_combat_context(key, store, sink, diagnostics)),
      nickname(new_nickname_context(key + ":nickname", store, sink, diagnostics)),
      shadow(new_shadow_context(key, sink, diagnostics)), last_seen(now) {}

StreamDispatcher::StreamDispatcher(std::shared_ptr<PacketQueue> queue,
                                   std::shared_ptr<CaptureStore> store,
                                   std::shared_ptr<GameEventSink> sink,
                                   std::shared_ptr<PingState> ping) {
  shared.queue = std::move(queue);
  shared.state->state.store = std::move(store);
  shared.state->state.sink = std::move(sink);
  shared.state->state.ping = std::move(ping);
}

StreamDispatcher::~StreamDispatcher() {
  stop_dispatch_thread(*this);
}

void start_dispatch_thread(StreamDispatcher& dispatcher) {
  if (dispatcher.shared.running->exchange(true)) return;
  dispatcher.shared.queue->reopen(); // a stop closed it
  platform::StoppableThread thread =
      platform::spawn_thread("packet-dispatch", [shared = dispatcher.shared](platform::Stop) {
        packet_dispatch_loop(shared);
      });
  std::lock_guard lock(dispatcher.thread_mutex);
  dispatcher.dispatch_thread = std::move(thread);
}

void stop_dispatch_thread(StreamDispatcher& dispatcher) {
  dispatcher.shared.running->store(false);
  dispatcher.shared.queue->close(); // wakes the loop now instead of at its next time-out
  std::optional<platform::StoppableThread> thread;
  {
    std::lock_guard lock(dispatcher.thread_mutex);
    thread.swap(dispatcher.dispatch_thread);
  }
  if (thread && thread->joinable()) thread->join();
  std::unique_lock lock(dispatcher.shared.locked->mutex);
  dispatcher.shared.locked->key.reset();
}

void open_stream_contexts(DispatcherState& state, LockedStream& locked, const std::string& key,
                          Nanos now) {
  if (state.streams.contains(key)) return;
  if (state.streams.size() >= kMaxStreamPipelines) {
    std::shared_lock lock(locked.mutex);
    auto oldest = state.streams.end();
    for (auto it = state.streams.begin(); it != state.streams.end(); ++it)
      if (it->first != locked.key &&
          (oldest == state.streams.end() || it->second.last_seen < oldest->second.last_seen))
        oldest = it;
    if (base::DEBUG_MODE && !state.pipeline_cap_logged) {
      state.pipeline_cap_logged = true;
      base::debug_log("[DISPATCH] stream pipelines at their cap of {}: {} dropped for {}, the "
                      "least recently seen for each new one (logged once)",
                      kMaxStreamPipelines, oldest->first, key);
    }
    state.streams.erase(oldest);
  }
  state.streams.try_emplace(key, key, state.store, state.sink, state.diagnostics, now);
}

void dispatch_packet(DispatcherState& state, LockedStream& locked, const CapturedPacket& packet,
                     Nanos now) {
  // No allocation per packet: the key is written over the last one's, when it differs.
  const StreamEnds ends{packet.source, packet.destination, packet.source_port,
                        packet.destination_port};
  if (state.packet_key_of != ends) {
    write_stream_key(packet, state.packet_key);
    state.packet_key_of = ends;
  }
  const std::string& key = state.packet_key;
  if (carries_marker(packet.payload)) count_marker(state, locked, key, now);
  bool from_client = false;
  bool is_locked = false;
  {
    // Read once: only this thread, holding the state, moves the lock before the pipeline.
    std::shared_lock lock(locked.mutex);
    is_locked = locked.key == key;
    from_client = !is_locked && locked.key && is_reverse_of(*locked.key, key);
  }
  if (from_client) count_client_markers(*state.ping, packet.payload, packet.time);
  if (auto it = state.streams.find(key); it == state.streams.end()) {
    update_flow_stats(state.diagnostics->flows, key, packet.payload);
    keep_on_runway(state, key, packet, now);
  } else if (!state.runways.empty() && state.runways.contains(key)) {
    take_off(state, locked, it->second, key, packet, now);
  } else {
    run_pipeline(state, it->second, key, packet, {is_locked, true}, now);
  }
  // A segment of the locked stream has just made its pipeline fresh, or it has none: the
  // lock cannot be idle, and the test's lookup by key is spared.
  if (!is_locked) release_idle_lock(state, locked, now);
}

void expire_stalled_gaps(DispatcherState& state, LockedStream& locked, Nanos every, Nanos now) {
  if (now - state.last_gap_sweep < every) return;
  state.last_gap_sweep = now;
  for (auto& [key, p] : state.streams) {
    const SegmentResult result = expire_gap(p.reassembler, now, key, state.chunks);
    if (result.status == SegmentStatus::gap_timeout)
      feed_released(state, p, key, {is_locked_key(locked, key), true}, now);
  }
}

bool gap_waiting(const DispatcherState& state) {
  return std::ranges::any_of(
      state.streams, [](const auto& entry) { return gap_waiting(entry.second.reassembler); });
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
    const bool stale = entry.second.empty() || now - entry.second.back() > kMarkerWindow;
    if (stale) drop_runway(state, entry.first);
    return stale;
  });
  return removed;
}

StreamCounts stream_counts(StreamDispatcher& dispatcher) {
  std::lock_guard lock(dispatcher.shared.state->mutex);
  const DispatcherState& state = dispatcher.shared.state->state;
  return {state.streams.size(), state.streams.size(), state.marker_hits.size()};
}

} // namespace qnvx::capture
