#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/debug_log.h"
#include "capture/captured_packet.h"
#include "capture/dispatch_threads.h"
#include "capture/flow_stats.h"
#include "capture/framing.h"
#include "capture/opcode_dispatch.h"
#include "capture/ping.h"
#include "capture/receive_loop.h"
#include "capture/stream_dispatcher.h"
#include "capture/varint.h"
#include "fake_platform.h"
#include "game_stream.h"
#include "pcap_writer.h"
#include "platform/pcap_capture.h"
#include "recording_sink.h"
#include "wait_until.h"

namespace qnvx::capture {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::concat;
using testing::game_message;

constexpr std::string_view kA = "10.0.0.5:50000->1.2.3.4:7777"; // the smaller key
constexpr std::string_view kB = "192.168.1.2:40000->1.2.3.4:7777";
constexpr std::string_view kReverseA = "1.2.3.4:7777->10.0.0.5:50000";
constexpr std::string_view kOther = "10.9.9.9:1000->10.9.9.8:2000"; // never a candidate

// A message that starts with the marker 0E 00 36 (L = 14, opcode 00 36).
Bytes marked(std::uint8_t tag) {
  return game_message({0x00, 0x36}, Bytes(8, tag));
}
// A message without the marker.
Bytes plain(std::uint8_t tag) {
  return game_message({0x00, 0x8D}, Bytes(4, tag));
}

// The two endpoints of a stream key.
std::pair<testing::Endpoint, testing::Endpoint> endpoints(std::string_view key) {
  const auto arrow = key.find("->");
  return {*testing::pcap_detail::parse_endpoint(key.substr(0, arrow)),
          *testing::pcap_detail::parse_endpoint(key.substr(arrow + 2))};
}

CapturedPacket segment(std::string_view key, std::uint32_t seq, Bytes payload) {
  const auto [from, to] = endpoints(key);
  return {.payload = std::move(payload),
          .time = unix_time_seconds(),
          .source = from.address,
          .destination = to.address,
          .sequence = seq,
          .source_port = from.port,
          .destination_port = to.port};
}

// What the parsers saw: the messages of every combat context in order, from the opcode on
// (the sink takes them all), and per context how many messages were routed and how
// many of them while the context was locked.
struct Seen {
  std::vector<Bytes> combat;
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> counts; // total, locked
  bool operator==(const Seen&) const = default;
};

// The opcode dispatch's view of a message: from its opcode on.
Bytes payload_of(const Bytes& message) {
  const auto length = read_varint(message, 0);
  return Bytes(message.begin() +
                   static_cast<long>(opcode_offset(message, 0, length->size, message.size())),
               message.end());
}

// A dispatcher without its thread, fed one segment at a time on the fake clock, with the
// state mutex held as the dispatch loop holds it. Each stream's bytes start at 1,000.
class Rig {
public:
  explicit Rig(platform::ManualClock& clock) : clock_(clock), start_(clock.monotonic()) {}

  // Moves the clock to `t` after the rig was made.
  void at(Nanos t) { clock_.advance(start_ + t - clock_.monotonic()); }
  // The next bytes of the stream, in order.
  void send(std::string_view key, const Bytes& payload) {
    std::uint32_t& seq = next_seq(key);
    deliver(segment(key, seq, payload));
    seq += static_cast<std::uint32_t>(payload.size());
  }
  // Bytes of the stream at `seq`, leaving its next bytes where they are.
  void send_at(std::string_view key, std::uint32_t seq, const Bytes& payload) {
    deliver(segment(key, seq, payload));
  }
  void deliver(const CapturedPacket& packet) {
    GuardedState& guarded = *dispatcher.shared.state;
    std::lock_guard lock(guarded.mutex);
    dispatch_packet(guarded.state, *dispatcher.shared.locked, packet,
                    platform::clock().monotonic());
  }
  // `n` segments of one marked message each, every `every` from `from`.
  void markers(std::string_view key, int n, Nanos from, Nanos every = 100ms) {
    for (int i = 0; i < n; ++i) {
      at(from + i * every);
      send(key, marked(static_cast<std::uint8_t>(i)));
    }
  }
  std::uint32_t& next_seq(std::string_view key) {
    return next_.try_emplace(std::string(key), 1000).first->second;
  }
  std::optional<std::string> locked() {
    std::shared_lock lock(dispatcher.shared.locked->mutex);
    return dispatcher.shared.locked->key;
  }
  std::vector<std::string> prune() { return prune_idle_streams(dispatcher, 30s); }
  StreamCounts counts() { return stream_counts(dispatcher); }
  // What the dispatcher's contexts count in: made with it.
  DecodeDiagnostics& diagnostics() { return *dispatcher.shared.state->state.diagnostics; }

