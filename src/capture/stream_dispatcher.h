// stream_dispatcher.h - sorts the queued segments into streams and decodes the game's
// combat stream, on the one packet dispatch thread.
//
// A stream is one direction of a TCP connection, keyed "10.0.0.5:50000->1.2.3.4:7777". A
// stream becomes a candidate when more than 12 of its segments within 3 s carry the marker
// 0E 00 36 (a segment counts once); a candidate gets its pipeline: a TCP reassembler and
// three decoder contexts (combat, nickname, shadow) fed with the same reassembled bytes.
// Each time a candidate passes the threshold, the smallest key (byte-wise) among the
// candidates of the last 2 s is locked as the combat stream; the lock is released when that
// stream has been silent for more than 5 s (tested with every packet of any stream). The
// locked stream's segments, and those of its reverse direction, also go to the latency
// measurement. Pipelines idle for more than 30 s are pruned by the clean-up thread.
//
// Anyone who can put segments on the wire can forge candidates, and each pipeline may hold
// megabytes, so at most kMaxStreamPipelines streams have one: a new one takes the place of
// the least recently seen, never of the locked stream. A forger then only displaces streams
// that have gone quieter than his; the game's own stream sends all the time.
//
// Until a stream has its pipeline, its segments since the oldest of its marker segments of
// the last 3 s are kept (its runway, bounded); the new pipeline takes them in sequence order,
// so segments that came out of order around the lock are not lost, and its framing lines up
// with the messages before the lock. Only the segments from the locking one on (in sequence
// order) are decoded as the locked stream; those before it count as the stream's unlocked
// past, so damage before the lock stays uncounted. A gap given up or a far jump breaks the
// contexts (their framing lines up again); a gap whose stream went quiet is given up by
// expire_stalled_gaps, which the dispatch thread runs while it waits.
//
// The dispatch thread runs packet_dispatch_loop (dispatch_threads.h), which hands every
// packet to dispatch_packet with the state mutex held; the clean-up thread prunes idle
// streams under the same mutex. Lock order: state mutex, then the locked-stream lock. Log
// lines are written in debug mode only.
#pragma once

#include <atomic>
#include <bit>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "capture/capture_store.h"
#include "capture/decoder_context.h"
#include "capture/packet_queue.h"
#include "capture/ping.h"
#include "capture/reassembly.h"
#include "platform/thread.h"

namespace qnvx::capture {

using Nanos = std::chrono::nanoseconds;

// The game's connection brings one candidate stream, two at most: the cap leaves room for
// decoys and other connections that carry the marker.
inline constexpr std::size_t kMaxStreamPipelines = 8;

// "{source address}:{port}->{destination address}:{port}", addresses in dotted decimal.
std::string stream_key(const CapturedPacket& packet);
// The same written over `key`, whose capacity it reuses.
void write_stream_key(const CapturedPacket& packet, std::string& key);

// What a stream key is written from.
struct StreamEnds {
  Ipv4Address source{};
  Ipv4Address destination{};
  std::uint16_t source_port = 0;
  std::uint16_t destination_port = 0;
  // The addresses as numbers: compared as arrays of bytes they cost a library call each, and
  // every packet is compared.
  bool operator==(const StreamEnds& o) const {
    return std::bit_cast<std::uint32_t>(source) == std::bit_cast<std::uint32_t>(o.source) &&
           std::bit_cast<std::uint32_t>(destination) ==
               std::bit_cast<std::uint32_t>(o.destination) &&
           source_port == o.source_port && destination_port == o.destination_port;
  }
};

struct LockCandidate {
  Nanos at; // monotonic
  std::string key;
};

// Beside each reassembler, for its statistics line.
struct ReassemblyStats {
  std::uint64_t in_bytes = 0;  // payload bytes given to the reassembler
  std::uint64_t out_bytes = 0; // bytes it released
  Nanos last_log;              // initially the pipeline's creation
  std::uint64_t logged_retransmissions = 0;
  std::uint64_t logged_gap_skips = 0;
  bool logged = false;
};

// The decoding pipeline of one candidate stream. Its reassembler and its three contexts
// are created and removed together.
struct StreamPipeline {
  StreamPipeline(const std::string& key, std::shared_ptr<CaptureStore> store,
                 std::shared_ptr<GameEventSink> sink,
                 const std::shared_ptr<DecodeDiagnostics>& diagnostics, Nanos now);

