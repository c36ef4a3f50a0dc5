// identity_events.h - what the meter service keeps of the identity records it is handed.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace qnvx::meter {

// SERVER_ID: the last non-zero server id of a main-actor profile record; 0 before one.
inline std::atomic<std::uint32_t> SERVER_ID{0};

// The identification record of the user's own character.
void on_main_actor_packet(std::uint32_t id, const std::string& name);

} // namespace qnvx::meter
