#include <gtest/gtest.h>

#include "app/i18n.h"

namespace qnvx::app {
namespace {

struct LanguageGuard {
  ~LanguageGuard() { UI_LANGUAGE = 0; }
};

TEST(I18n, EveryKeyHasItsTextInEachLanguage) {
  LanguageGuard guard;
  struct Case {
    const char* key;
    std::uint8_t language;
    const char* text;
  };
  const Case cases[] = {
      {"err.no_key", 0, "请先添加技能键"},
      {"err.no_key", 1, "請先新增技能鍵"},
      {"err.no_key", 2, "스킬 키를 먼저 추가하세요"},
      {"err.no_key", 3, "Please add a skill key first"},
      {"menu.quit", 3, "Quit"},
      {"err.hk_dup_slot", 3,
       R"({k} is already used by "{name}". One key cannot serve two hotkeys)"},
      {"wv2.title", 2, "aionTessavo"},
      {"err.seq_max", 3, "A profile holds at most {n} sequences; delete one first"},
  };
  for (const auto& c : cases) {
    UI_LANGUAGE = c.language;
    EXPECT_EQ(i18n_text(c.key), c.text) << c.key << " " << int(c.language);
  }
  UI_LANGUAGE = 3;
  EXPECT_EQ(i18n_text("wv2.msg"),
            "WebView2 Runtime (a required component) was not found on this system, the app "
            "cannot start.\n\nPlease install WebView2 Runtime while online, then reopen this "
            "app.\nDownload: https://developer.microsoft.com/microsoft-edge/webview2/");
  for (std::uint8_t lang = 0; lang < 4; ++lang) {
    UI_LANGUAGE = lang;
    EXPECT_EQ(i18n_text("err.nope"), "err.nope");
  }
}

TEST(I18n, PlaceholdersAreFilledPairByPair) {
  LanguageGuard guard;
  UI_LANGUAGE = 3;
  EXPECT_EQ(i18n_format("err.cfg_write", {{"e", "Access is denied. (os error 5)"}}),
            "Failed to write config: Access is denied. (os error 5)");
  const std::string partly = i18n_format("err.key_hk_conflict", {{"k", "F1"}});
  EXPECT_NE(partly.find("{name}"), std::string::npos);
  EXPECT_NE(partly.find("{hk}"), std::string::npos);
  EXPECT_EQ(partly.find("{k}"), std::string::npos);
  // The second pair also fills what the first one inserted.
  EXPECT_EQ(i18n_format("err.profile_name_dup", {{"k", "{name}"}, {"name", "A"}}),
            "Profile name A is already used by another profile");
  EXPECT_EQ(i18n_format("err.profile_name_dup", {{"zzz", "1"}}),
            "Profile name {k} is already used by another profile");
}

TEST(I18n, LanguageCodesAndDisplayLanguages) {
  LanguageGuard guard;
  for (auto [code, byte] : std::initializer_list<std::pair<const char*, int>>{
           {"zh-CN", 0}, {"zh-TW", 1}, {"ko", 2}, {"en", 3}, {"ja", 0}, {"EN", 0}, {"", 0}}) {
    set_ui_language(code);
    EXPECT_EQ(UI_LANGUAGE, byte) << code;
  }
  for (auto [id, code] :
       std::initializer_list<std::pair<std::uint16_t, const char*>>{{0x0404, "zh-TW"},
                                                                    {0x0804, "zh-CN"},
                                                                    {0x0C04, "zh-TW"},
                                                                    {0x1004, "zh-TW"},
                                                                    {0x1404, "zh-CN"},
                                                                    {0x7C04, "zh-CN"},
                                                                    {0x0412, "ko"},
                                                                    {0x0409, "en"},
                                                                    {0x0411, "en"}})
    EXPECT_EQ(ui_language_of(id), code) << std::hex << id;
}

} // namespace
} // namespace qnvx::app
