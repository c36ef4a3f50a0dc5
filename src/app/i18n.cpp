#include "app/i18n.h"

#include <array>

#include "platform/services.h"

namespace qnvx::app {
namespace {

constexpr std::array<std::string_view, 4> kCodes{"zh-CN", "zh-TW", "ko", "en"};

struct Entry {
  std::string_view key;
  std::array<std::string_view, 4> text; // by language byte
};

// Every key with its text in each language.
constexpr Entry kMessages[] = {
    {"err.no_key",
     {"请先添加技能键", "請先新增技能鍵", "스킬 키를 먼저 추가하세요",
      "Please add a skill key first"}},
    {"err.invalid_key", {"无效按键", "無效按鍵", "잘못된 키", "Invalid key"}},
    {"err.profile_missing",
     {"方案不存在", "方案不存在", "프로필을 찾을 수 없습니다", "Profile not found"}},
    {"err.profile_name_dup",
     {"方案名「{k}」已被其他方案使用", "方案名「{k}」已被其他方案使用",
      "이름 {k}은(는) 다른 프로필에서 이미 사용 중입니다",
      "Profile name {k} is already used by another profile"}},
    {"err.profile_name_len",
     {"方案名最长 20 个字", "方案名最長 20 個字", "프로필 이름은 최대 20자입니다",
      "Profile name is limited to 20 characters"}},
    {"err.keep_one",
     {"至少保留一个方案", "至少保留一個方案", "프로필은 최소 1개 유지해야 합니다",
      "Keep at least one profile"}},
    {"toast.scheme.name.required",
     {"请输入方案名", "請輸入方案名", "프로필 이름을 입력하세요", "Please enter a profile name"}},
    {"err.key_seq_conflict",
     {"该键已被技能序列占用为触发键，请先修改或删除对应序列",
      "該鍵已被技能序列佔用為觸發鍵，請先修改或刪除對應序列",
      "이 키는 스킬 시퀀스 트리거 키로 사용 중입니다. 먼저 해당 시퀀스를 수정하거나 삭제하세요",
      "This key is already used as a sequence trigger key. Modify or delete that sequence first"}},
    {"err.key_hk_conflict",
     {"「{k}」已经是「{name}」的快捷键（{hk}"
      "），加进连发也不会生效——请先在设置里把那项快捷键改掉，或换一个键",
      "「{k}」已經是「{name}」的快速鍵（{hk}"
      "），加進連發也不會生效——請先在設定裡把那項快速鍵改掉，或換一個鍵",
      "「{k}」은(는) 이미 「{name}」의 단축키({hk})입니다. 연사 키로 추가해도 동작하지 않습니다. "
      "먼저 설정에서 해당 단축키를 바꾸거나 다른 키를 사용하세요",
      "'{k}' is already the hotkey for '{name}' ({hk}). Adding it as a spam key will not work - "
      "change that hotkey in Settings first, or pick another key"}},
    {"err.seq_key_conflict",
     {"按键 {k} 已在单键连发白名单中，不能同时作为序列触发键",
      "按鍵 {k} 已在單鍵連發白名單中，不能同時作為序列觸發鍵",
      "키 {k}은(는) 이미 연타 화이트리스트에 있어 시퀀스 트리거 키로 사용할 수 없습니다",
      "Key {k} is already in the key-spam whitelist and cannot be a sequence trigger key"}},
    {"err.seq_trigger_dup",
     {"触发键 {k} 已被另一套启用中的方案使用，同一触发键只能触发一套方案",
      "觸發鍵 {k} 已被另一套啟用中的方案使用，同一觸發鍵只能觸發一套方案",
      "트리거 키 {k}은(는) 이미 활성화된 다른 시퀀스가 사용 중입니다. 하나의 트리거 키로는 한 "
      "시퀀스만 트리거할 수 있습니다",
      "Trigger key {k} is already used by another enabled sequence; one trigger key can only "
      "trigger one sequence"}},
    {"err.seq_vs_hotkey",
     {"「{k}」已经是「{name}」的快捷键（{hk}"
      "），不能再当序列触发键——按下时只会切换快捷键，序列一次都播不出来。请先改掉那项快捷键，或换一"
      "个触发键",
      "「{k}」已經是「{name}」的快速鍵（{hk}"
      "），不能再當序列觸發鍵——按下時只會切換快速鍵，序列一次都播不出來。請先改掉那項快速鍵，或換一"
      "個觸發鍵",
      "「{k}」은(는) 이미 「{name}」의 단축키({hk})입니다. 시퀀스 트리거 키로 쓸 수 없습니다. 해당 "
      "단축키를 바꾸거나 다른 트리거 키를 사용하세요",
      "'{k}' is already the hotkey for '{name}' ({hk}) and cannot be a sequence trigger key - "
      "pressing it only toggles that hotkey, so the sequence never plays. Change that hotkey "
      "first, or pick another trigger key"}},
    {"err.seq_name_dup",
     {"方案名 {k} 已被另一套序列使用，请换一个名字", "方案名 {k} 已被另一套序列使用，請換一個名字",
      "이름 {k}은(는) 다른 시퀀스에서 이미 사용 중입니다. 다른 이름을 입력하세요",
      "Name {k} is already used by another sequence; please choose a different name"}},
    {"err.seq_max",
     {"每个方案最多保存 {n} 套序列，请先删掉一套", "每個方案最多保存 {n} 套序列，請先刪掉一套",
      "한 프로필에는 시퀀스를 최대 {n}개까지 저장할 수 있습니다. 먼저 하나를 삭제하세요",
      "A profile holds at most {n} sequences; delete one first"}},
    {"err.hk_bad",
     {"无法识别这个按键，请换一个", "無法辨識這個按鍵，請換一個",
      "이 키를 인식할 수 없습니다. 다른 키를 사용하세요",
      "That key cannot be recognized. Please pick another one"}},
    {"err.hk_dup_slot",
     {"{k} 已被「{name}」占用，同一个按键不能同时用于两处，请换一个",
      "{k} 已被「{name}」佔用，同一個按鍵不能同時用於兩處，請換一個",
      "{k}은(는) 이미 「{name}」에서 사용 중입니다. 같은 키를 두 곳에 쓸 수 없습니다",
      "{k} is already used by \"{name}\". One key cannot serve two hotkeys"}},
    {"err.hk_vs_key",
     {"{k} 是连发白名单里的按键，设成热键会让那个技能键无法连发，请换一个",
      "{k} 是連發白名單裡的按鍵，設成熱鍵會讓那個技能鍵無法連發，請換一個",
      "{k}은(는) 연타 화이트리스트의 키입니다. 핫키로 지정하면 해당 스킬 키가 연타되지 않습니다",
      "{k} is in the spam whitelist. Using it as a hotkey would stop that skill key from "
      "spamming"}},
    {"err.hk_vs_seq",
     {"{k} 是技能序列「{key}」的触发键，设成热键会让那套序列无法播放，请换一个",
      "{k} 是技能序列「{key}」的觸發鍵，設成熱鍵會讓那套序列無法播放，請換一個",
      "{k}은(는) 스킬 시퀀스「{key}」의 트리거 키입니다. 핫키로 지정하면 해당 시퀀스가 재생되지 "
      "않습니다",
      "{k} is the trigger key of skill sequence \"{key}\". Using it as a hotkey would make that "
      "sequence unplayable"}},
    {"err.hk_enter",
     {"Enter 是「聊天暂停」专用键，不能设为热键（否则暂停功能会失效）",
      "Enter 是「聊天暫停」專用鍵，不能設為熱鍵（否則暫停功能會失效）",
      "Enter는 「채팅 일시정지」 전용 키이므로 핫키로 지정할 수 없습니다 (일시정지 기능이 작동하지 "
      "않습니다)",
      "Enter is reserved for chat-pause and cannot be a hotkey (chat-pause would stop working)"}},
    {"err.hk_mod_only",
     {"不能只用 Alt/Ctrl/Shift 作热键，请再带一个主键（如 Alt+H）",
      "不能只用 Alt/Ctrl/Shift 作熱鍵，請再帶一個主鍵（如 Alt+H）",
      "Alt/Ctrl/Shift만으로는 핫키를 만들 수 없습니다. 주 키를 함께 지정하세요 (예: Alt+H)",
      "Alt/Ctrl/Shift alone cannot be a hotkey. Add a main key (e.g. Alt+H)"}},
    {"err.hk_mouse_mod",
     {"鼠标侧键作热键时不能加 Alt/Ctrl/Shift（鼠标事件读不到键盘修饰键）",
      "滑鼠側鍵作熱鍵時不能加 Alt/Ctrl/Shift（滑鼠事件讀不到鍵盤修飾鍵）",
      "마우스 측면 버튼을 핫키로 쓸 때는 Alt/Ctrl/Shift를 붙일 수 없습니다",
      "A mouse side button used as a hotkey cannot take Alt/Ctrl/Shift (mouse events carry no "
      "keyboard modifiers)"}},
    {"err.hk_left_btn",
     {"鼠标左键不能当热键（每点一次界面就会触发一次，软件会没法用），请换右键/中键/侧键或键盘键",
      "滑鼠左鍵不能當熱鍵（每點一次介面就會觸發一次，軟體會沒法用），請換右鍵/中鍵/側鍵或鍵盤鍵",
      "마우스 왼쪽 버튼은 핫키로 쓸 수 없습니다(인터페이스를 클릭할 때마다 발동되어 사용 불가). "
      "오른쪽/가운데/측면 버튼이나 키보드 키를 쓰세요",
      "The left mouse button cannot be a hotkey (every click on the UI would trigger it and the "
      "app would be unusable). Use right/middle/side button or a keyboard key"}},
    {"err.std_only",
     {"当前版本仅支持标准模式", "目前版本僅支援標準模式", "현재 버전은 표준 모드만 지원합니다",
      "This version only supports standard mode"}},
    {"err.lghub_missing",
     {"未检测到罗技 G HUB 驱动，请先安装 G HUB", "未偵測到羅技 G HUB 驅動，請先安裝 G HUB",
      "Logitech G HUB 드라이버가 감지되지 않았습니다. 먼저 G HUB를 설치하세요",
      "Logitech G HUB driver not detected. Please install G HUB first"}},
    {"macro.import.badfile",
     {"不是有效的方案文件（需要本软件导出的 .tqmacro 文件）",
      "不是有效的方案檔（需要本軟體導出的 .tqmacro 檔）",
      "유효한 프로필 파일이 아닙니다 (본 프로그램에서 내보낸 .tqmacro 파일 필요)",
      "Not a valid profile file (a .tqmacro file exported by this app is required)"}},
    {"macro.import.badver",
     {"方案文件版本过新，请先升级软件再导入", "方案檔版本過新，請先升級軟體再導入",
      "프로필 파일 버전이 너무 높습니다. 소프트웨어를 업데이트한 후 가져오세요",
      "Profile file was created by a newer version - update the app first"}},
    {"macro.export.done",
     {"方案「{name}」已导出", "方案「{name}」已匯出", "프로필「{name}」내보내기 완료",
      "Profile \"{name}\" exported"}},
    {"macro.import.done",
     {"方案「{name}」导入成功", "方案「{name}」匯入成功", "프로필「{name}」가져오기 성공",
      "Profile \"{name}\" imported"}},
    {"err.cfg_dir",
     {"创建配置目录失败: {e}", "建立配置目錄失敗: {e}", "설정 폴더 생성 실패: {e}",
      "Failed to create config directory: {e}"}},
    {"err.cfg_write",
     {"写入配置失败: {e}", "寫入配置失敗: {e}", "설정 저장 실패: {e}",
      "Failed to write config: {e}"}},
    {"err.ball_missing",
     {"悬浮球窗口不存在", "懸浮球視窗不存在", "플로팅 볼 창이 없습니다", "Ball window not found"}},
    {"menu.start", {"启动宏", "啟動宏", "매크로 시작", "Start macro"}},
    {"menu.stop", {"停止宏", "停止宏", "매크로 중지", "Stop macro"}},
    {"menu.hide", {"隐藏悬浮球", "隱藏懸浮球", "플로팅 볼 숨기기", "Hide ball"}},
    {"menu.show", {"显示悬浮球", "顯示懸浮球", "플로팅 볼 표시", "Show ball"}},
    {"menu.main", {"打开主界面", "打開主介面", "메인 화면 열기", "Open main window"}},
    {"menu.quit", {"退出", "退出", "종료", "Quit"}},
    {"wv2.title", {"aionTessavo", "aionTessavo", "aionTessavo", "aionTessavo"}},
    {"wv2.msg",
     {"检测到系统缺少 WebView2 Runtime（软件运行必需的组件），无法启动。"
      "\n\n"
      "请先在联网状态下安装 WebView2 Runtime，再重新打开本软件。"
      "\n"
      "下载地址："
      "https://developer.microsoft.com/microsoft-edge/webview2/",
      "偵測到系統缺少 WebView2 Runtime（軟體執行必備元件），無法啟動。"
      "\n\n"
      "請先在連網狀態下安裝 WebView2 Runtime，再重新開啟本軟體。"
      "\n"
      "下載位址："
      "https://developer.microsoft.com/microsoft-edge/webview2/",
      "필요한 WebView2 Runtime(필수 구성 요소)이 시스템에 없어 실행할 수 없습니다."
      "\n\n"
      "인터넷에 연결된 상태에서 WebView2 Runtime을 설치한 후 다시 실행하세요."
      "\n"
      "다운로드: "
      "https://developer.microsoft.com/microsoft-edge/webview2/",
      "WebView2 Runtime (a required component) was not found on this system, the app cannot start."
      "\n\n"
      "Please install WebView2 Runtime while online, then reopen this app."
      "\n"
      "Download: "
      "https://developer.microsoft.com/microsoft-edge/webview2/"}},
};

} // namespace

std::uint8_t language_byte(std::string_view code) {
  for (std::uint8_t i = 1; i < kCodes.size(); ++i)
    if (kCodes[i] == code) return i;
  return 0;
}

std::string_view language_code(std::uint8_t byte) {
  return kCodes[byte < kCodes.size() ? byte : 0];
}

void set_ui_language(std::string_view code) {
  UI_LANGUAGE.store(language_byte(code));
}

std::string i18n_text(std::string_view key) {
  std::uint8_t lang = UI_LANGUAGE.load(std::memory_order_relaxed);
  if (lang >= kCodes.size()) lang = 0;
  for (const Entry& e : kMessages) {
    if (e.key == key) return std::string(e.text[lang]);
  }
  return std::string(key);
}

std::string
i18n_format(std::string_view key,
            std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
  std::string text = i18n_text(key);
  for (auto [name, value] : pairs) {
    const std::string placeholder = "{" + std::string(name) + "}";
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(placeholder, from)) != std::string::npos;) {
      out.append(text, from, at - from);
      out.append(value);
      from = at + placeholder.size();
    }
    out.append(text, from);
    text = std::move(out);
  }
  return text;
}

std::string_view system_ui_language() {
  return ui_language_of(platform::locale().ui_language_id());
}

std::string_view ui_language_of(std::uint16_t language_id) {
  const unsigned primary = language_id & 0x3FF;
  const unsigned sub = language_id >> 10;
  if (primary == 18) return "ko";
  if (primary == 4) return sub == 1 || sub == 3 || sub == 4 || sub == 17 ? "zh-TW" : "zh-CN";
  return "en";
}

} // namespace qnvx::app
