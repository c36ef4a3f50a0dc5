// combat_stream.h - the game's combat stream as the capture benchmarks send it: segments of
// one server-to-client stream, the message that carries the marker, 04 38 messages of two
// hits by the main actor, and the fakes the capture pipeline runs on.
#pragma once

#include <cstdint>

#include "damage_messages.h"
#include "meter/meter_engine.h"
#include "pcap_writer.h"
#include "platform/fake/fake_env.h"
#include "platform/fake/fake_paths.h"
#include "platform/services.h"
#include "temp_dir.h"

namespace qnvx::bench {

inline constexpr std::uint32_t kRecordsPerHitMessage = 2;

struct ServerStream {
  testing::Endpoint server;
  testing::Endpoint client{{10, 0, 0, 5}, 50'000};
  std::uint32_t seq = 1;
};

// The stream's next segment, carrying `payload`.
inline testing::Frame segment(ServerStream& s, testing::Bytes payload, double time) {
  testing::Frame f;
  f.source = s.server;
  f.destination = s.client;
  f.seq = s.seq;
  f.time = time;
  s.seq += static_cast<std::uint32_t>(payload.size());
  f.payload = std::move(payload);
  return f;
}

// One whole message of opcode 00 36, so the marker 0E 00 36 is its start.
inline testing::Bytes marker_message() {
  return testing::concat({testing::Bytes{0x0E, 0x00, 0x36}, testing::Bytes(8, 0x11)});
}

// The `n`th message of two hits of the main actor 7 on one target, the first from behind
// every fourth time.
inline testing::Bytes hits(std::size_t n) {
  testing::Bytes block(12, 0);
  block[2] = n % 4 == 0 ? 1 : 0;
  const auto target = static_cast<std::uint32_t>(1000 + n % 50);
  return testing::framed(
      testing::hit_message(
          {{.target = target,
            .switch_field = {0x15},
            .skill = 11'020'034,
            .block = block,
            .tail = testing::varints({1, static_cast<std::uint32_t>(1000 + n % 997)})},
           {.target = target,
            .skill = 12'000'000 + static_cast<std::uint32_t>(n % 7),
            .tail = testing::varints({0, 5, 800, 3, 300, 300, 300})}}),
      3);
}

// The services of a pipeline run, installed while it lives: a fresh folder for the store's
// data, settings and corpus, an environment the run may set, and `packet_source` when given.
// The meter engine the store feeds is started too.
struct PipelineServices {
  explicit PipelineServices(platform::PacketSource* packet_source = nullptr)
      : previous(
            platform::install({.env = &env, .paths = &paths, .packet_source = packet_source})) {
    meter::init_meter_engine();
  }
  ~PipelineServices() { platform::install(previous); }
  PipelineServices(const PipelineServices&) = delete;
  PipelineServices& operator=(const PipelineServices&) = delete;

  testing::TempDir dir;
  platform::FakePaths paths{dir.path()};
  platform::FakeEnv env;
  platform::Services previous;
};

} // namespace qnvx::bench
