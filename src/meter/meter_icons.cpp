#include "meter/meter_icons.h"

#include <string_view>

#include "meter/reference_data.h"

namespace qnvx::meter {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kDataUrlPrefix = "data:image/png;base64,";

Json parsed(std::string_view file) {
  return Json::parse(builtin_meter_data(file), nullptr, /*allow_exceptions=*/false);
}

Json data_url(const Json& base64) {
  if (!base64.is_string()) return nullptr;
  return std::string(kDataUrlPrefix) + base64.get<std::string>();
}

Json icon_map(std::string_view file) {
  Json map = Json::object();
  const Json document = parsed(file);
  if (!document.is_object()) return map;
  for (const auto& [key, value] : document.items())
    if (value.is_string()) map[key] = data_url(value);
  return map;
}

Json one_icon(std::string_view file, std::string_view key) {
  const Json document = parsed(file);
  if (!document.is_object() || !document.contains(key)) return nullptr;
  return data_url(document[std::string(key)]);
}

} // namespace

Json meter_ui_icons() {
  return {{"skills", icon_map("skill_icons.json")},
          {"classes", icon_map("class_icons.json")},
          {"boss", one_icon("boss_icon.json", "boss")},
          {"aether", one_icon("aether_icon.json", "aether")}};
}

Json meter_buff_icons() {
  return icon_map("buff_icons.json");
}

} // namespace qnvx::meter
