#include "capture/cast_probe.h"

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/debug_log.h"
#include "capture/field_reader.h"
#include "capture/hex_text.h"
#include "platform/services.h"

namespace qnvx::capture {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint32_t kFreeLinesPerKey = 40;
constexpr std::uint64_t kLaterLineEveryMs = 3'000;
constexpr std::uint64_t kLineCap = 20'000;
constexpr std::uint64_t kHeartbeatEveryMs = 60'000;
constexpr std::size_t kFirstLineHexBytes = 160;
constexpr std::size_t kLaterHexBytes = 32;
constexpr std::size_t kMaxUpdateItems = 32;

// How an allowed line is written.
struct LineShape {
  bool first = false; // its key's first line
  bool tail = false;  // its key is past its free lines
};

std::optional<LineShape> probe_quota(CastProbeQuota& q, ProbeKind kind, std::uint32_t skill) {
  std::lock_guard lock(q.mutex);
  const std::uint64_t now = platform::clock().monotonic_ms();
  auto found = q.keys.find({kind, skill});
  if (found == q.keys.end()) {
    if (q.keys.size() >= kMaxProbeKeys) return std::nullopt;
    found = q.keys.try_emplace({kind, skill}).first;
  }
  ProbeKeyQuota& key = found->second;
  if (key.lines >= kFreeLinesPerKey && now - key.last_ms < kLaterLineEveryMs) return std::nullopt;
  key.last_ms = now;
  ++key.lines;
  const std::uint64_t used = q.lines.fetch_add(1);
  if (kind == ProbeKind::update || used < kLineCap) {
    return LineShape{key.lines == 1, key.lines > kFreeLinesPerKey};
  }
  if (!q.last_exhausted_ms) {
    base::debug_log("[CD-PROBE] quota-exhausted used={} cap={} —— 技能施放(start)/充能(charge)"
                    "明细到此为止；★0x4738 冷却同步(update)不受本配额限制，仍会照常记录；此后每 "
                    "{}s 一行心跳证明探针还活着",
                    used, kLineCap, kHeartbeatEveryMs / 1000);
    q.last_exhausted_ms = now;
  } else if (now - *q.last_exhausted_ms >= kHeartbeatEveryMs) {
    base::debug_log("[CD-PROBE] quota-exhausted heartbeat used={} —— 明细仍停，update 仍在记",
                    used);
    q.last_exhausted_ms = now;
  }
  return std::nullopt;
}

void write_probe_line(CastProbeQuota& quota, ProbeKind kind, std::uint32_t skill, std::string head,
                      Bytes payload) {
  const auto shape = probe_quota(quota, kind, skill);
  if (!shape) return;
  base::debug_log("{} len={} hex={}{}", head, payload.size(),
                  hex_spaced(payload, shape->first ? kFirstLineHexBytes : kLaterHexBytes),
                  shape->tail ? " tail=1" : "");
}

struct CastStart {
  std::uint32_t actor = 0, flags = 0, skill = 0, action = 0, flags2 = 0, target = 0;
  std::uint32_t cooltime_ms = 0, charges = 0, recharge_ms = 0;
};

// The cast start, or the label of the first field missing (with the skill when it was read).
struct CastStartFailure {
  std::string_view reason;
  std::uint32_t skill = 0;
};

std::expected<CastStart, CastStartFailure> read_cast_start(Bytes payload) {
  if (payload.size() < 4) return std::unexpected(CastStartFailure{"too-short"});
  FieldReader r{payload, 2};
  CastStart c;
  std::string_view missing;
  auto take = [&]<class T>(std::optional<T> value, std::string_view label,
                           std::uint32_t* out = nullptr) {
    if (!value) missing = label;
    if (value && out) *out = *value;
    return value.has_value();
  };
  auto skip = [&](std::size_t n, std::string_view label) {
    if (payload.size() - r.pos < n)
      missing = label;
    else
      r.pos += n;
    return missing.empty();
  };
  const bool whole =
      take(r.varint(), "actor-varint", &c.actor) && take(r.u8(), "flags", &c.flags) &&
      take(r.u32(), "skill-u32", &c.skill) && take(r.u8(), "action", &c.action) &&
      (!(c.flags & 0x01) || take(r.u8(), "flag1-pad")) && take(r.u8(), "flags2", &c.flags2) &&
      take(r.varint(), "target-varint", &c.target) &&
      (!(c.flags2 & 0x01) || take(r.u32(), "f2-pad-u32")) && take(r.u32(), "unknown-u32") &&
      (!(c.flags2 & 0x02) || skip(12, "f2-skip12")) && take(r.varint(), "unknown-varint") &&
      take(r.u8(), "unknown-u8") && (!(c.flags & 0x02) || take(r.varint(), "flag2-varint")) &&
      take(r.varint(), "cooltime-varint", &c.cooltime_ms) &&
      (!(c.flags & 0x04) || take(r.u8(), "charges", &c.charges)) &&
      (!(c.flags & 0x08) || take(r.varint(), "recharge-varint", &c.recharge_ms));
  if (!whole) return std::unexpected(CastStartFailure{missing, c.skill});
  return c;
}

void probe_cast_start(CastProbeQuota& quota, Bytes payload) {
  const auto c = read_cast_start(payload);
  if (!c) {
    write_probe_line(quota, ProbeKind::start, c.error().skill,
                     fmt::format("[CD-PROBE] start-fail reason={}", c.error().reason), payload);
    return;
  }
  write_probe_line(quota, ProbeKind::start, c->skill,
                   fmt::format("[CD-PROBE] start actor={} skill={} flags=0x{:02X} f2=0x{:02X} "
                               "target={} action={} cd_ms={} charges={} recharge_ms={} ok=1",
                               c->actor, c->skill, c->flags, c->flags2, c->target, c->action,
                               c->cooltime_ms, c->charges, c->recharge_ms),
                   payload);
}

void probe_cooldown_update(CastProbeQuota& quota, Bytes payload) {
  FieldReader r{payload, 2};
  const auto count = r.varint();
  std::vector<std::pair<std::uint32_t, std::uint32_t>> items;
  for (std::size_t i = 0; count && i < std::min<std::size_t>(*count, kMaxUpdateItems); ++i) {
    const std::size_t at = r.pos;
    const auto skill = r.u32();
    const auto value = skill ? r.varint() : std::nullopt;
    if (!value) {
      r.pos = at;
      break;
    }
    items.emplace_back(*skill, *value);
  }
  std::vector<std::string> listed;
  for (const auto& [skill, value] : items)
    listed.push_back(fmt::format("{}:{}", skill, value));
  write_probe_line(quota, ProbeKind::update, items.empty() ? 0 : items.front().first,
                   fmt::format("[CD-PROBE] update count={} got={} items=[{}]",
                               count ? std::int64_t{*count} : -1, items.size(),
                               fmt::join(listed, ",")),
                   payload);
}

void probe_charge(CastProbeQuota& quota, Bytes payload) {
  FieldReader r{payload, 2};
  const std::uint8_t flags = r.u8().value_or(0xFF);
  const std::uint32_t skill = r.u32().value_or(0);
  const std::uint32_t count = flags & 0x01 ? r.u8().value_or(0xFF) : 0;
  std::int64_t remaining_ms = 0;
  if (flags & 0x02) {
    const auto v = r.varint();
    remaining_ms = v ? std::int64_t{*v} : -1;
  }
  write_probe_line(quota, ProbeKind::charge, skill,
                   fmt::format("[CD-PROBE] charge skill={} flags=0x{:02X} count={} remaining_ms={}",
                               skill, flags, count, remaining_ms),
                   payload);
}

} // namespace

void probe_skill_cast(CastProbeQuota& quota, std::uint8_t op0, Bytes payload) {
  switch (op0) {
  case 0x02:
    probe_cast_start(quota, payload);
    break;
  case 0x47:
    probe_cooldown_update(quota, payload);
    break;
  case 0x22:
    probe_charge(quota, payload);
    break;
  default:
    break;
  }
}

} // namespace qnvx::capture