  std::shared_ptr<testing::RecordingSink> sink = std::make_shared<testing::RecordingSink>();
  StreamDispatcher dispatcher{std::make_shared<PacketQueue>(std::nullopt), new_capture_store(),
                              sink};

private:
  platform::ManualClock& clock_;
  const Nanos start_;
  std::map<std::string, std::uint32_t> next_;
};

Seen seen(Rig& rig, std::initializer_list<std::string> contexts) {
  Seen out{rig.sink->take_raw_messages(), {}};
  for (const std::string& c : contexts)
    if (const auto stats = flow_stats_of(rig.diagnostics().flows, c))
      out.counts[c] = {stats->counted.total, stats->counted.locked_pkts};
  return out;
}

std::size_t client_marker_count(Rig& rig) {
  PingState& ping = *rig.dispatcher.shared.state->state.ping;
  std::lock_guard lock(ping.mutex);
  return ping.client_marker_times.size();
}

class StreamDispatch : public ::testing::Test {
protected:
  testing::FakePlatform fake;
};

TEST(StreamKey, AddressesInDottedDecimalAndPortsAsWrittenOverTheLastKey) {
  std::string key = "a much longer key that was written for the packet before";
  for (const std::string_view text :
       {"1.2.3.4:7777->10.0.0.255:0", "0.0.0.0:65535->255.255.255.255:1",
        "9.10.99.100:10->1.1.1.1:9"}) {
    const CapturedPacket packet = segment(text, 1, {});
    EXPECT_EQ(stream_key(packet), text);
    write_stream_key(packet, key);
    EXPECT_EQ(key, text);
  }
}

TEST_F(StreamDispatch, TwelveMarkerSegmentsOpenNothingAndTheThirteenthOpensAndLocks) {
  Rig rig(fake.clock);
  const Bytes twice = concat({marked(1), marked(2)}); // a segment counts once
  for (int i = 0; i < 12; ++i) {
    rig.at(i * 100ms);
    rig.send(kA, twice);
  }
  EXPECT_EQ(rig.counts().combat, 0u);
  EXPECT_EQ(rig.counts().marker_keys, 1u);
  EXPECT_EQ(rig.locked(), std::nullopt);
  EXPECT_TRUE(rig.sink->take_raw_messages().empty()) << "a stream without pipeline is not decoded";
  rig.at(1200ms);
  rig.send(kA, marked(13));
  EXPECT_EQ(rig.counts().combat, 1u);
  EXPECT_EQ(rig.locked(), std::string(kA));
  const std::string a(kA), a_nickname = a + ":nickname";
  std::vector<Bytes> decoded;
  for (int i = 0; i < 12; ++i)
    decoded.insert(decoded.end(), {payload_of(marked(1)), payload_of(marked(2))});
  decoded.push_back(payload_of(marked(13)));
  EXPECT_EQ(seen(rig, {a, a_nickname}), (Seen{decoded, {{a, {25, 1}}, {a_nickname, {25, 0}}}}))
      << "the twelve segments before come first, unlocked";
}

TEST_F(StreamDispatch, AMarkerHitExactly3sOldStillCounts) {
  struct Case {
    const char* name;
    Nanos thirteenth;
    bool opens;
  };
  const Case cases[] = {
      {"the first hit exactly 3 s old", 3s, true},
      {"the first hit 1 ns older than 3 s", 3s + 1ns, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(fake.clock);
    rig.markers(kA, 1, 0s);
    rig.markers(kA, 11, 1s);
    rig.markers(kA, 1, c.thirteenth);
    EXPECT_EQ(rig.counts().combat, c.opens ? 1u : 0u);
    EXPECT_EQ(rig.locked().has_value(), c.opens);
  }
}

TEST_F(StreamDispatch, TheSmallerKeyWinsAndTheOtherIsLockedOnceTheSmallerHasStoppedFor2s) {
  Rig rig(fake.clock);
  struct Step {
    Nanos t;
    std::string_view key;
    std::optional<std::string_view> locked; // after the step
  };
  std::vector<Step> steps;
  // B passes the threshold first and is locked alone; A passes it 50 ms later and wins.
  // A's last marker segment is at 2,050 ms; B goes on every 100 ms.
  for (int i = 0; i <= 40; ++i) {
    const Nanos t = i * 100ms;
    steps.push_back({t, kB, i < 12 ? std::nullopt : std::optional(i == 12 ? kB : kA)});
    if (i <= 20) steps.push_back({t + 50ms, kA, i < 12 ? std::nullopt : std::optional(kA)});
  }
  steps.push_back({4050ms, kB, kA});       // A's last candidate entry exactly 2 s old stays
  steps.push_back({4050ms + 1ns, kB, kB}); // 1 ns later it has left the lock window
  for (const Step& s : steps) {
    rig.at(s.t);
    rig.send(s.key, marked(1));
    ASSERT_EQ(rig.locked(), s.locked)
        << s.key << " at " << std::chrono::duration<double, std::milli>(s.t).count() << " ms";
  }
  rig.sink->take_raw_messages();
}

TEST_F(StreamDispatch, OnlyTheLockedStreamsReverseDirectionReachesTheClientMarkerCount) {
  Rig rig(fake.clock);
  const Bytes heartbeat = concat({Bytes{15}, Bytes(14, 0)}); // a heartbeat-sized frame
  rig.send(kReverseA, heartbeat);
  EXPECT_EQ(client_marker_count(rig), 0u) << "nothing is locked yet";
  rig.markers(kA, 13, 0s);
  ASSERT_EQ(rig.locked(), std::string(kA));
  struct Case {
    std::string_view key;
    bool counted;
  };
  const Case cases[] = {
      {kReverseA, true},
      {kA, false},
      {"1.2.3.4:7777->10.0.0.6:50000", false},
      {"1.2.3.4:7778->10.0.0.5:50000", false},
      {kReverseA, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::size_t before = client_marker_count(rig);
    rig.send(c.key, heartbeat);
    EXPECT_EQ(client_marker_count(rig), before + (c.counted ? 1 : 0));
  }
  {
    PingState& ping = *rig.dispatcher.shared.state->state.ping;
    std::lock_guard lock(ping.mutex);
    ASSERT_FALSE(ping.client_marker_times.empty());
    EXPECT_NEAR(static_cast<double>(ping.client_marker_times.back()),
                static_cast<double>(fake.clock.wall_ms()), 1.0)
        << "the capture time of the segment";
  }
  EXPECT_EQ(rig.counts().combat, 1u) << "the reverse direction needs no pipeline for it";
  rig.sink->take_raw_messages();
}

// The lock goes with the first packet of any stream more than 5 s after the locked stream's
// last segment, also one that released nothing.
TEST_F(StreamDispatch, TheLockIsReleasedByTheNextPacketOfAnyStreamAfterMoreThan5s) {
  struct Case {
    const char* name;
    bool gap_segment; // at 4,000 ms, ahead of a gap: held, nothing fed
    Nanos last;
  };
  const Case cases[] = {
      {"the last segment released its bytes", false, 1200ms},
      {"the last segment waits in a gap, which keeps the stream fresh", true, 4000ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(fake.clock);
    rig.markers(kA, 13, 0s); // the last at 1,200 ms
    rig.sink->take_raw_messages();
    if (c.gap_segment) {
      rig.at(4000ms);
      rig.send_at(kA, rig.next_seq(kA) + 100, plain(1));
      EXPECT_TRUE(rig.sink->take_raw_messages().empty());
    }
    rig.at(c.last + 5s);
    rig.send(kOther, plain(2));
    EXPECT_EQ(rig.locked(), std::string(kA)) << "exactly 5 s does not release";
    rig.at(c.last + 5s + 1ns);
    rig.send(kOther, plain(3));
    EXPECT_EQ(rig.locked(), std::nullopt);
    EXPECT_EQ(rig.counts().combat, 1u) << "the stream keeps its pipeline";
  }
}

TEST_F(StreamDispatch, WithoutAnyPacketTheLockStaysUntilTheCleanUpRemovesTheStream) {
  Rig rig(fake.clock);
  rig.markers(kA, 13, 0s);
  rig.at(25s);
  EXPECT_EQ(rig.locked(), std::string(kA));
  rig.at(31200ms + 1ns);
  EXPECT_EQ(rig.prune(), std::vector<std::string>{std::string(kA)});
  EXPECT_EQ(rig.locked(), std::nullopt);
  rig.sink->take_raw_messages();
}

TEST_F(StreamDispatch, AStreamIdleForExactly30sSurvivesThePruneAndGoesWholeAtTheNext) {
  Rig rig(fake.clock);
  const std::atomic<std::uint64_t>& budget = rig.diagnostics().candidate_buffers->total;
  rig.markers(kA, 13, 0s); // locked; the last at 1,200 ms
  rig.markers(kB, 12, 50ms);
  rig.at(1250ms);
  // B's first decoded bytes end in half a message, which both of its unlocked contexts keep.
  const Bytes half = plain(9);
  rig.send(kB, concat({marked(12), std::span(half).first(5)}));
  EXPECT_EQ(budget.load(), 10u);
  ASSERT_EQ(rig.counts().combat, 2u);

  rig.at(31200ms);
  EXPECT_TRUE(rig.prune().empty());
  EXPECT_EQ(rig.counts().combat, 2u);
  EXPECT_EQ(rig.counts().marker_keys, 0u) << "their newest hits are more than 3 s old";
  rig.at(31200ms + 1ns);
  EXPECT_EQ(rig.prune(), std::vector<std::string>{std::string(kA)});
  EXPECT_EQ(rig.locked(), std::nullopt) << "the locked stream was pruned";
  EXPECT_EQ(rig.counts().combat, 1u);
  rig.at(31250ms + 1ns);
  EXPECT_EQ(rig.prune(), std::vector<std::string>{std::string(kB)});
  const StreamCounts left = rig.counts();
  EXPECT_EQ(left.combat, 0u);
  EXPECT_EQ(left.nickname, 0u);
  EXPECT_EQ(budget.load(), 0u) << "the dropped buffers gave their share back";

  rig.markers(kA, 12, 32s);
  EXPECT_EQ(rig.counts().combat, 0u) << "a pruned stream starts from scratch";
  rig.sink->take_raw_messages();
}

TEST_F(StreamDispatch, AMarkerListStaysUntilItsNewestHitIsMoreThan3sOld) {
  Rig rig(fake.clock);
  rig.markers(kA, 2, 0s);
  rig.at(3100ms);
  rig.prune();
  EXPECT_EQ(rig.counts().marker_keys, 1u) << "the newest hit, at 100 ms, is exactly 3 s old";
  rig.at(3100ms + 1ns);
  rig.prune();
  EXPECT_EQ(rig.counts().marker_keys, 0u);
}

// One segment of the capture file below and what it must bring to the dispatch seam.
struct Event {
  int ms; // after the first packet
  std::string_view key;
  std::uint32_t seq;
  Bytes payload;
  std::vector<Bytes> decoded;             // the messages it completes, in stream order
  std::optional<std::string_view> locked; // the locked stream after it
  std::size_t past = 0; // how many of `decoded` come from before the lock (the runway)
};

// B (the larger key) sends a marked message every 100 ms from 0 to 6,000 ms; A from 50 ms
// to 2,450 ms, out of order, retransmitted, overlapping, split and bundled once its pipeline
// is open. B is locked alone at 1,200 ms, A wins at 1,250 ms, B is locked again at 4,500 ms
// (A's last candidate entry 2.05 s old) and the lock is released by a packet of another
// stream 5.1 s after B's last. Each stream's first twelve segments wait on its runway and
// are decoded, unlocked, with the thirteenth.
std::vector<Event> two_candidate_streams() {
  std::vector<Event> events;
  constexpr std::uint32_t kBase = 5000;
  std::vector<Bytes> runway;
  for (int j = 0; j <= 60; ++j) {
    const Bytes m = marked(static_cast<std::uint8_t>(100 + j));
    const auto locked = j < 12 ? std::nullopt : std::optional(j == 12 || j >= 45 ? kB : kA);
    runway.push_back(m);
    events.push_back({j * 100, kB, kBase + 11 * static_cast<std::uint32_t>(j), m,
                      j < 12    ? std::vector<Bytes>{}
                      : j == 12 ? runway
                                : std::vector<Bytes>{m},
                      locked, j == 12 ? 12u : 0u});
  }
  std::vector<Bytes> a;
  for (std::uint8_t i = 0; i < 24; ++i)
    a.push_back(marked(i));
  const Bytes x1 = plain(201), x2 = plain(202);
  const Bytes bundle = testing::bundle_message(concat({x1, x2}), true);
  // A's stream: a0 .. a19, the bundle, a20 .. a23; where each piece starts.
  std::vector<std::uint32_t> at{kBase};
  for (std::size_t i = 0; i < 20; ++i)
    at.push_back(at.back() + 11);
  const std::uint32_t bundle_at = at.back();
  for (std::size_t i = 20; i < 24; ++i)
    at.push_back(at.back() + static_cast<std::uint32_t>(i == 20 ? bundle.size() : 11));
  auto seq_of = [&](std::size_t i) { return i < 20 ? at[i] : at[i + 1]; };
  struct Piece {
    std::uint32_t seq;
    Bytes payload;
    std::vector<Bytes> decoded;
  };
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i <= 13; ++i)
    pieces.push_back({seq_of(i), a[i],
                      i < 12    ? std::vector<Bytes>{}
                      : i == 12 ? std::vector<Bytes>(a.begin(), a.begin() + 13)
                                : std::vector<Bytes>{a[i]}});
  pieces.push_back({seq_of(15), a[15], {}});             // early: held
  pieces.push_back({seq_of(14), a[14], {a[14], a[15]}}); // fills the gap
  pieces.push_back({seq_of(14), a[14], {}});             // retransmitted
  pieces.push_back({seq_of(16), a[16], {a[16]}});        // in order
  pieces.push_back({seq_of(16) + 5, concat({std::span(a[16]).subspan(5), a[17]}), {a[17]}});
  pieces.push_back({seq_of(18), Bytes(a[18].begin(), a[18].begin() + 4), {}}); // split
  pieces.push_back({seq_of(18) + 4, concat({std::span(a[18]).subspan(4), a[19]}), {a[18], a[19]}});
  pieces.push_back({bundle_at, bundle, {x1, x2}});
  pieces.push_back({seq_of(20), a[20], {a[20]}});
  pieces.push_back({seq_of(21), concat({a[21], a[22]}), {a[21], a[22]}});
  pieces.push_back({seq_of(23), a[23], {a[23]}});
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const auto locked = k < 12 ? std::nullopt : std::optional(kA);
    events.push_back({50 + static_cast<int>(k) * 100, kA, pieces[k].seq, pieces[k].payload,
                      pieces[k].decoded, locked, k == 12 ? 12u : 0u});
  }
  std::ranges::stable_sort(events, {}, &Event::ms);
  events.push_back({10'900, kOther, 1, plain(1), {}, kB}); // 4.9 s after B's last
  events.push_back({11'100, kOther, 8, plain(2), {}, std::nullopt});
  return events;
}

// What the parsers must see: per segment, the combat context's messages, and per context
// its messages and those while its stream was locked.
Seen expected_seen(const std::vector<Event>& events) {
  Seen out;
  for (const Event& e : events) {
    const bool locked = e.locked == e.key;
    const std::string key(e.key);
    for (std::size_t i = 0; i < e.decoded.size(); ++i) {
      out.combat.push_back(payload_of(e.decoded[i]));
      auto& combat = out.counts[key];
      ++combat.first;
      combat.second += locked && i >= e.past ? 1 : 0;
      ++out.counts[key + ":nickname"].first;
    }
  }
  return out;
}

// The capture file is replayed at its recorded pace: the replay sleeps on the fake clock
// between packets, and the test moves the clock to each next packet.
TEST_F(StreamDispatch, AReplayedCaptureOfTwoCandidateStreamsReachesTheSeamInStreamOrder) {
  const std::vector<Event> events = two_candidate_streams();
  std::vector<testing::Frame> frames;
  for (const Event& e : events) {
    const auto [from, to] = endpoints(e.key);
    frames.push_back({.source = from,
                      .destination = to,
                      .seq = e.seq,
                      .payload = e.payload,
                      .time = 100.0 + e.ms / 1000.0});
  }
  const auto file = fake.dir / "two-streams.pcap";
  ASSERT_TRUE(testing::write_pcap(file, frames));
  platform::ReplaySource replay(file, platform::ReplayPace::recorded);
  auto handle = replay.open("tcp and ip");
  ASSERT_TRUE(handle) << handle.error().text;

  Rig rig(fake.clock);
  std::vector<std::optional<std::string>> locks;
  std::vector<int> at_ms;
  std::thread reader([&] {
    Bytes buffer(kReceiveBufferBytes);
    while (auto n = (*handle)->receive(buffer)) {
      const auto parsed = parse_ipv4_tcp(std::span(buffer).first(n->size));
      if (!parsed) continue;
      rig.deliver(to_captured_packet(*parsed));
      locks.push_back(rig.locked());
      at_ms.push_back(static_cast<int>((fake.clock.monotonic() / 1ms)));
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!replay.wait_until_drained(1, 1ms) && std::chrono::steady_clock::now() < deadline)
    fake.clock.run_to_next_wake(1ms);
  (*handle)->shutdown();
  reader.join();

  ASSERT_EQ(locks.size(), events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(std::to_string(events[i].ms) + " ms, " + std::string(events[i].key));
    EXPECT_EQ(at_ms[i], events[i].ms);
    EXPECT_EQ(locks[i], events[i].locked);
  }
  const Seen expected = expected_seen(events);
  const std::string a(kA), b(kB);
  const Seen got = seen(rig, {a, a + ":nickname", b, b + ":nickname"});
  ASSERT_EQ(got.combat.size(), expected.combat.size());
  for (std::size_t i = 0; i < got.combat.size(); ++i)
    EXPECT_EQ(got.combat[i], expected.combat[i]) << "message " << i;
  EXPECT_EQ(got.counts, expected.counts);

  // A's last segment came at 2,450 ms and B's at 6,000 ms; the clock stands at 11,100 ms.
  EXPECT_TRUE(rig.prune().empty());
  fake.clock.advance(21'350ms + 1ns);
  EXPECT_EQ(rig.prune(), std::vector<std::string>{std::string(kA)});
  fake.clock.advance(3550ms);
  EXPECT_EQ(rig.prune(), std::vector<std::string>{std::string(kB)});
  EXPECT_EQ(rig.counts().combat, 0u);
}

// Segments overtake each other around the lock: all of them reach the pipeline in stream
// order, the locking one (the thirteenth marker segment to arrive) and those after it locked.
TEST_F(StreamDispatch, SegmentsReorderedAroundTheLockAreDecodedInStreamOrder) {
  Rig rig(fake.clock);
  const std::string a(kA), a_nickname = a + ":nickname";
  std::vector<std::uint32_t> seqs;
  std::vector<Bytes> messages;
  for (int i = 0; i < 16; ++i) {
    seqs.push_back(rig.next_seq(kA));
    messages.push_back(marked(static_cast<std::uint8_t>(i)));
    rig.next_seq(kA) += static_cast<std::uint32_t>(messages.back().size());
  }
  // Arrival order: 0..10, 13 (overtaking), 11 (the thirteenth to arrive: the lock), 14, 12, 15.
  int arrival = 0;
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 11, 14, 12, 15}) {
    rig.at(arrival++ * 10ms);
    rig.send_at(kA, seqs[static_cast<std::size_t>(i)], messages[static_cast<std::size_t>(i)]);
  }
  ASSERT_EQ(rig.locked(), a);
  std::vector<Bytes> decoded;
  for (const Bytes& m : messages)
    decoded.push_back(payload_of(m));
  EXPECT_EQ(seen(rig, {a, a_nickname}), (Seen{decoded, {{a, {16, 5}}, {a_nickname, {16, 0}}}}))
      << "11 to 15 locked; the eleven before the locking segment unlocked";
}

// A stream that sent a marker segment keeps what follows it for 3 s without becoming a
// candidate: at most its last 1 MiB, and all streams together at most 8 MiB; a stream whose
// markers stopped more than 3 s ago keeps nothing.
TEST_F(StreamDispatch, TheRunwaysAreBounded) {
  Rig rig(fake.clock);
  const Bytes big(60'000, 0x55);
  rig.send(kA, marked(1));
  for (int i = 0; i < 30; ++i) // 1.8 MB within 3 s of the marker
    rig.send(kA, big);
  GuardedState& guarded = *rig.dispatcher.shared.state;
  const auto runway_of = [&](std::string_view key) {
    std::lock_guard lock(guarded.mutex);
    auto it = guarded.state.runways.find(std::string(key));
    return it == guarded.state.runways.end() ? 0 : it->second.bytes;
  };
  EXPECT_EQ(runway_of(kA), 17 * big.size()) << "the newest whole segments within 1 MiB";
  for (int s = 0; s < 12; ++s) {
    const std::string key = fmt::format("10.1.0.{}:1000->1.2.3.4:7777", s);
    rig.send(key, marked(1));
    for (int i = 0; i < 17; ++i)
      rig.send(key, big);
  }
  {
    std::lock_guard lock(guarded.mutex);
    EXPECT_LE(guarded.state.runway_bytes, std::size_t{8} << 20);
    std::size_t total = 0;
    for (const auto& [key, runway] : guarded.state.runways)
      total += runway.bytes;
    EXPECT_EQ(total, guarded.state.runway_bytes);
  }
  rig.at(3s + 1ns);
  rig.send(kA, plain(1));
  EXPECT_EQ(runway_of(kA), 0u) << "its marker segments are more than 3 s old";
  EXPECT_EQ(rig.counts().combat, 0u) << "no stream had 13 marker segments";
}

// Two gaps given up by one segment (the held-bytes limit, lowered here, passed twice): the
// bytes before the second gap end in half a message, which must not be completed with the
// bytes after it, so each run is decoded on its own.
TEST_F(StreamDispatch, EachRunBetweenGapsGivenUpAtOnceIsDecodedOnItsOwn) {
  Rig rig(fake.clock);
  rig.markers(kA, 13, 0s);
  {
    GuardedState& guarded = *rig.dispatcher.shared.state;
    std::lock_guard lock(guarded.mutex);
    guarded.state.streams.at(std::string(kA)).reassembler.config.held_bytes_limit = 30;
  }
  rig.sink->take_raw_messages();
  const std::uint32_t next = rig.next_seq(kA);
  const Bytes half = plain(3);
  const Bytes m = plain(1); // every message here is as long
  const auto size = static_cast<std::uint32_t>(m.size());
  rig.send_at(kA, next + size, concat({plain(2), std::span(half).first(3)}));
  rig.send_at(kA, next + 4 * size, concat({plain(4), plain(5), plain(6), plain(7), plain(8)}));
  std::vector<Bytes> after_second;
  for (std::uint8_t tag = 4; tag <= 8; ++tag)
    after_second.push_back(payload_of(plain(tag)));
  EXPECT_EQ(seen(rig, {}).combat, after_second);
}

// Forged streams that each pass the marker threshold: the pipelines stay within their cap,
// the least recently seen one going for each new one, never the locked stream; the cap is
// logged once.
TEST_F(StreamDispatch, ForgedCandidatesOpenNoMorePipelinesThanTheCapAndTheLockedOneStays) {
  std::filesystem::create_directories(fake.paths.exe.parent_path());
  const bool debug_mode = base::DEBUG_MODE.exchange(true);
  Rig rig(fake.clock);
  rig.markers(kA, 13, 0s); // locked: its key is smaller than every forged one
  const auto forged = [](int s) { return fmt::format("10.1.0.{}:1000->1.2.3.4:7777", s); };
  for (int s = 0; s < 40; ++s)
    rig.markers(forged(s), 13, 1300ms + s * 1ms, 0s);
  base::DEBUG_MODE = debug_mode;
  EXPECT_EQ(rig.counts().combat, kMaxStreamPipelines);
  EXPECT_EQ(rig.locked(), std::string(kA));
  {
    GuardedState& guarded = *rig.dispatcher.shared.state;
    std::lock_guard lock(guarded.mutex);
    for (int s = 0; s < 40; ++s)
      EXPECT_EQ(guarded.state.streams.contains(forged(s)),
                s >= 40 - static_cast<int>(kMaxStreamPipelines) + 1)
          << "the newest ones stay " << s;
  }
  rig.sink->take_raw_messages();
  rig.send(kA, plain(1));
  EXPECT_EQ(seen(rig, {}).combat, std::vector<Bytes>{payload_of(plain(1))})
      << "the locked stream decodes on";
  const std::string log = testing::read_file(fake.paths.exe.parent_path() / "debug.log");
  EXPECT_EQ(testing::count_occurrences(log, "[DISPATCH] stream pipelines at their cap of "), 1u)
      << log;
}

// The stream stops in a gap: the part of a message before it can never be completed, so once
// the gap is given up on the dispatch thread's wake-up, the messages after it are decoded
// from their start and nothing is read across the gap.
TEST_F(StreamDispatch, AQuietStreamsGapIsGivenUpAndTheFramingLinesUpAgain) {
  Rig rig(fake.clock);
  const std::string a(kA), a_nickname = a + ":nickname";
  rig.markers(kA, 13, 0s);
  ASSERT_EQ(rig.locked(), a);
  seen(rig, {a, a_nickname});
  const Bytes cut = plain(1), lost = plain(2);
  const Bytes after = concat({plain(3), plain(4), plain(5)});
  const std::uint32_t gap_at = rig.next_seq(kA) + 4;
  rig.send(kA, Bytes(cut.begin(), cut.begin() + 4)); // the rest of it is in the lost segment
  rig.send_at(kA, gap_at + static_cast<std::uint32_t>(cut.size() - 4 + lost.size()), after);
  GuardedState& guarded = *rig.dispatcher.shared.state;
  const auto expire = [&] {
    std::lock_guard lock(guarded.mutex);
    expire_stalled_gaps(guarded.state, *rig.dispatcher.shared.locked, 50ms,
                        platform::clock().monotonic());
  };
  const auto waiting = [&] {
    std::lock_guard lock(guarded.mutex);
    return gap_waiting(guarded.state);
  };
  rig.at(1200ms + 200ms);
  expire();
  EXPECT_TRUE(rig.sink->take_raw_messages().empty()) << "the gap is young";
  EXPECT_TRUE(waiting()) << "the dispatch thread keeps waking for the gap";
  rig.at(1200ms + 249ms);
  expire();
  EXPECT_TRUE(rig.sink->take_raw_messages().empty()) << "a sweep waits 50 ms after the last";
  rig.at(1200ms + 250ms);
  expire();
  EXPECT_EQ(seen(rig, {a}).combat,
            (std::vector<Bytes>{payload_of(plain(3)), payload_of(plain(4)), payload_of(plain(5))}));
  EXPECT_FALSE(waiting()) << "nothing is left for the dispatch thread to wake for";
}

// The dispatch thread gives a quiet stream's gap up by itself, within a wake-up.
TEST_F(StreamDispatch, TheDispatchThreadGivesUpAQuietGapByItself) {
  auto queue = std::make_shared<PacketQueue>(std::nullopt);
  const auto sink = std::make_shared<testing::RecordingSink>();
  StreamDispatcher dispatcher(queue, new_capture_store(), sink);
  start_dispatch_thread(dispatcher);
  std::uint32_t seq = 1000;
  for (int i = 0; i < 13; ++i) {
    const Bytes m = marked(static_cast<std::uint8_t>(i));
    queue->try_send(segment(kA, seq, m));
    seq += static_cast<std::uint32_t>(m.size());
  }
  queue->try_send(segment(kA, seq + 100, concat({plain(3), plain(4), plain(5)})));
  ASSERT_TRUE(testing::wait_until([&] { return queue->depth() == 0; }));
  fake.clock.advance(250ms);
  std::vector<Bytes> got;
  EXPECT_TRUE(testing::wait_until([&] {
    for (Bytes& b : sink->take_raw_messages())
      got.push_back(std::move(b));
    return got.size() >= 16;
  }));
  ASSERT_EQ(got.size(), 16u);
  EXPECT_EQ(got.back(), payload_of(plain(5)));
  stop_dispatch_thread(dispatcher);
}

// The platform clock with its reads of monotonic time counted: the dispatch loop reads it
// once a turn.
class CountedClock final : public platform::Clock {
public:
  explicit CountedClock(const platform::Clock& inner) : inner_(inner) {}
  std::chrono::nanoseconds monotonic() const override {
    reads.fetch_add(1);
    return inner_.monotonic();
  }
  std::uint64_t wall_ms() const override { return inner_.wall_ms(); }
  std::int64_t performance_counter() const override { return inner_.performance_counter(); }
  std::int64_t performance_frequency() const override { return inner_.performance_frequency(); }
  void sleep_for(std::chrono::nanoseconds duration) const override { inner_.sleep_for(duration); }

  mutable std::atomic<std::uint64_t> reads{0};

private:
  const platform::Clock& inner_;
};

TEST_F(StreamDispatch, ADispatcherStartedAgainDispatchesAndWaitsForPackets) {
  CountedClock clock(fake.clock);
  const platform::Services previous = platform::install({.clock = &clock});
  auto queue = std::make_shared<PacketQueue>(std::nullopt);
  StreamDispatcher dispatcher(queue, new_capture_store(),
                              std::make_shared<testing::RecordingSink>());
  start_dispatch_thread(dispatcher);
  stop_dispatch_thread(dispatcher);
  start_dispatch_thread(dispatcher);
  std::uint32_t seq = 1000;
  for (int i = 0; i < 13; ++i) {
    const Bytes m = marked(static_cast<std::uint8_t>(i));
    EXPECT_TRUE(queue->try_send(segment(kA, seq, m))) << i;
    seq += static_cast<std::uint32_t>(m.size());
  }
  EXPECT_TRUE(testing::wait_until([&] { return stream_counts(dispatcher).combat == 1; }, 5s));
  const std::uint64_t before = clock.reads.load();
  std::this_thread::sleep_for(300ms);
  EXPECT_LT(clock.reads.load() - before, 100u) << "an idle loop waits up to 50 ms a turn";
  stop_dispatch_thread(dispatcher);
  platform::install(previous);
}

// The platform clock, which hands `late` to the queue at its first read once armed: a
// segment that the capture takes in just after the dispatch thread's first look.
class ArrivingLateClock final : public platform::Clock {
public:
  ArrivingLateClock(const platform::Clock& inner, PacketQueue& queue, CapturedPacket late)
      : inner_(inner), queue_(queue), late_(std::move(late)) {}
  std::chrono::nanoseconds monotonic() const override {
    if (armed.exchange(false)) queue_.try_send(late_);
    return inner_.monotonic();
  }
  std::uint64_t wall_ms() const override { return inner_.wall_ms(); }
  std::int64_t performance_counter() const override { return inner_.performance_counter(); }
  std::int64_t performance_frequency() const override { return inner_.performance_frequency(); }
  void sleep_for(std::chrono::nanoseconds duration) const override { inner_.sleep_for(duration); }

  mutable std::atomic<bool> armed{false};

private:
  const platform::Clock& inner_;
  PacketQueue& queue_;
  CapturedPacket late_;
};

// The program stood still for a second while its stream waited for a missing segment, which
// the capture took in meanwhile: the dispatch thread, waking long past its wait with nothing
// in the queue yet, gives up no gap before it has taken in what came.
TEST_F(StreamDispatch, AProgramThatStoodStillGivesUpNoGapBeforeTakingInWhatCameMeanwhile) {
  auto queue = std::make_shared<PacketQueue>(std::nullopt);
  const auto sink = std::make_shared<testing::RecordingSink>();
  StreamDispatcher dispatcher(queue, new_capture_store(), sink);
  std::uint32_t seq = 1000;
  for (int i = 0; i < 13; ++i) {
    const Bytes m = marked(static_cast<std::uint8_t>(i));
    queue->try_send(segment(kA, seq, m));
    seq += static_cast<std::uint32_t>(m.size());
  }
  const Bytes missing = plain(2), after = concat({plain(3), plain(4)});
  const std::uint32_t after_seq = seq + static_cast<std::uint32_t>(missing.size());
  queue->try_send(segment(kA, after_seq, after));
  ArrivingLateClock clock(fake.clock, *queue, segment(kA, seq, missing));
  const platform::Services previous = platform::install({.clock = &clock});
  dispatcher.shared.running->store(true);
  packet_dispatch_loop(dispatcher.shared, [&](DispatcherState& state, LockedStream& locked,
                                              const CapturedPacket& p, Nanos now) {
    dispatch_packet(state, locked, p, now);
    if (p.sequence == after_seq) {
      fake.clock.advance(1s); // the program stands still, waiting for the missing segment
      clock.armed = true;
    }
    if (p.sequence == seq) dispatcher.shared.running->store(false);
  });
  platform::install(previous);
  const std::vector<Bytes> got = sink->take_raw_messages();
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(std::vector<Bytes>(got.end() - 3, got.end()),
            (std::vector<Bytes>{payload_of(plain(2)), payload_of(plain(3)), payload_of(plain(4))}));
}

TEST(StreamDispatchLog, WritesTheCandidateLockStatisticsAndReleaseLines) {
  testing::FakePlatform fake;
  std::filesystem::create_directories(fake.paths.exe.parent_path());
  const bool debug_mode = base::DEBUG_MODE.exchange(true);
  {
    Rig rig(fake.clock);
    rig.markers(kA, 13, 0s);
    rig.at(1300ms);
    rig.send_at(kA, rig.next_seq(kA) - 11, marked(12)); // a retransmission
    rig.send(kA, plain(1));
    rig.at(6300ms + 1ns);
    rig.send(kOther, plain(2));
    // B's first retransmission comes while debug mode is off: its early line is spent.
    base::DEBUG_MODE = false;
    rig.markers(kB, 13, 7s);
    rig.send_at(kB, rig.next_seq(kB) - 11, marked(12));
    base::DEBUG_MODE = true;
    rig.send_at(kB, rig.next_seq(kB) - 11, marked(12));
  }
  base::DEBUG_MODE = debug_mode;
  const std::string out = testing::read_file(fake.paths.exe.parent_path() / "debug.log");
  for (int n : {1, 12, 13})
    EXPECT_NE(out.find(fmt::format("[DISPATCH-CAND] stream 10.0.0.5:50000->1.2.3.4:7777 "
                                   "magic_hits={} (threshold=12)\n",
                                   n)),
              std::string::npos)
        << n << "\n"
        << out;
  EXPECT_EQ(out.find("magic_hits=2 "), std::string::npos);
  EXPECT_EQ(out.find("magic_hits=14 "), std::string::npos);
  EXPECT_EQ(out.find("out_segments=1"), std::string::npos) << "logged once early, then at 30 s";
  EXPECT_EQ(out.find("port=192.168.1.2"), std::string::npos) << out;
  for (const char* line :
       {"[DISPATCH] combat stream locked: 10.0.0.5:50000->1.2.3.4:7777\n",
        "[METER-REASM] port=10.0.0.5:50000->1.2.3.4:7777 retrans_dropped=1 gap_skips=0 "
        "held_segments=0 out_segments=0 in_bytes=154 out_bytes=143\n",
        "[DISPATCH] lock released (idle>5s): 10.0.0.5:50000->1.2.3.4:7777\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

} // namespace
} // namespace qnvx::capture
