// party_roster_message.h - the 02 97 message: the user's party with its members.
//
//   0   02 97, 4 bytes not used
//   6   party name length n (1..40), the name (UTF-8), a byte 1..12, dungeon id u32,
//       13 bytes not used, the declared member count varint (1..12)
//   then per member at P: a byte, slot u8, character id u64 (top 16 bits: world id), name
//   length L (0: a vacant slot) and the name, class id u32, level u32 (1..200), gear score
//   u32 (<= 1,000,000), a gap of 0..10 bytes, then the anchor X: echo u16, 3 bytes, combat
//   power u64 (<= 100,000,000) at X + 5
//
// The anchor is the first u16 equal to the world id, else the first place that looks like
// one. A member that does not read adds an abort reason and the reading resynchronises on
// the record of the next slot; members read before an abort still go to the sink,
// with the roster marked incomplete. Only a header that does not read, or a combat power cut
// off by the end of the message, drops the whole message. The report lines are written
// only when they differ from the last report, which a RosterReports keeps, one per capture
// (its decoding diagnostics hold it, decode_diagnostics.h).
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "capture/game_events.h"

namespace qnvx::capture {

// The last roster report written.
struct RosterReports {
  std::mutex mutex;
  std::string last;
};

// Whether the message was a roster the sink received.
bool parse_party_roster(RosterReports& reports, GameEventSink& sink,
                        std::span<const std::uint8_t> payload);

} // namespace qnvx::capture
