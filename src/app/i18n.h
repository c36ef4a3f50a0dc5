// i18n.h - the back end's own texts in zh-CN, zh-TW, ko and en.
//
// Texts are looked up by key in the language of UI_LANGUAGE; a key missing there falls back
// to zh-CN, and a key missing everywhere is given back as it stands. Placeholders "{name}"
// are filled by i18n_format, pair by pair, each pair working on the result of the ones before.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace qnvx::app {

// The current language: 0 zh-CN, 1 zh-TW, 2 ko, 3 en. Every start begins at 0.
inline std::atomic<std::uint8_t> UI_LANGUAGE{0};

// "zh-TW" 1, "ko" 2, "en" 3, any other code 0.
std::uint8_t language_byte(std::string_view code);
std::string_view language_code(std::uint8_t byte);
void set_ui_language(std::string_view code);

std::string i18n_text(std::string_view key);
std::string i18n_format(std::string_view key,
                        std::initializer_list<std::pair<std::string_view, std::string_view>> pairs);

// The language code of the user's display language.
std::string_view system_ui_language();
// The language code of a Windows display-language identifier: Korean "ko"; Chinese with
// sub-language 1, 3, 4 or 17 "zh-TW", other Chinese "zh-CN"; anything else "en".
std::string_view ui_language_of(std::uint16_t language_id);

} // namespace qnvx::app
