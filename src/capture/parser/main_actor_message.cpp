#include "capture/parser/main_actor_message.h"

#include <expected>
#include <optional>

#include "base/debug_form.h"
#include "base/debug_log.h"
#include "base/json_tree.h"
#include "capture/character_names.h"
#include "capture/hex_text.h"
#include "capture/varint.h"

namespace qnvx::capture {

using Bytes = std::span<const std::uint8_t>;

namespace main_actor_detail {
namespace {

constexpr std::uint16_t kMinServerId = 1000, kMaxServerId = 9999;
constexpr std::size_t kLoggedBytes = 64;
constexpr std::uint32_t kLoggedSamples = 3;

struct Identity {
  std::uint32_t actor = 0;
  std::string name;
  std::uint16_t server_id = 0;
  std::optional<std::uint8_t> job;
};

std::string refusal_text(const Refusal& refusal) {
  if (!refusal.value) return std::string(refusal.reason);
  return fmt::format("{}={}", refusal.reason, *refusal.value);
}

std::expected<Identity, Refusal> read_identity(Bytes payload) {
  const auto field = find_name(payload);
  if (!field) return std::unexpected(field.error());
  const std::string_view raw(reinterpret_cast<const char*>(payload.data() + field->pos),
                             field->length);
  std::size_t pos = field->pos + field->length;
  const auto server_id = static_cast<std::uint16_t>(payload[pos] | payload[pos + 1] << 8);
  pos += 2;
  if (server_id < kMinServerId || server_id > kMaxServerId)
    return std::unexpected(Refusal{"bad_sid", server_id});
  if (!base::json_form::valid_utf8(raw)) return std::unexpected(Refusal{"bad_utf8_name"});
  auto name = clean_character_name(raw);
  if (!name) return std::unexpected(Refusal{"bad_nickname"});
  Identity identity{field->actor, std::move(*name), server_id, std::nullopt};
  if (pos < payload.size()) identity.job = payload[pos];
  return identity;
}

// The first three accepted messages, as samples of the layout.
void log_sample(IdentitySamples& samples, Bytes payload) {
  std::uint32_t n = samples.logged.load();
  while (n < kLoggedSamples && !samples.logged.compare_exchange_weak(n, n + 1)) {
  }
  if (n < kLoggedSamples && base::DEBUG_MODE)
    base::debug_log("[HP8D] 3336 hex={} n={} len={} extra=?", hex_spaced(payload, kLoggedBytes),
                    n + 1, payload.size());
}

} // namespace

} // namespace main_actor_detail

bool parse_main_actor(CaptureStore& store, GameEventSink& sink, IdentitySamples& samples,
                      std::string_view context, Bytes payload) {
  using namespace main_actor_detail;
  auto identity = read_identity(payload);
  if (!identity) {
    if (!identity.error().reason.empty() && base::DEBUG_MODE)
      base::debug_log("[{}] main actor packet rejected reason={} payload_len={} hex={}", context,
                      refusal_text(identity.error()), payload.size(),
                      hex_spaced(payload, kLoggedBytes));
    return false;
  }
  const Identity& id = *identity;
  remember_actor_name(store, id.actor, id.name);
  sink.on_main_actor({id.actor, id.name, id.job, id.server_id});
  if (base::DEBUG_MODE)
    base::debug_log(
        "[{}] main actor actor={} name={} sid={} job={}", context, id.actor, id.name, id.server_id,
        base::debug_form(id.job ? std::optional<std::uint32_t>(*id.job) : std::nullopt));
  identify_main_actor(store, id.actor, id.name);
  log_sample(samples, payload);
  return true;
}

} // namespace qnvx::capture
