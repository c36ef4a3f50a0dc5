#include "capture/opcode_dispatch.h"

#include "capture/framing.h"
#include "capture/seam_record.h"
#include "capture/varint.h"
#include "platform/services.h"

namespace qnvx::capture {
namespace {

constexpr Opcode kDamageOpcode{0x04, 0x38};

SeamRecord<GameMessageCall>& record() {
  static SeamRecord<GameMessageCall> calls(65'536);
  return calls;
}

bool is_damage(std::span<const std::uint8_t> message) {
  const auto length = read_varint(message, 0);
  if (!length) return false;
  const std::size_t op = opcode_offset(message, 0, length->size, message.size());
  return op + 2 <= message.size() && Opcode{message[op], message[op + 1]} == kDamageOpcode;
}

} // namespace

void dispatch_game_message(DecoderContext& ctx, std::span<const std::uint8_t> message,
                           bool from_bundle) {
  if (is_damage(message)) ctx.last_damage_at = platform::clock().monotonic();
  record().add([&] {
    return GameMessageCall{ctx.name,       ctx.locked,  ctx.shadow,
                           ctx.sense_hook, from_bundle, {message.begin(), message.end()}};
  });
}

std::vector<GameMessageCall> take_game_messages() {
  return record().take();
}

std::uint64_t game_messages_dispatched() {
  return record().calls();
}

} // namespace qnvx::capture
