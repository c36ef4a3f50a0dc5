#include "capture/parser/side_messages.h"

namespace qnvx::capture {

bool parse_hp_update(Payload) {
  return false;
}
bool parse_hp_authoritative(Payload) {
  return false;
}
bool parse_entity_info(Payload) {
  return false;
}
bool parse_summon(Payload) {
  return false;
}
bool parse_mob_spawn(Payload) {
  return false;
}
bool parse_zone_change(Payload) {
  return false;
}
bool parse_buff_add(Payload) {
  return false;
}
bool parse_buff_remove(Payload) {
  return false;
}
bool parse_party_roster(Payload) {
  return false;
}
bool parse_character_name(Payload) {
  return false;
}
bool parse_combat_power(Payload) {
  return false;
}
bool scan_aether_values(Payload) {
  return false;
}
void log_aether_raw(Payload, bool) {}

} // namespace qnvx::capture
