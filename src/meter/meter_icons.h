// meter_icons.h - the built-in pictures of the meter pages as PNG data URLs.
//
// The class icons (class key -> picture), the skill icons (the game's icon keys: short codes,
// long codes, item names -> picture), the boss picture and the aether picture come from
// data/meter/ (class_icons.json, skill_icons.json, boss_icon.json {"boss": base64},
// aether_icon.json {"aether": base64}). Each is read on every call: the pages ask once when
// they load, so nothing is kept.
#pragma once

#include <nlohmann/json.hpp>

namespace qnvx::meter {

// {"skills": {key: url}, "classes": {key: url}, "boss": url or null, "aether": url or null};
// a map that cannot be read is empty and a picture that cannot be read is null.
nlohmann::ordered_json meter_ui_icons();
// The buff pictures (buff_icons.json): four-digit short buff code -> url; empty when the table
// cannot be read.
nlohmann::ordered_json meter_buff_icons();

} // namespace qnvx::meter
