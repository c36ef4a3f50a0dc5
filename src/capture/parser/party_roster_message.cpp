#include "capture/parser/party_roster_message.h"

#include <algorithm>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/debug_log.h"
#include "base/json_tree.h"
#include "capture/field_reader.h"
#include "capture/hex_text.h"

namespace qnvx::capture {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kLongestRosterName = 40; // of the party and of each member
constexpr std::uint32_t kLargestParty = 12;
constexpr std::size_t kMemberHead = 20; // bytes a member record needs before its name ends
constexpr std::uint32_t kHighestLevel = 200;
constexpr std::uint32_t kHighestGear = 1'000'000;
constexpr std::uint64_t kHighestPower = 100'000'000;
constexpr std::size_t kAnchorGap = 10;
constexpr std::size_t kNearBytes = 22;
constexpr std::size_t kNextWindow = 32, kVacantWindow = 48, kResyncWindow = 64;

std::optional<std::string> utf8_text(Bytes bytes, std::size_t pos, std::size_t length) {
  if (pos > bytes.size() || bytes.size() - pos < length) return std::nullopt;
  std::string text(reinterpret_cast<const char*>(bytes.data() + pos), length);
  if (!base::json_form::valid_utf8(text)) return std::nullopt;
  return text;
}

// The record of slot `slot` between `from` and `from + window`: its slot byte, a world id of
// 1..9,999 in its character id and a name that reads.
std::optional<std::size_t> find_name_record(Bytes p, std::uint32_t slot, std::size_t from,
                                            std::size_t window) {
  if (p.size() < 12) return std::nullopt;
  for (std::size_t i = from; i <= std::min(p.size() - 12, from + window); ++i) {
    const std::uint16_t world = *read_le<std::uint16_t>(p, i + 8);
    const std::size_t length = p[i + 10];
    if (p[i + 1] == slot && world >= 1 && world <= 9'999 && length >= 1 &&
        length <= kLongestRosterName && utf8_text(p, i + 11, length))
      return i;
  }
  return std::nullopt;
}

// A vacant record of slot `slot` within 32 bytes of `from`: 00, the slot, nine zero bytes.
std::optional<std::size_t> find_vacant_record(Bytes p, std::uint32_t slot, std::size_t from) {
  if (p.size() < 11) return std::nullopt;
  for (std::size_t i = from; i <= std::min(p.size() - 11, from + kNextWindow); ++i)
    if (p[i] == 0 && p[i + 1] == slot &&
        std::ranges::all_of(p.subspan(i + 2, 9), [](std::uint8_t b) { return b == 0; }))
      return i;
  return std::nullopt;
}

struct Header {
  std::string party;
  std::uint32_t dungeon = 0;
  std::uint32_t declared = 0;
  std::size_t first_member = 0;
};

std::optional<Header> read_header(Bytes p) {
  if (p.size() < 7) return std::nullopt;
  const std::size_t n = p[6];
  if (n < 1 || n > kLongestRosterName) return std::nullopt;
  auto party = utf8_text(p, 7, n);
  if (!party || p.size() <= 7 + n || p[7 + n] < 1 || p[7 + n] > kLargestParty) return std::nullopt;
  const auto dungeon = read_le<std::uint32_t>(p, 8 + n);
  const auto declared = read_varint(p, 25 + n);
  if (!dungeon || !declared || declared->value < 1 || declared->value > kLargestParty)
    return std::nullopt;
  return Header{std::move(*party), *dungeon, declared->value, 25 + n + declared->size};
}

struct DiagnosticMember {
  std::uint8_t slot = 0;
  std::string name;
  std::uint64_t combat_power = 0;
  std::size_t offset = 0;
  std::size_t name_length = 0;
  std::uint16_t world_id = 0;
  std::uint16_t echo = 0;
};

struct Roster {
  std::vector<RosterMemberRecord> members;
  std::vector<DiagnosticMember> diagnostics;
  std::vector<std::string> reasons;
  std::uint32_t vacant = 0;
  bool complete = false;
};

// The anchor of a member whose fixed fields end at `fields_end` (N + 12).
std::optional<std::size_t> find_anchor(Bytes p, std::size_t fields_end, std::uint16_t world) {
  for (std::size_t x = fields_end; x <= fields_end + kAnchorGap && x + 2 <= p.size(); ++x)
    if (*read_le<std::uint16_t>(p, x) == world) return x;
  for (std::size_t x = fields_end; x < fields_end + kAnchorGap; ++x) {
    const auto echo = read_le<std::uint16_t>(p, x);
    const auto power = read_le<std::uint64_t>(p, x + 5);
    if (echo && power && *echo < 3'000 && p[x + 4] >= 1 && p[x + 4] <= 4 && *power >= 1 &&
        *power <= kHighestPower)
      return x;
  }
  return std::nullopt;
}

std::string near_anchor(Bytes p, std::size_t from) {
  const Bytes rest = p.subspan(std::min(from, p.size()));
  const Bytes near = rest.first(std::min(kNearBytes, rest.size()));
  if (near.empty()) return "<empty>";
  std::string text = hex_spaced(near);
  if (near.size() < kNearBytes) text += fmt::format(" !short={}B", near.size());
  return text;
}

struct ReadMember {
  RosterMemberRecord member;
  DiagnosticMember diagnostic;
  std::size_t end = 0; // X + 13
};

// Why a member record did not read, and where the search for the next slot starts.
struct MemberFault {
  std::string reason;
  std::size_t resume_at = 0;
  bool drops_message = false; // the combat power is cut off by the end of the message
};

// The member record at `at`, whose name length is not 0 and whose first 20 bytes lie within
// the message.
std::expected<ReadMember, MemberFault> read_member(Bytes p, std::size_t at) {
  const std::uint8_t slot = p[at + 1];
  const std::uint64_t character_id = *read_le<std::uint64_t>(p, at + 2);
  const auto world = static_cast<std::uint16_t>(character_id >> 48);
  const std::size_t length = p[at + 10];
  if (length > kLongestRosterName || at + 11 + length > p.size())
    return std::unexpected(MemberFault{fmt::format("nick_len={}@{}", length, at), at + 11});
  auto name = utf8_text(p, at + 11, length);
  if (!name) return std::unexpected(MemberFault{fmt::format("bad_utf8@{}", at), at + 11});
  const std::size_t fields = at + 11 + length; // N
  if (fields + 12 > p.size())
    return std::unexpected(MemberFault{fmt::format("short_fields@{}", at), fields});
  const std::uint32_t class_id = *read_le<std::uint32_t>(p, fields);
  const std::uint32_t level = *read_le<std::uint32_t>(p, fields + 4);
  const std::uint32_t gear = *read_le<std::uint32_t>(p, fields + 8);
  if (level < 1 || level > kHighestLevel)
    return std::unexpected(MemberFault{fmt::format("level={}@{}", level, at), fields + 8});
  if (gear > kHighestGear)
    return std::unexpected(MemberFault{fmt::format("gear={}@{}", gear, at), fields + 12});
  const auto anchor = find_anchor(p, fields + 12, world);
  if (!anchor)
    return std::unexpected(MemberFault{fmt::format("no_world_id_anchor@{} nl={} want={} near={}",
                                                   at, length, world, near_anchor(p, fields + 12)),
                                       fields + 12});
  const std::uint16_t echo = read_le<std::uint16_t>(p, *anchor).value_or(0);
  if (*anchor + 13 > p.size()) return std::unexpected(MemberFault{{}, 0, true});
  const std::uint64_t power = *read_le<std::uint64_t>(p, *anchor + 5);
  if (power > kHighestPower)
    return std::unexpected(MemberFault{fmt::format("cpower={}@{}", power, at), *anchor + 13});
  return ReadMember{{*name, class_id, power, character_id, level, gear, world, slot},
                    {slot, std::move(*name), power, at, length, world, echo},
                    *anchor + 13};
}

// The record of the slot after `slot`: a named one within `window`, else a vacant one.
std::optional<std::size_t> find_next_slot(Bytes p, std::uint32_t slot, std::size_t from,
                                          std::size_t window) {
  if (auto next = find_name_record(p, slot + 1, from, window)) return next;
  return find_vacant_record(p, slot + 1, from);
}

// Reads the members; nothing when the message must be dropped.
std::optional<Roster> read_members(Bytes p, const Header& header) {
  Roster roster;
  std::size_t pos = header.first_member;
  for (std::uint32_t attempts = 0; attempts < header.declared; ++attempts) {
    if (pos + kMemberHead > p.size()) {
      roster.reasons.push_back(fmt::format("short_at={}", pos));
      return roster;
    }
    const std::size_t at = pos;
    const std::uint8_t slot = p[at + 1];
    std::optional<std::size_t> next;
    if (p[at + 10] == 0) { // vacant
      for (std::uint32_t s = slot + 1u; !next && s <= header.declared; ++s)
        next = find_name_record(p, s, at + 11, kVacantWindow * (s - slot));
      if (!next) {
        roster.complete = roster.reasons.empty();
        return roster;
      }
      ++roster.vacant;
    } else if (auto read = read_member(p, at); !read) {
      if (read.error().drops_message) return std::nullopt;
      next = find_next_slot(p, slot, read.error().resume_at, kResyncWindow);
      roster.reasons.push_back(read.error().reason + (next ? "" : ":tail_lost"));
    } else {
      const std::size_t end = read->end;
      roster.members.push_back(std::move(read->member));
      roster.diagnostics.push_back(std::move(read->diagnostic));
      if (slot >= header.declared) {
        roster.complete = roster.reasons.empty();
        return roster;
      }
      next = find_next_slot(p, slot, end, kNextWindow);
      if (!next) roster.reasons.push_back(fmt::format("next_member_lost@{}", end));
    }
    if (!next) return roster;
    pos = *next;
  }
  return roster;
}

// Writes the report unless it repeats the last one written.
void log_roster(RosterReports& reports, const Header& header, const Roster& roster) {
  std::vector<std::string> lines;
  for (const DiagnosticMember& m : roster.diagnostics)
    lines.push_back(fmt::format(
        "[ROSTER-MEM] slot={} name={} cpower={}k raw={} raw_off={} len={} sid={} echo={}", m.slot,
        m.name, m.combat_power / 1000, m.combat_power, m.offset, m.name_length, m.world_id,
        m.echo));
  lines.push_back(fmt::format("[ROSTER-SUM] party='{}' dungeon={} declared={} decoded={} "
                              "vacant={} complete={} aborts=[{}]",
                              header.party, header.dungeon, header.declared, roster.members.size(),
                              roster.vacant, roster.complete, fmt::join(roster.reasons, " | ")));
  std::string report = fmt::format("{}", fmt::join(lines, "\n"));
  std::lock_guard lock(reports.mutex);
  if (report == reports.last) return;
  reports.last = std::move(report);
  if (base::DEBUG_MODE)
    for (std::string& line : lines)
      base::debug_log_string(std::move(line));
}

} // namespace

bool parse_party_roster(RosterReports& reports, GameEventSink& sink, Bytes payload) {
  const auto header = read_header(payload);
  if (!header) return false;
  const auto roster = read_members(payload, *header);
  if (!roster) return false;
  log_roster(reports, *header, *roster);
  sink.on_roster({roster->members, roster->complete, header->dungeon, header->party});
  return true;
}

} // namespace qnvx::capture
