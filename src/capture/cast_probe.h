// cast_probe.h - the cast probe: decodes the game's cast-start (02 38), cooldown-update
// (47 38) and charge (22 38) messages into "[CD-PROBE]" lines, as evidence about skill
// cooldowns. The lines are written whatever the debug mode; quotas bound them instead.
//
// Quota, per kind and skill code: a key writes its first 40 lines freely, then one line per
// 3,000 ms (refusals are silent). Every line a key allows counts in the quota's lines; once that
// count had reached 20,000, start and charge lines stop (the first such refusal says so,
// later ones write a heartbeat at most once a minute) while update lines go on. A line ends
// with the message's hex: 160 bytes for its key's first line, 32 after that, and " tail=1"
// once the key is past its first 40 lines. Skill codes come off the wire, so the quota keeps
// at most kMaxProbeKeys keys: a key past them is refused like any line over its quota.
//
//   02 38  actor varint, flags u8, skill u32, action u8, [pad u8: flags 0x01], flags2 u8,
//          target varint, [u32: flags2 0x01], u32, [12 bytes: flags2 0x02], varint, u8,
//          [varint: flags 0x02], cooltime varint (ms), [charges u8: flags 0x04],
//          [recharge varint (ms): flags 0x08]
//   47 38  count varint, then up to 32 items of skill u32 and value varint
//   22 38  flags u8, skill u32, [count u8: flags 0x01], [remaining varint (ms): flags 0x02]
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <utility>

namespace qnvx::capture {

enum class ProbeKind : std::uint8_t { start = 0, update = 1, charge = 2 };

// Far more than the skills of every class in view, and a few hundred KiB at most.
inline constexpr std::size_t kMaxProbeKeys = 4096;

struct ProbeKeyQuota {
  std::uint64_t last_ms = 0; // monotonic
  std::uint32_t lines = 0;
};

// One capture's quota (a part of its DecodeDiagnostics).
struct CastProbeQuota {
  std::mutex mutex;
  std::map<std::pair<ProbeKind, std::uint32_t>, ProbeKeyQuota> keys; // by kind and skill code
  std::optional<std::uint64_t> last_exhausted_ms;                    // monotonic
  std::atomic<std::uint64_t> lines{0};                               // every line allowed
};

// `payload`: the message from its opcode on.
void probe_skill_cast(CastProbeQuota& quota, std::uint8_t op0,
                      std::span<const std::uint8_t> payload);

} // namespace qnvx::capture