  TcpReassembler reassembler;
  ReassemblyStats stats;
  FlowEntryRef raw_flow; // the stream's entry of the raw-packet counter
  DecoderContext combat;
  DecoderContext nickname;
  DecoderContext shadow;
  Nanos last_seen; // the stream's last segment
};

// The segments of a stream without a pipeline since its oldest marker segment in the window.
struct Runway {
  std::deque<CapturedPacket> segments; // in arrival order
  std::deque<Nanos> arrivals;          // beside each segment
  std::size_t bytes = 0;
};

// The streams and their decoding pipelines.
struct DispatcherState {
  std::deque<LockCandidate> candidates; // oldest first, at most the lock window's
  // How often each key occurs in `candidates`; its smallest key wins the election.
  std::map<std::string, std::size_t> candidate_keys;
  Nanos lock_window = std::chrono::seconds(2);
  std::shared_ptr<CaptureStore> store; // for new combat and nickname contexts
  std::shared_ptr<GameEventSink> sink; // for every new context
  // What every context counts in: made with the dispatcher, gone with it.
  std::shared_ptr<DecodeDiagnostics> diagnostics = std::make_shared<DecodeDiagnostics>();
  std::shared_ptr<PingState> ping; // fed with the locked stream and its reverse direction
  std::unordered_map<std::string, StreamPipeline> streams;
  // Per stream, the instants of its segments that carried the marker, oldest first.
  std::unordered_map<std::string, std::deque<Nanos>> marker_hits;
  std::unordered_map<std::string, Runway> runways;
  std::size_t runway_bytes = 0;     // over all runways
  bool pipeline_cap_logged = false; // the first pipeline dropped for a new one is logged
  Nanos last_gap_sweep{};           // expire_stalled_gaps' last run
  std::vector<Chunk> chunks;        // what the current segment released, kept for its capacity
  std::vector<std::uint8_t> joined; // several chunks joined, kept likewise
  std::string packet_key;           // the current packet's stream key, kept likewise
  // The addresses and ports `packet_key` was written from: most segments come from the
  // stream of the one before, whose key then stands already.
  std::optional<StreamEnds> packet_key_of;
};

// The key of the combat stream, when one is locked.
struct LockedStream {
  std::shared_mutex mutex;
  std::optional<std::string> key;
};

struct GuardedState {
  std::mutex mutex;
  DispatcherState state;
};

// What the dispatch thread shares with the dispatcher.
struct DispatchShared {
  std::shared_ptr<PacketQueue> queue;
  std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<LockedStream> locked = std::make_shared<LockedStream>();
  std::shared_ptr<GuardedState> state = std::make_shared<GuardedState>();
};

// Owns the dispatch thread: dropping it stops the thread and joins it. Without `ping`, it
// measures into a latency of its own.
struct StreamDispatcher {
  StreamDispatcher(std::shared_ptr<PacketQueue> queue, std::shared_ptr<CaptureStore> store,
                   std::shared_ptr<GameEventSink> sink,
                   std::shared_ptr<PingState> ping = std::make_shared<PingState>());
  ~StreamDispatcher();
  StreamDispatcher(const StreamDispatcher&) = delete;
  StreamDispatcher& operator=(const StreamDispatcher&) = delete;

  DispatchShared shared;
  std::mutex thread_mutex;
  std::optional<platform::StoppableThread> dispatch_thread;
};

// Starts packet_dispatch_loop unless it runs already, reopening the queue a stop closed.
void start_dispatch_thread(StreamDispatcher& dispatcher);
// Clears running, closes the queue, joins the thread and clears the locked stream.
void stop_dispatch_thread(StreamDispatcher& dispatcher);

// One segment through the streams at `now` (monotonic); called with the state mutex held.
void dispatch_packet(DispatcherState& state, LockedStream& locked, const CapturedPacket& packet,
                     Nanos now);

// Gives up the gaps that have waited past the reassembly's timeout at `now` (monotonic) while
// their stream was quiet, and feeds what that releases; at most once per `every`.
void expire_stalled_gaps(DispatcherState& state, LockedStream& locked, Nanos every, Nanos now);
// Whether a stream waits for a missing segment (expire_stalled_gaps has work to come).
bool gap_waiting(const DispatcherState& state);

// Opens the pipeline of `key` unless it has one; at the cap, the least recently seen pipeline
// of a stream that is not the locked one goes first.
void open_stream_contexts(DispatcherState& state, LockedStream& locked, const std::string& key,
                          Nanos now);

// Removes the streams idle for more than `idle` (clearing the lock when it is one of them)
// and the marker lists with no hit in the last 3 s; gives the removed streams' keys.
std::vector<std::string> prune_idle_streams(StreamDispatcher& dispatcher,
                                            std::chrono::nanoseconds idle);

struct StreamCounts {
  std::size_t combat = 0;
  std::size_t nickname = 0;
  std::size_t marker_keys = 0;
};
// The sizes of the combat and nickname context maps and of the marker map.
StreamCounts stream_counts(StreamDispatcher& dispatcher);

} // namespace qnvx::capture
