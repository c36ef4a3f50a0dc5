// cast_probe.h - the cast probe: decodes the game's cast-start (02 38), cooldown-update
// (47 38) and charge (22 38) messages into log lines, as evidence about skill cooldowns.
// It comes with the decoding diagnostics and does nothing yet.
#pragma once

#include <cstdint>
#include <span>

namespace qnvx::capture {

// `payload`: the message from its opcode on.
void probe_skill_cast(std::uint8_t op0, std::span<const std::uint8_t> payload);

} // namespace qnvx::capture
