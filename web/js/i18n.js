// i18n.js - the dictionary of the main page (and of every page that shows its texts): the
// four languages' tables, the lookup t() with its HTML-safe form tHtml(), the language chosen
// at load and by the user, and the marked elements filled in the current language.
//
//   <span data-i18n="btn.start"></span>              text
//   <p data-i18n="desc.note.tap" data-i18n-html></p>  dictionary markup
//   <input data-i18n-ph="..." data-i18n-title="..." data-i18n-aria="...">
//
// The choice lives in page storage ("dps-lang"), which every page shares: a page that sees
// another one change it follows at once, without telling the back end again. The names are
// also page globals (t, tHtml, setLang, getLang, applyI18n, I18N, LANGS, LANG_NAMES); a page
// may define renderI18n(), which applyI18n() runs after the marked elements.
import { setLang as tellBackEnd } from './api.js';
import { escapeHtml } from './lib/dom.js';

export const LANG_KEY = 'dps-lang';
export const LANGS = ['zh-CN', 'zh-TW', 'ko', 'en'];
export const LANG_NAMES = { 'zh-CN': '简体中文', 'zh-TW': '繁體中文', ko: '한국어', en: 'English' };
const FALLBACK = 'zh-CN';

// Each key with its text in zh-CN, zh-TW, ko and en, in that order. The texts that hold markup
// are the ones the pages set as markup.
const TEXTS = {
  // The window's title and the header's brand.
  'app.title': ['aionTessavo · 按键连按', 'aionTessavo · 按鍵連按', 'aionTessavo · 키 연타', 'aionTessavo · Key Spam'],
  'app.sub': ['按键连按 · 伤害统计', '按鍵連按 · 傷害統計', '키 연타 · 대미지 미터', 'Key spam · damage meter'],
  'app.brand': ['aionTessavo', 'aionTessavo', 'aionTessavo', 'aionTessavo'],

  // The key engine's state in the header's status chip.
  'st.idle': ['空闲', '閒置', '대기', 'Idle'],
  'st.running': ['运行中', '執行中', '실행 중', 'Running'],
  'st.stopping': ['安全停止', '安全停止', '안전 정지', 'Safe stop'],
  'st.error': ['异常', '異常', '오류', 'Error'],
  'st.standby': ['待命', '待命', '대기 중', 'Standby'],
  'st.backendFail': ['按键输出失败', '按鍵輸出失敗', '키 출력 실패', 'Key output failed'],

  // The header's start button.
  'btn.start': ['开始', '開始', '시작', 'Start'],
  'btn.stop': ['停止', '停止', '정지', 'Stop'],
  'btn.stopping': ['停止中…', '停止中…', '정지 중…', 'Stopping…'],
  'btn.retry': ['重试', '重試', '다시 시도', 'Retry'],

  // The profile bar of the macro tab.
  'scheme.label': ['方案', '方案', '프로필', 'Profile'],
  'scheme.new': ['新建方案', '新增方案', '새 프로필', 'New profile'],
  'scheme.del.title': ['删除', '刪除', '삭제', 'Delete'],
  'scheme.rename.title': ['重命名方案', '重新命名方案', '프로필 이름 변경', 'Rename profile'],
  'scheme.count': ['方案 {n}', '方案 {n}', '프로필 {n}', 'Profile {n}'],

  // The whitelist of repeated keys.
  'whitelist.title': ['连按白名单', '連按白名單', '연타 화이트리스트', 'Spam whitelist'],
  'whitelist.record': ['请按下要添加的键（Esc 取消）', '請按下要新增的鍵（Esc 取消）', '추가할 키를 누르세요 (Esc: 취소)', 'Press the key to add (Esc cancels)'],
  'whitelist.add': ['添加按键', '新增按鍵', '키 추가', 'Add a key'],
  'whitelist.recording': ['录入中…按下一个键，Esc 取消', '錄入中…按下一個鍵，Esc 取消', '입력 중… 키를 누르세요, Esc: 취소', 'Recording… press a key, Esc cancels'],
  'wl.count': ['{n} / {max}', '{n} / {max}', '{n} / {max}', '{n} / {max}'],

  // The parameters of the selected key.
  'param.interval': ['连按间隔', '連按間隔', '연타 간격', 'Interval'],
  'param.jitter.title': ['拟人化', '擬人化', '사람처럼', 'Humanize'],
  'param.jitter.tip': ['每次按键的间隔随机浮动，更像手动操作', '每次按鍵的間隔隨機浮動，更像手動操作', '누를 때마다 간격이 무작위로 달라져 손으로 누르는 것처럼 보입니다', 'Each interval varies at random, like a hand on the key'],
  'param.jitter.random': ['随机浮动', '隨機浮動', '무작위 변동', 'Random spread'],
  'param.mode': ['触发方式', '觸發方式', '동작 방식', 'Trigger mode'],
  'param.direction.title': ['受击方向提示', '受擊方向提示', '피격 방향 표시', 'Hit direction'],
  'param.direction.tip': ['在悬浮球上闪现你这一下是从背后还是正面打中的', '在懸浮球上閃現你這一下是從背後還是正面打中的', '방금 공격이 뒤에서 맞았는지 앞에서 맞았는지 구슬에 잠깐 표시합니다', 'Flashes on the ball whether your last hit landed from behind or in front'],
  'param.direction.desc': ['识别到你的角色后，悬浮球会提示背击 / 正面', '識別到你的角色後，懸浮球會提示背擊 / 正面', '캐릭터가 인식되면 구슬이 후방 / 정면 공격을 알려줍니다', 'Once your character is known, the ball tells back hits from front hits'],
  'param.direction.charPending': ['等待识别角色（进游戏后传送一次地图）', '等待識別角色（進遊戲後傳送一次地圖）', '캐릭터 인식 대기 중 (게임에서 한 번 순간이동하세요)', 'Waiting for your character (teleport once in the game)'],
  'param.ballsize.title': ['悬浮球', '懸浮球', '플로팅 구슬', 'Floating ball'],
  'param.ballsize.desc': ['拖动调整悬浮球大小', '拖動調整懸浮球大小', '드래그하여 구슬 크기를 조절합니다', 'Drag to set the size of the ball'],
  'param.hold': ['按住连发', '按住連發', '누르는 동안 연타', 'Hold to repeat'],
  'param.tap': ['单击开关', '單擊開關', '한 번 눌러 켜고 끄기', 'Tap to toggle'],
  'param.tap.needLghub': ['单击开关需要罗技 G HUB 后端', '單擊開關需要羅技 G HUB 後端', '탭 모드는 로지텍 G HUB 백엔드가 필요합니다', 'Tap mode needs the Logitech G HUB backend'],
  'param.active': ['当前按键', '目前按鍵', '선택한 키', 'Selected key'],

  // The capture health bar under the hit-direction switch.
  'capture.missing': ['抓包驱动文件被删了，受击方向提示暂不可用。关闭杀毒软件后点重试，会自动装回。', '抓包驅動檔案被刪了，受擊方向提示暫不可用。關閉防毒軟體後點重試，會自動裝回。', '캡처 드라이버 파일이 삭제되어 피격 방향을 표시할 수 없습니다. 백신을 끄고 다시 시도를 누르면 자동으로 다시 설치됩니다.', 'The capture driver file was deleted, so hit directions are off. Turn antivirus software off and click retry to put it back.'],
  'capture.fixable': ['抓包驱动状态异常，点修复即可自动修好', '抓包驅動狀態異常，點修復即可自動修好', '캡처 드라이버 상태가 이상합니다. 복구를 누르면 자동으로 고칩니다', 'The capture driver is in a bad state; click repair to fix it'],
  'capture.blockedAv': ['抓包驱动被杀毒软件拦截；请将本软件加入白名单后点修复', '抓包驅動被防毒軟體攔截；請將本軟體加入白名單後點修復', '백신이 캡처 드라이버를 막았습니다. 이 프로그램을 예외에 추가한 뒤 복구를 누르세요', 'Antivirus software blocks the capture driver; allow this program, then click repair'],
  'capture.needAdmin': ['抓包驱动需要管理员权限；请以管理员身份重新运行本软件', '抓包驅動需要系統管理員權限；請以系統管理員身分重新執行本軟體', '캡처 드라이버에 관리자 권한이 필요합니다. 관리자 권한으로 다시 실행하세요', 'The capture driver needs administrator rights; run this program as administrator'],
  'capture.conflict': ['抓包驱动被其他抓包软件占用；请先退出对方后再点重试', '抓包驅動被其他抓包軟體佔用；請先結束對方後再點重試', '다른 캡처 프로그램이 드라이버를 쓰고 있습니다. 그 프로그램을 끈 뒤 다시 시도하세요', 'Another capture program holds the driver; quit it, then click retry'],
  'capture.blockedGeneric': ['抓包驱动无法启动，受击方向提示暂不可用；点重试', '抓包驅動無法啟動，受擊方向提示暫不可用；點重試', '캡처 드라이버를 시작할 수 없어 피격 방향을 표시할 수 없습니다. 다시 시도를 누르세요', 'The capture driver cannot start, so hit directions are off; click retry'],
  'capture.blockedRes': ['杀毒软件拦截了抓包驱动。关闭杀毒软件后点重试，会自动装回。', '防毒軟體攔截了抓包驅動。關閉防毒軟體後點重試，會自動裝回。', '백신이 캡처 드라이버를 막았습니다. 백신을 끄고 다시 시도를 누르면 자동으로 다시 설치됩니다.', 'Antivirus software blocked the capture driver. Turn it off and click retry to put the driver back.'],
  'capture.blockedBfe': ['抓包驱动需要系统防火墙服务（BFE）；请在 Windows 服务中启动 Base Filtering Engine 后点重试', '抓包驅動需要系統防火牆服務（BFE）；請在 Windows 服務中啟動 Base Filtering Engine 後點重試', '캡처 드라이버에 방화벽 서비스(BFE)가 필요합니다. Windows 서비스에서 Base Filtering Engine을 시작한 뒤 다시 시도하세요', 'The capture driver needs the firewall service (BFE); start Base Filtering Engine in Windows services, then click retry'],
  'capture.repairBtn': ['修复', '修復', '복구', 'Repair'],
  'capture.retryBtn': ['重试', '重試', '다시 시도', 'Retry'],
  'capture.repairing': ['修复中…', '修復中…', '복구 중…', 'Repairing…'],
  'capture.repaired': ['抓包驱动已修复', '抓包驅動已修復', '캡처 드라이버를 복구했습니다', 'The capture driver is repaired'],
  'capture.repairFailed': ['修复失败', '修復失敗', '복구 실패', 'Repair failed'],
  'capture.repairFailedHint': ['自动修复没有成功：请关闭杀毒软件，以管理员身份运行本软件后再试', '自動修復沒有成功：請關閉防毒軟體，以系統管理員身分執行本軟體後再試', '자동 복구에 실패했습니다. 백신을 끄고 관리자 권한으로 실행한 뒤 다시 시도하세요', 'The automatic repair did not work: turn antivirus software off and run this program as administrator, then try again'],

  // The ball's switches, feedback and status lines.
  'ball.set.lock': ['锁定位置', '鎖定位置', '위치 잠금', 'Lock position'],
  'ball.set.lock.on': ['悬浮球已锁定', '懸浮球已鎖定', '구슬 위치를 잠갔습니다', 'The ball is locked in place'],
  'ball.set.lock.off': ['悬浮球已解锁，可以拖动', '懸浮球已解鎖，可以拖動', '구슬 잠금을 풀었습니다. 드래그할 수 있습니다', 'The ball is unlocked and can be dragged'],
  'ball.set.ct': ['鼠标穿透', '滑鼠穿透', '마우스 통과', 'Click-through'],
  'ball.set.ct.warn': ['开启后悬浮球不再响应鼠标点击，只能在主界面关闭穿透。确定开启？', '開啟後懸浮球不再回應滑鼠點擊，只能在主介面關閉穿透。確定開啟？', '켜면 구슬이 마우스 클릭에 반응하지 않으며 메인 화면에서만 끌 수 있습니다. 켜시겠습니까?', 'Once on, the ball ignores mouse clicks and only the main window can turn this off. Turn it on?'],
  'ball.set.ct.on': ['悬浮球鼠标穿透已开启', '懸浮球滑鼠穿透已開啟', '구슬 마우스 통과를 켰습니다', 'Click-through of the ball is on'],
  'ball.set.ct.off': ['悬浮球鼠标穿透已关闭', '懸浮球滑鼠穿透已關閉', '구슬 마우스 통과를 껐습니다', 'Click-through of the ball is off'],
  'ball.seqDone': ['完', '完', '완료', 'Done'],
  'ball.seqStopped': ['停', '停', '정지', 'Stop'],
  'ball.quit': ['右键菜单可退出', '右鍵選單可退出', '우클릭 메뉴에서 종료', 'Right-click menu to quit'],
  'ball.running.key': ['运行中 · {key}', '執行中 · {key}', '실행 중 · {key}', 'Running · {key}'],
  'ball.running.standby': ['运行中 · 待命（按白名单键）', '執行中 · 待命（按白名單鍵）', '실행 중 · 대기 (화이트리스트 키를 누르세요)', 'Running · standby (press whitelist key)'],
  'ball.stopping': ['安全停止中…', '安全停止中…', '안전 정지 중…', 'Stopping safely…'],
  'ball.error': ['异常 · 点击打开主界面查看', '異常 · 點擊開啟主介面查看', '오류 · 클릭하여 메인 화면에서 확인', 'Error · click to see it in the main window'],
  'ball.safety.stop': ['已紧急停止', '已緊急停止', '긴급 정지됨', 'Emergency stop'],

  // Skill sequences: the sub-tabs, the editor and its messages.
  'seq.tab.spam': ['单键连发', '單鍵連發', '단일 키 연타', 'Key spam'],
  'seq.tab.seq': ['技能序列', '技能序列', '스킬 시퀀스', 'Skill sequences'],
  'seq.title': ['技能序列', '技能序列', '스킬 시퀀스', 'Skill sequence'],
  'seq.desc': ['按下触发键，依次按出一串技能；需要罗技 G HUB 后端', '按下觸發鍵，依次按出一串技能；需要羅技 G HUB 後端', '트리거 키를 누르면 스킬을 순서대로 누릅니다. 로지텍 G HUB 백엔드가 필요합니다', 'A trigger key plays a chain of skills in turn; needs the Logitech G HUB backend'],
  'seq.trigger': ['触发键', '觸發鍵', '트리거 키', 'Trigger key'],
  'seq.humanize': ['拟人化', '擬人化', '사람처럼', 'Humanize'],
  'seq.humanize.desc': ['每步延迟随机浮动一点，更像手动操作', '每步延遲隨機浮動一點，更像手動操作', '단계마다 지연이 조금씩 달라져 손으로 누르는 것처럼 보입니다', 'Each step delay varies a little, like a hand on the keys'],
  'seq.enable': ['启用', '啟用', '사용', 'Enabled'],
  'seq.enable.desc': ['关闭后触发键恢复为普通按键', '關閉後觸發鍵恢復為普通按鍵', '끄면 트리거 키가 일반 키로 돌아갑니다', 'When off, the trigger key is an ordinary key again'],
  'seq.triggerMode': ['触发方式', '觸發方式', '트리거 방식', 'Trigger mode'],
  'seq.triggerMode.hold': ['按住循环', '按住循環', '누르는 동안 반복', 'Hold to loop'],
  'seq.triggerMode.hold.desc': ['按住触发键时循环播放，松开即停', '按住觸發鍵時循環播放，放開即停', '트리거 키를 누르는 동안 반복하고 떼면 멈춥니다', 'Loops while the trigger key is held and stops on release'],
  'seq.triggerMode.toggle': ['单击开关', '單擊開關', '한 번 눌러 켜고 끄기', 'Tap to toggle'],
  'seq.triggerMode.toggle.desc': ['按一下开始，再按一下停止', '按一下開始，再按一下停止', '한 번 누르면 시작하고 다시 누르면 멈춥니다', 'One press starts it, the next press stops it'],
  'seq.triggerMode.needLghub': ['单击开关需要罗技 G HUB 后端', '單擊開關需要羅技 G HUB 後端', '탭 방식은 로지텍 G HUB 백엔드가 필요합니다', 'Tap to toggle needs the Logitech G HUB backend'],
  'seq.name': ['序列名称', '序列名稱', '시퀀스 이름', 'Sequence name'],
  'seq.name.edit': ['改名', '改名', '이름 변경', 'Rename'],
  'seq.name.unnamed': ['未命名', '未命名', '이름 없음', 'Unnamed'],
  'seq.name.dup': ['已有同名序列，请换一个名字', '已有同名序列，請換一個名字', '같은 이름의 시퀀스가 있습니다. 다른 이름을 입력하세요', 'Another sequence has that name; please choose another'],
  'seq.action.tap': ['点按', '點按', '탭', 'Tap'],
  'seq.action.down': ['按下', '按下', '누름', 'Down'],
  'seq.action.up': ['松开', '放開', '뗌', 'Up'],
  'seq.action.title': ['点击切换：点按 → 按下 → 松开', '點擊切換：點按 → 按下 → 放開', '클릭하여 전환: 탭 → 누름 → 뗌', 'Click to switch: tap → down → up'],
  'seq.chain.title': ['按键步骤', '按鍵步驟', '키 단계', 'Steps'],
  'seq.add': ['+ 添加一步', '+ 新增一步', '+ 단계 추가', '+ Add a step'],
  'seq.max': ['最多 {n} 步', '最多 {n} 步', '최대 {n}단계', 'At most {n} steps'],
  'seq.del': ['删除这一步', '刪除這一步', '이 단계 삭제', 'Delete this step'],
  'seq.total': ['一轮约 {s} 秒', '一輪約 {s} 秒', '한 바퀴 약 {s}초', 'About {s} s per round'],
  'seq.boundary': ['延迟是这一步按完后等多久再按下一步；游戏内技能冷却仍然有效', '延遲是這一步按完後等多久再按下一步；遊戲內技能冷卻仍然有效', '지연은 이 단계 후 다음 단계까지 기다리는 시간입니다. 게임 안의 재사용 대기시간은 그대로 적용됩니다', 'A delay is the wait after a step before the next one; skill cooldowns in the game still apply'],
  'seq.hint.armed': ['已就绪，按触发键开始', '已就緒，按觸發鍵開始', '준비 완료, 트리거 키를 누르면 시작합니다', 'Ready: press the trigger key to start'],
  'seq.needSetup': ['先录入触发键并添加至少一步', '先錄入觸發鍵並新增至少一步', '먼저 트리거 키를 입력하고 단계를 하나 이상 추가하세요', 'Record a trigger key and add at least one step first'],
  'seq.loops': ['循环次数', '循環次數', '반복 횟수', 'Rounds'],
  'seq.loops.cont': ['持续', '持續', '계속', 'Endless'],
  'seq.loops.unit': ['轮', '輪', '회', ''],
  'seq.loops.hintN': ['播放 {n} 轮后自动停止', '播放 {n} 輪後自動停止', '{n}회 재생 후 자동으로 멈춥니다', 'Stops by itself after {n} rounds'],
  'seq.loops.hintSingle': ['只播放一轮', '只播放一輪', '한 번만 재생합니다', 'Plays one round'],
  'seq.loops.min': ['已是最少', '已是最少', '최소값입니다', 'At the minimum'],
  'seq.loops.max': ['最多 999 轮', '最多 999 輪', '최대 999회', 'At most 999 rounds'],
  'seq.loops.hintHoldKeep': ['已保存 {n} 轮，切到单击开关后生效', '已保存 {n} 輪，切到單擊開關後生效', '{n}회가 저장되어 있으며 탭 방식에서 적용됩니다', '{n} rounds kept for tap to toggle'],
  'seq.hint.ready': ['按 {key} 开始播放', '按 {key} 開始播放', '{key}를 누르면 재생합니다', 'Press {key} to play'],
  'seq.stop': ['停止序列', '停止序列', '시퀀스 정지', 'Stop the sequence'],
  'seq.done': ['序列已播放完毕', '序列已播放完畢', '시퀀스 재생이 끝났습니다', 'The sequence has finished'],
  'seq.interrupted.profile': ['切换方案，序列已停止', '切換方案，序列已停止', '프로필이 바뀌어 시퀀스를 멈췄습니다', 'The profile changed, so the sequence stopped'],
  'seq.stopToast': ['序列已停止', '序列已停止', '시퀀스를 멈췄습니다', 'Sequence stopped'],
  'seq.pills.label': ['序列', '序列', '시퀀스', 'Sequences'],
  'seq.pill.new': ['+ 新序列', '+ 新序列', '+ 새 시퀀스', '+ New sequence'],
  'seq.pill.full': ['最多 {n} 套', '最多 {n} 套', '최대 {n}개', 'At most {n}'],
  'seq.paused.btn': ['已暂停', '已暫停', '일시 정지됨', 'Paused'],
  'seq.pill.empty': ['未设置', '未設定', '설정 안 됨', 'Not set up'],
  'seq.pill.nsteps': ['{n} 步', '{n} 步', '{n}단계', '{n} steps'],
  'seq.pill.del': ['删除序列', '刪除序列', '시퀀스 삭제', 'Delete sequence'],
  'seq.pill.delConfirm': ['确定删除触发键为 {key} 的序列？', '確定刪除觸發鍵為 {key} 的序列？', '트리거 키가 {key}인 시퀀스를 삭제할까요?', 'Delete the sequence triggered by {key}?'],
  'seq.pill.emptyHint': ['先点“+ 新序列”建一套序列', '先點「+ 新序列」建一套序列', '먼저 “+ 새 시퀀스”로 시퀀스를 만드세요', 'Create a sequence with “+ New sequence” first'],
  'seq.err.conflict': ['{key} 已在连按白名单中，不能作为触发键', '{key} 已在連按白名單中，不能作為觸發鍵', '{key}는 연타 화이트리스트에 있어 트리거 키로 쓸 수 없습니다', '{key} is in the spam whitelist and cannot be a trigger key'],
  'seq.err.dup': ['{key} 已是另一套启用序列的触发键', '{key} 已是另一套啟用序列的觸發鍵', '{key}는 이미 다른 사용 중인 시퀀스의 트리거 키입니다', '{key} already triggers another enabled sequence'],
  'seq.sideKey.forceToggle': ['鼠标侧键只能用单击开关', '滑鼠側鍵只能用單擊開關', '마우스 측면 버튼은 탭 방식만 쓸 수 있습니다', 'Side mouse buttons work with tap to toggle only'],
  'seq.sideKey.holdWarn.title': ['侧键按住模式', '側鍵按住模式', '측면 버튼 누르기 방식', 'Side button in hold mode'],
  'seq.sideKey.holdWarn.msg': ['部分鼠标驱动会把侧键的按住拆成一次单击，按住循环可能一按就停。\n建议改用单击开关。仍要使用按住循环吗？', '部分滑鼠驅動會把側鍵的按住拆成一次單擊，按住循環可能一按就停。\n建議改用單擊開關。仍要使用按住循環嗎？', '일부 마우스 드라이버는 측면 버튼 누르기를 한 번의 클릭으로 바꿔 반복이 바로 멈출 수 있습니다.\n탭 방식을 권장합니다. 그래도 누르기 방식을 쓸까요?', 'Some mouse drivers turn holding a side button into one click, so hold to loop may stop at once.\nTap to toggle is advised. Keep hold to loop?'],
  'seq.sideKey.holdWarn.ok': ['仍用按住', '仍用按住', '누르기 유지', 'Keep hold'],
  'seq.sideKey.holdOk': ['{key} 使用按住循环', '{key} 使用按住循環', '{key}는 누르는 동안 반복합니다', '{key} loops while held'],

  // The macro tab and profile files.
  'macro.tab': ['按键连按', '按鍵連按', '키 연타', 'Key spam'],
  'macro.export': ['导出方案', '匯出方案', '프로필 내보내기', 'Export profile'],
  'macro.import': ['导入方案', '匯入方案', '프로필 가져오기', 'Import profile'],
  'macro.export.done': ['方案「{name}」已导出', '方案「{name}」已匯出', '프로필「{name}」내보내기 완료', 'Profile "{name}" exported'],
  'macro.import.done': ['方案「{name}」导入成功', '方案「{name}」匯入成功', '프로필「{name}」가져오기 성공', 'Profile "{name}" imported'],
  'macro.import.badfile': ['不是有效的方案文件（需要本软件导出的 .tqmacro 文件）', '不是有效的方案檔（需要本軟體導出的 .tqmacro 檔）', '유효한 프로필 파일이 아닙니다 (본 프로그램에서 내보낸 .tqmacro 파일 필요)', 'Not a valid profile file (a .tqmacro file exported by this app is required)'],
  'macro.import.badver': ['方案文件版本过新，请先升级软件再导入', '方案檔版本過新，請先升級軟體再導入', '프로필 파일 버전이 너무 높습니다. 소프트웨어를 업데이트한 후 가져오세요', 'Profile file was created by a newer version - update the app first'],

  // The settings panel.
  'set.hk.emergency': ['紧急停止', '緊急停止', '긴급 정지', 'Emergency stop'],
  'set.title': ['设置', '設定', '설정', 'Settings'],
  'set.done': ['完成', '完成', '완료', 'Done'],
  'set.reset': ['恢复默认快捷键', '恢復預設快速鍵', '기본 단축키로 복원', 'Restore default hotkeys'],
  'set.hotkey.title': ['快捷键', '快速鍵', '단축키', 'Hotkeys'],
  'set.hotkey.tip': ['点击一项后按下新的组合键；Esc 取消', '點擊一項後按下新的組合鍵；Esc 取消', '항목을 클릭한 뒤 새 키 조합을 누르세요. Esc: 취소', 'Click an entry, then press the new key combination; Esc cancels'],
  'set.hk.toggle': ['启动 / 停止连按', '啟動 / 停止連按', '연타 시작 / 정지', 'Start / stop key spam'],
  'set.hk.summon': ['呼出主界面', '呼出主介面', '메인 화면 불러오기', 'Show the main window'],
  'set.hk.meterOverlay': ['显示 / 隐藏水表', '顯示 / 隱藏水表', '미터 표시 / 숨기기', 'Show / hide the meter'],
  'set.hk.meterReset': ['重置水表', '重置水表', '미터 초기화', 'Reset the meter'],
  'set.hk.meterLock': ['锁定 / 解锁水表', '鎖定 / 解鎖水表', '미터 잠금 / 해제', 'Lock / unlock the meter'],
  'set.hk.chat': ['快捷喊话', '快捷喊話', '빠른 채팅', 'Quick chat'],
  'set.hk.pvpMode': ['切换 BOSS / PVP 视图', '切換 BOSS / PVP 檢視', 'BOSS / PVP 보기 전환', 'Switch the BOSS / PVP view'],
  'set.chatPreset.title': ['喊话预设', '喊話預設', '채팅 프리셋', 'Chat presets'],
  'set.chatPreset.tip': ['常用语会显示在快捷喊话窗里，点一下即可发送', '常用語會顯示在快捷喊話窗裡，點一下即可傳送', '자주 쓰는 문장이 빠른 채팅 창에 표시되며 클릭하면 보냅니다', 'Presets show in the quick chat window; one click sends them'],
  'set.chatPreset.add': ['添加一条', '新增一條', '하나 추가', 'Add one'],
  'set.chatPreset.empty': ['还没有预设，点右上角 + 添加', '還沒有預設，點右上角 + 新增', '프리셋이 없습니다. 오른쪽 위 +로 추가하세요', 'No presets yet; add one with + at the top right'],
  'set.chatPreset.del': ['删除这一条', '刪除這一條', '이 항목 삭제', 'Delete this one'],
  'set.chatPreset.ph': ['输入一句常用语', '輸入一句常用語', '자주 쓰는 문장 입력', 'Type a preset line'],
  'set.chatPreset.saved': ['喊话预设已保存', '喊話預設已儲存', '채팅 프리셋을 저장했습니다', 'Chat presets saved'],
  'set.chatPreset.full': ['最多 16 条预设', '最多 16 條預設', '프리셋은 최대 16개입니다', 'At most 16 presets'],
  'set.timing.title': ['喊话节奏', '喊話節奏', '채팅 타이밍', 'Chat timing'],
  'set.timing.tip': ['游戏没接住输入时，适当调大这些等待', '遊戲沒接住輸入時，適當調大這些等待', '게임이 입력을 놓치면 이 대기 시간을 조금 늘리세요', 'Raise these waits when the game misses the typed text'],
  'set.timing.activate': ['切回游戏后等待', '切回遊戲後等待', '게임 전환 후 대기', 'Wait after switching to the game'],
  'set.timing.imeWait': ['输入法切换等待', '輸入法切換等待', '입력기 전환 대기', 'Wait for the input method'],
  'set.timing.step': ['每步间隔', '每步間隔', '단계 간격', 'Gap between steps'],
  'set.timing.enterHold': ['回车按住时长', 'Enter 按住時長', 'Enter 누름 시간', 'Enter held for'],
  'set.timing.holdTip': ['回车按住太短可能发不出去，太长可能连发两次', 'Enter 按住太短可能送不出去，太長可能連送兩次', 'Enter를 너무 짧게 누르면 안 보내지고 너무 길면 두 번 보낼 수 있습니다', 'Enter held too briefly may not send; held too long may send twice'],
  'set.timing.saved': ['喊话节奏已保存', '喊話節奏已儲存', '채팅 타이밍을 저장했습니다', 'Chat timing saved'],
  'set.timing.reset': ['恢复默认节奏', '恢復預設節奏', '기본 타이밍으로 복원', 'Restore default timing'],
  'set.hk.recording': ['请按下组合键…', '請按下組合鍵…', '키 조합을 누르세요…', 'Press the keys…'],
  'set.hk.saved': ['快捷键已改为 {name}', '快速鍵已改為 {name}', '단축키를 {name}(으)로 바꿨습니다', 'Hotkey set to {name}'],
  'set.hk.resetDone': ['快捷键已恢复默认', '快速鍵已恢復預設', '단축키를 기본값으로 복원했습니다', 'Hotkeys restored to their defaults'],
  'set.hk.dupInline': ['{name} 已被另一项快捷键使用', '{name} 已被另一項快速鍵使用', '{name}는 다른 단축키가 쓰고 있습니다', '{name} is already another hotkey'],
  'set.overlay.title': ['悬浮窗位置', '懸浮窗位置', '오버레이 위치', 'Overlay positions'],

  // The combat data tab, its settings panes and the meter's windows.
  'meter.tab': ['战斗数据', '戰鬥資料', '전투 데이터', 'Combat data'],
  'meter.title': ['DPS 水表', 'DPS 水表', 'DPS 미터', 'DPS meter'],
  'meter.state.on': ['运行中', '執行中', '실행 중', 'Running'],
  'meter.state.off': ['未启动', '未啟動', '꺼짐', 'Off'],
  'meter.main.start': ['启动水表', '啟動水表', '미터 시작', 'Start the meter'],
  'meter.main.stop': ['停止水表', '停止水表', '미터 정지', 'Stop the meter'],
  'meter.hint.top': ['水表会在游戏上方显示全队伤害；进游戏后传送一次地图以识别你的角色', '水表會在遊戲上方顯示全隊傷害；進遊戲後傳送一次地圖以識別你的角色', '미터가 게임 위에 파티 대미지를 표시합니다. 게임에서 한 번 순간이동하면 캐릭터가 인식됩니다', 'The meter shows the party damage over the game; teleport once in the game so that your character is known'],
  'meter.switch': ['水表开关', '水表開關', '미터 켜기/끄기', 'Meter on / off'],
  'meter.desc': ['实时统计全队伤害、秒伤与技能构成，数据只在本机', '即時統計全隊傷害、秒傷與技能構成，資料只在本機', '파티 대미지, 초당 대미지, 스킬 구성을 실시간으로 집계하며 데이터는 이 기기에만 있습니다', 'Live party damage, damage per second and skill breakdown; the data stays on this machine'],
  'meter.overlay': ['显示水表', '顯示水表', '미터 표시', 'Show the meter'],
  'meter.reset': ['重置统计', '重置統計', '통계 초기화', 'Reset statistics'],
  'meter.recent': ['最近战斗（本地）', '最近戰鬥（本地）', '최근 전투(로컬)', 'Recent fights (local)'],
  'meter.recentPvp': ['PVP 最近战斗（本地）', 'PVP 最近戰鬥（本地）', 'PVP 최근 전투(로컬)', 'Recent PVP fights (local)'],
  'meter.recentPvp.empty': ['暂无 PVP 战斗记录', '暫無 PVP 戰鬥記錄', 'PVP 전투 기록이 없습니다', 'No PVP records yet'],
  'meter.recentPvp.anon': ['玩家#', '玩家#', '플레이어#', 'Player #'],
  'meter.recent.empty': ['暂无战斗记录', '暫無戰鬥記錄', '전투 기록이 없습니다', 'No combat records yet'],
  'meter.hist.export': ['导出', '匯出', '내보내기', 'Export'],
  'meter.hist.import': ['导入', '匯入', '가져오기', 'Import'],
  'meter.hist.done': ['完成', '完成', '완료', 'Done'],
  'meter.hist.fail': ['导入失败', '匯入失敗', '가져오기 실패', 'Import failed'],
  'meter.settings': ['水表设置', '水表設定', '미터 설정', 'Meter settings'],
  'meter.set.showName': ['显示玩家名', '顯示玩家名', '플레이어 이름 표시', 'Show player names'],
  'meter.set.showDamage': ['显示战力', '顯示戰力', '전투력 표시', 'Show combat power'],
  'meter.set.showDps': ['显示秒伤', '顯示秒傷', '초당 대미지 표시', 'Show DPS'],
  'meter.set.showBoss': ['显示 BOSS 血条', '顯示 BOSS 血條', 'BOSS 체력 표시', 'Show the boss health bar'],
  'meter.set.lock': ['锁定水表位置', '鎖定水表位置', '미터 위치 잠금', 'Lock the meter in place'],
  'meter.set.clickThrough': ['鼠标穿透', '滑鼠穿透', '마우스 통과', 'Click-through'],
  'meter.set.clickThrough.warn': ['开启后水表不再响应鼠标，只能在这里关闭。确定开启？', '開啟後水表不再回應滑鼠，只能在這裡關閉。確定開啟？', '켜면 미터가 마우스에 반응하지 않으며 여기서만 끌 수 있습니다. 켜시겠습니까?', 'Once on, the meter ignores the mouse and only this switch turns it off. Turn it on?'],
  'meter.set.clickThrough.hint': ['穿透中：点击会落到游戏上，需要操作水表时请先关闭', '穿透中：點擊會落到遊戲上，需要操作水表時請先關閉', '통과 중: 클릭이 게임으로 갑니다. 미터를 조작하려면 먼저 끄세요', 'Click-through is on: clicks reach the game; turn it off to use the meter'],
  'meter.set.ct.on': ['水表鼠标穿透已开启', '水表滑鼠穿透已開啟', '미터 마우스 통과를 켰습니다', 'Click-through of the meter is on'],
  'meter.set.ct.off': ['水表鼠标穿透已关闭', '水表滑鼠穿透已關閉', '미터 마우스 통과를 껐습니다', 'Click-through of the meter is off'],
  'meter.set.ct.fail': ['切换鼠标穿透失败', '切換滑鼠穿透失敗', '마우스 통과 전환 실패', 'Could not switch click-through'],
  'meter.set.autoHide': ['没有战斗时自动隐藏', '沒有戰鬥時自動隱藏', '전투가 없으면 자동으로 숨기기', 'Hide while there is no fight'],
  'meter.set.hint': ['改动立即生效并自动保存', '改動立即生效並自動儲存', '변경 사항은 바로 적용되고 자동 저장됩니다', 'Changes apply at once and are saved by themselves'],
  'meter.diag.degraded': ['当前环境抓包不稳定，水表可能无数据（错误码 {code}）；连按功能不受影响', '目前環境抓包不穩定，水表可能無資料（錯誤碼 {code}）；連按功能不受影響', '패킷 캡처가 불안정해 미터에 데이터가 없을 수 있음 (오류 코드 {code}); 연타 기능은 영향 없음', 'Capture is unstable here, the meter may show no data (error {code}); key repeat is not affected'],
  'meter.diag.blockedRes': ['杀毒软件拦截了抓包驱动，水表暂无数据。关闭杀毒软件后点修复，会自动装回。', '防毒軟體攔截了抓包驅動，水表暫無資料。關閉防毒軟體後點修復，會自動裝回。', '백신이 캡처 드라이버를 막아 미터에 데이터가 없습니다. 백신을 끄고 복구를 누르면 다시 설치됩니다.', 'Antivirus software blocked the capture driver, so the meter has no data. Turn it off and click repair to put it back.'],
  'meter.diag.fileMissing': ['抓包驱动文件被删了，水表暂无数据。关闭杀毒软件后点修复，会自动装回。', '抓包驅動檔案被刪了，水表暫無資料。關閉防毒軟體後點修復，會自動裝回。', '캡처 드라이버 파일이 삭제되어 미터에 데이터가 없습니다. 백신을 끄고 복구를 누르면 다시 설치됩니다.', 'The capture driver file was deleted, so the meter has no data. Turn antivirus software off and click repair to put it back.'],
  'meter.pure': ['纯净模式', '純淨模式', '순수 모드', 'Pure mode'],
  'meter.pure.desc': ['只统计伤害，不做连按和方向提示，占用更少', '只統計傷害，不做連按和方向提示，佔用更少', '대미지만 집계하고 연타와 방향 표시는 하지 않아 부담이 적습니다', 'Counts damage only, with no key spam or hit directions, for a lighter load'],
  'meter.pure.confirm': ['切换纯净模式需要重启本软件，确定吗？', '切換純淨模式需要重新啟動本軟體，確定嗎？', '순수 모드로 바꾸려면 프로그램을 다시 시작해야 합니다. 계속할까요?', 'Switching pure mode restarts this program. Go ahead?'],
  'meter.pure.confirmRun': ['重启', '重新啟動', '다시 시작', 'Restart'],
  'meter.pure.on': ['纯净模式已开启', '純淨模式已開啟', '순수 모드를 켰습니다', 'Pure mode is on'],
  'meter.pure.off': ['纯净模式已关闭', '純淨模式已關閉', '순수 모드를 껐습니다', 'Pure mode is off'],
  'meter.repair.hint': ['水表没数据？可以尝试修复抓包驱动', '水表沒資料？可以嘗試修復抓包驅動', '미터에 데이터가 없나요? 캡처 드라이버 복구를 시도해 보세요', 'No data in the meter? Try repairing the capture driver'],
  'meter.repair.btn': ['修复抓包驱动', '修復抓包驅動', '캡처 드라이버 복구', 'Repair the capture driver'],
  'meter.repair.done': ['修复完成', '修復完成', '복구 완료', 'Repair done'],
  'meter.repair.doneMsg': ['抓包驱动已重新安装，进游戏打一下试试水表是否有数据', '抓包驅動已重新安裝，進遊戲打一下試試水表是否有資料', '캡처 드라이버를 다시 설치했습니다. 게임에서 공격해 미터에 데이터가 나오는지 확인하세요', 'The capture driver is installed again; hit something in the game to see the meter fill'],
  'meter.repair.fail': ['修复失败', '修復失敗', '복구 실패', 'Repair failed'],
  'meter.histwin.title': ['战斗记录', '戰鬥記錄', '전투 기록', 'Battle records'],
  'meter.histwin.empty': ['还没有战斗记录', '還沒有戰鬥記錄', '아직 전투 기록이 없습니다', 'No battle records yet'],
  'meter.histwin.all': ['全部', '全部', '전체', 'All'],
  'meter.histwin.boss': ['BOSS', 'BOSS', 'BOSS', 'Bosses'],
  'meter.histwin.mob': ['小怪', '小怪', '일반 몬스터', 'Mobs'],
  'meter.histwin.count': ['共 {n} 场', '共 {n} 場', '총 {n}회', '{n} fights'],
  'meter.histwin.tip': ['点击一场战斗查看详情', '點擊一場戰鬥查看詳情', '전투를 클릭하면 자세히 볼 수 있습니다', 'Click a fight to see its details'],
  'meter.histwin.close': ['关闭', '關閉', '닫기', 'Close'],
  'meter.skillwin.title': ['技能拆解', '技能拆解', '스킬 분석', 'Skill breakdown'],
  'meter.skillwin.realtime': ['实时', '即時', '실시간', 'Live'],
  'meter.skillwin.replay': ['回放', '回放', '다시 보기', 'Replay'],
  'meter.skillwin.empty': ['暂无技能数据', '暫無技能資料', '스킬 데이터가 없습니다', 'No skill data yet'],
  'meter.skillwin.hits': ['命中', '命中', '적중', 'Hits'],
  'meter.skillwin.dur': ['时长', '時長', '시간', 'Duration'],
  'meter.skillwin.total': ['总伤害', '總傷害', '총 대미지', 'Total damage'],
  'meter.skillwin.colSkill': ['技能', '技能', '스킬', 'Skill'],
  'meter.skillwin.colCount': ['次数', '次數', '횟수', 'Count'],
  'meter.skillwin.colCrit': ['暴击率', '暴擊率', '치명타율', 'Crit rate'],
  'meter.skillwin.colAvg': ['平均', '平均', '평균', 'Average'],
  'meter.skillwin.colTotal': ['总计', '總計', '합계', 'Total'],
  'meter.subwin.openHist': ['战斗记录', '戰鬥記錄', '전투 기록', 'Battle Records'],
  'meter.subwin.openPvpHist': ['PVP 战斗记录', 'PVP 戰鬥記錄', 'PVP 전투 기록', 'PVP Records'],
  'meter.subwin.openAether': ['角色奥德', '角色奧德', '캐릭터 아에테르', 'Character Aether'],
  'meter.subwin.openSkill': ['技能拆解', '技能拆解', '스킬 분석', 'Skill breakdown'],
  'meter.subwin.openBuff': ['Buff 监控', 'Buff 監控', '버프 모니터', 'Buff monitor'],
  'meter.subwin.openPvp': ['PVP 战况', 'PVP 戰況', 'PVP 전황', 'PVP board'],
  'meter.pvp.card.title': ['PVP 战况', 'PVP 戰況', 'PVP 전황', 'PVP board'],
  'meter.pvp.card.desc': ['击杀播报与伤害 / 击杀排行', '擊殺播報與傷害 / 擊殺排行', '처치 알림과 대미지 / 처치 순위', 'The kill feed and the damage and kill ranking'],
  'meter.sub.ov': ['水表外观', '水表外觀', '미터 표시', 'Meter look'],
  'meter.sub.hk': ['快捷键', '快速鍵', '단축키', 'Hotkeys'],
  'meter.sub.bf': ['Buff 监控', 'Buff 監控', '버프 모니터', 'Buff monitor'],
  'meter.sub.ev': ['活动提醒', '活動提醒', '이벤트 알림', 'Event reminders'],
  'meter.sub.be': ['统计引擎', '統計引擎', '집계 엔진', 'Engine'],
  'meter.sub.lo': ['本地数据', '本地資料', '로컬 데이터', 'Local data'],
  'meter.sub.pv': ['PVP 水表', 'PVP 水表', 'PVP 미터', 'PVP meter'],
  'meter.hk.overlay': ['显示 / 隐藏水表', '顯示 / 隱藏水表', '미터 표시 / 숨기기', 'Show / hide the meter'],
  'meter.hk.reset': ['重置统计', '重置統計', '통계 초기화', 'Reset statistics'],
  'meter.hk.lock': ['锁定 / 解锁水表', '鎖定 / 解鎖水表', '미터 잠금 / 해제', 'Lock / unlock the meter'],
  'meter.hk.hint': ['快捷键可在设置里修改', '快速鍵可在設定裡修改', '단축키는 설정에서 바꿀 수 있습니다', 'Hotkeys can be changed in the settings'],
  'meter.hk.lockOn': ['水表已锁定（{key} 解锁）', '水表已鎖定（{key} 解鎖）', '미터를 잠갔습니다 ({key}로 해제)', 'The meter is locked ({key} unlocks it)'],
  'meter.hk.lockOff': ['水表已解锁', '水表已解鎖', '미터 잠금을 풀었습니다', 'The meter is unlocked'],
  'meter.sub.coming.bf': ['Buff 监控即将推出', 'Buff 監控即將推出', '버프 모니터는 곧 제공됩니다', 'The buff monitor is coming soon'],
  'meter.bf.enable': ['显示 Buff 监控窗', '顯示 Buff 監控窗', '버프 모니터 창 표시', 'Show the buff monitor window'],
  'meter.bf.activeOnly': ['只显示生效中的 Buff', '只顯示生效中的 Buff', '적용 중인 버프만 표시', 'Show active buffs only'],
  'meter.bf.compact': ['紧凑排列', '緊湊排列', '촘촘하게 배치', 'Compact layout'],
  'meter.bf.shape': ['图标形状', '圖示形狀', '아이콘 모양', 'Icon shape'],
  'meter.bf.shapeSquare': ['方形', '方形', '사각형', 'Square'],
  'meter.bf.shapeRound': ['圆形', '圓形', '원형', 'Round'],
  'meter.bf.size': ['图标大小', '圖示大小', '아이콘 크기', 'Icon size'],
  'meter.bf.gap': ['图标间距', '圖示間距', '아이콘 간격', 'Icon gap'],
  'meter.bf.lock': ['锁定监控窗位置', '鎖定監控窗位置', '모니터 창 위치 잠금', 'Lock the monitor in place'],
  'meter.bf.ct': ['鼠标穿透', '滑鼠穿透', '마우스 통과', 'Click-through'],
  'meter.bf.ct.warn': ['开启后 Buff 监控窗不再响应鼠标，只能在这里关闭。确定开启？', '開啟後 Buff 監控窗不再回應滑鼠，只能在這裡關閉。確定開啟？', '켜면 버프 모니터 창이 마우스에 반응하지 않으며 여기서만 끌 수 있습니다. 켜시겠습니까?', 'Once on, the buff monitor ignores the mouse and only this switch turns it off. Turn it on?'],
  'meter.tgt.grp': ['目标状态窗', '目標狀態窗', '대상 상태 창', 'Target state window'],
  'meter.tgt.enable': ['显示目标状态窗', '顯示目標狀態窗', '대상 상태 창 표시', 'Show the target state window'],
  'meter.tgt.lock': ['锁定位置', '鎖定位置', '위치 잠금', 'Lock position'],
  'meter.tgt.ct': ['鼠标穿透', '滑鼠穿透', '마우스 통과', 'Click-through'],
  'meter.tgt.size': ['大小', '大小', '크기', 'Size'],
  'meter.tgt.place': ['调整位置', '調整位置', '위치 조정', 'Place it'],
  'meter.tgt.hideIdle': ['没有状态时隐藏', '沒有狀態時隱藏', '상태가 없으면 숨기기', 'Hide while nothing is lit'],
  'meter.tgt.hint': ['显示你正在攻击的玩家是否处于无敌、免控或爆发状态', '顯示你正在攻擊的玩家是否處於無敵、免控或爆發狀態', '공격 중인 플레이어가 무적, 제어 면역, 폭발 상태인지 표시합니다', 'Shows whether the player you attack is invulnerable, immune to control or bursting'],
  'meter.tgt.ct.warn': ['开启后目标状态窗不再响应鼠标，只能在这里关闭。确定开启？', '開啟後目標狀態窗不再回應滑鼠，只能在這裡關閉。確定開啟？', '켜면 대상 상태 창이 마우스에 반응하지 않으며 여기서만 끌 수 있습니다. 켜시겠습니까?', 'Once on, the target state window ignores the mouse and only this switch turns it off. Turn it on?'],
  'meter.bf.grpSet': ['监控窗设置', '監控窗設定', '모니터 창 설정', 'Monitor window'],
  'meter.bf.editorTitle': ['监控布局', '監控佈局', '모니터 배치', 'Monitor layout'],
  'meter.bf.kindSelf': ['自身 Buff', '自身 Buff', '내 버프', 'My buffs'],
  'meter.bf.kindBoss': ['BOSS 身上', 'BOSS 身上', 'BOSS에 걸린 것', 'On the boss'],
  'meter.bf.addTip': ['添加要监控的 Buff', '新增要監控的 Buff', '모니터할 버프 추가', 'Add a buff to watch'],
  'meter.bf.addPrompt': ['输入 Buff 编号', '輸入 Buff 編號', '버프 번호 입력', 'Enter a buff code'],
  'meter.bf.badCode': ['编号应为 6 到 10 位数字', '編號應為 6 到 10 位數字', '번호는 6~10자리 숫자여야 합니다', 'A code is 6 to 10 digits'],
  'meter.bf.pkSearch': ['搜索名称或编号', '搜尋名稱或編號', '이름 또는 번호 검색', 'Search by name or code'],
  'meter.bf.pkEmpty': ['这个职业还没有可选的 Buff', '這個職業還沒有可選的 Buff', '이 직업에는 고를 수 있는 버프가 없습니다', 'No buffs to pick for this class yet'],
  'meter.bf.pkClass': ['职业', '職業', '직업', 'Class'],
  'meter.bf.pkClassTip': ['浏览其他职业的 Buff', '瀏覽其他職業的 Buff', '다른 직업의 버프 보기', 'Browse the buffs of another class'],
  'meter.bf.pkHintOwn': ['{cls} 的 Buff', '{cls} 的 Buff', '{cls}의 버프', 'Buffs of {cls}'],
  'meter.bf.pkHintBorrow': ['正在看 {browse} 的 Buff，会加到 {own} 的布局', '正在看 {browse} 的 Buff，會加到 {own} 的佈局', '{browse}의 버프를 보고 있으며 {own} 배치에 추가됩니다', 'Browsing {browse}; picks go into the layout of {own}'],
  'meter.bf.pkEmptyCur': ['{cls} 里没有找到“{q}”', '{cls} 裡沒有找到「{q}」', '{cls}에서 “{q}”를 찾지 못했습니다', 'Nothing matches “{q}” in {cls}'],
  'meter.bf.pkEmptyElse': ['其他职业里有：', '其他職業裡有：', '다른 직업에서 찾음:', 'Found in other classes:'],
  'meter.bf.pkEmptyTip': ['换个关键词，或直接输入编号添加', '換個關鍵字，或直接輸入編號新增', '다른 검색어를 쓰거나 번호를 직접 입력하세요', 'Try another word, or add it by its code'],
  'meter.bf.pkNoName': ['未命名', '未命名', '이름 없음', 'Unnamed'],
  'meter.bf.pkAdded': ['已添加', '已新增', '추가됨', 'Added'],
  'meter.bf.pkLoadFail': ['Buff 列表加载失败，稍后再试', 'Buff 列表載入失敗，稍後再試', '버프 목록을 불러오지 못했습니다. 잠시 후 다시 시도하세요', 'Could not load the buff list; try again later'],
  'meter.bf.pkTitle': ['选择 Buff', '選擇 Buff', '버프 선택', 'Pick a buff'],
  'meter.bf.pkByCode': ['按编号添加', '按編號新增', '번호로 추가', 'Add by code'],
  'meter.bf.maxed': ['最多 64 个', '最多 64 個', '최대 64개', 'At most 64'],
  'meter.bf.dup': ['这个 Buff 已经在布局里了', '這個 Buff 已經在佈局裡了', '이 버프는 이미 배치에 있습니다', 'That buff is in the layout already'],
  'meter.bf.export': ['导出布局', '匯出佈局', '배치 내보내기', 'Export layouts'],
  'meter.bf.import': ['导入布局', '匯入佈局', '배치 가져오기', 'Import layouts'],
  'meter.bf.clear': ['恢复默认布局', '恢復預設佈局', '기본 배치로 복원', 'Restore default layouts'],
  'meter.bf.clearConfirm': ['所有职业的布局都会恢复默认，确定吗？', '所有職業的佈局都會恢復預設，確定嗎？', '모든 직업의 배치가 기본값으로 돌아갑니다. 계속할까요?', 'Every class goes back to its default layout. Go ahead?'],
  'meter.bf.hint': ['拖动图标调整顺序，选中后按 Delete 删除', '拖動圖示調整順序，選中後按 Delete 刪除', '아이콘을 드래그해 순서를 바꾸고, 선택 후 Delete로 삭제합니다', 'Drag icons to reorder; select one and press Delete to remove it'],
  'meter.bf.exportOk': ['布局口令已复制，发给朋友即可导入', '佈局口令已複製，傳給朋友即可匯入', '배치 코드를 복사했습니다. 친구에게 보내 가져오게 하세요', 'The layout code is copied; a friend can import it'],
  'meter.bf.exportManual': ['复制下面的布局口令：', '複製下面的佈局口令：', '아래 배치 코드를 복사하세요:', 'Copy this layout code:'],
  'meter.bf.importPrompt': ['粘贴布局口令：', '貼上佈局口令：', '배치 코드를 붙여 넣으세요:', 'Paste a layout code:'],
  'meter.bf.importOk': ['布局已导入', '佈局已匯入', '배치를 가져왔습니다', 'Layouts imported'],
  'meter.bf.importEmpty': ['口令里没有可用的布局', '口令裡沒有可用的佈局', '코드에 쓸 수 있는 배치가 없습니다', 'The code holds no usable layout'],
  'meter.bf.badToken': ['不是有效的布局口令', '不是有效的佈局口令', '유효한 배치 코드가 아닙니다', 'Not a valid layout code'],
  'meter.sub.coming.ev': ['活动提醒即将推出', '活動提醒即將推出', '이벤트 알림은 곧 제공됩니다', 'Event reminders are coming soon'],
  'meter.sub.coming.be': ['更多引擎设置即将推出', '更多引擎設定即將推出', '더 많은 엔진 설정이 곧 제공됩니다', 'More engine settings are coming soon'],
  'meter.ov.grpShow': ['显示内容', '顯示內容', '표시 항목', 'What is shown'],
  'meter.set.showServer': ['显示服务器名', '顯示伺服器名', '서버 이름 표시', 'Show server names'],
  'meter.set.maskName': ['隐藏玩家名（截图用）', '隱藏玩家名（截圖用）', '플레이어 이름 가리기 (스크린샷용)', 'Mask player names (for screenshots)'],
  'meter.set.hideUnknown': ['隐藏未识别玩家', '隱藏未識別玩家', '인식되지 않은 플레이어 숨기기', 'Hide unknown players'],
  'meter.set.showPossibleBoss': ['统计疑似 BOSS', '統計疑似 BOSS', 'BOSS로 보이는 대상 집계', 'Count likely bosses'],
  'meter.set.noAutoReset': ['不自动重置（手动清空）', '不自動重置（手動清空）', '자동 초기화 안 함 (수동으로 비우기)', 'No automatic reset (clear by hand)'],
  'meter.set.dmgFmt': ['伤害单位', '傷害單位', '대미지 단위', 'Damage units'],
  'meter.ov.fmtWan': ['万', '萬', '만', '10k (wan)'],
  'meter.ov.fmtKm': ['K / M', 'K / M', 'K / M', 'K / M'],
  'meter.set.pctMode': ['百分比', '百分比', '비율', 'Percentage'],
  'meter.ov.pctShare': ['占比', '佔比', '점유율', 'Share'],
  'meter.ov.pctContrib': ['贡献', '貢獻', '기여도', 'Contribution'],
  'meter.ov.grpColor': ['颜色', '顏色', '색상', 'Colours'],
  'meter.ov.myColor': ['自己的颜色', '自己的顏色', '내 색상', 'My colour'],
  'meter.ov.mateColor': ['队友的颜色', '隊友的顏色', '파티원 색상', 'Party colour'],
  'meter.ov.grpWin': ['窗口', '視窗', '창', 'Window'],
  'meter.ov.font': ['字体', '字型', '글꼴', 'Font'],
  'meter.set.alwaysTop': ['总在最前', '總在最前', '항상 위', 'Always on top'],
  'meter.set.autoFit': ['高度自适应', '高度自適應', '높이 자동 맞춤', 'Fit the height to the rows'],
  'meter.set.uiScale': ['界面缩放', '介面縮放', '화면 배율', 'Scale'],
  'meter.set.bgOpacity': ['背景不透明度', '背景不透明度', '배경 불투명도', 'Background opacity'],
  'meter.set.detailPop': ['详情弹窗位置', '詳情彈窗位置', '상세 창 위치', 'Details pop-up'],
  'meter.ov.popFollow': ['跟随鼠标', '跟隨滑鼠', '마우스 따라가기', 'Follow the mouse'],
  'meter.ov.popCenter': ['屏幕中央', '螢幕中央', '화면 가운데', 'Screen centre'],
  'meter.ev.grp': ['活动提醒', '活動提醒', '이벤트 알림', 'Event reminders'],
  'meter.ev.timer': ['水表上显示活动倒计时', '水表上顯示活動倒數', '미터에 이벤트 카운트다운 표시', 'Show event countdowns on the meter'],
  'meter.ev.boss': ['显示野外 BOSS 刷新', '顯示野外 BOSS 刷新', '필드 BOSS 등장 표시', 'Show field boss spawns'],
  'meter.ev.hint': ['活动时间按服务器时间计算', '活動時間按伺服器時間計算', '이벤트 시간은 서버 시간 기준입니다', 'Event times follow the server clock'],
  'meter.be.grpStat': ['统计范围', '統計範圍', '집계 범위', 'What is counted'],
  'meter.be.bossOnly': ['只统计 BOSS', '只統計 BOSS', 'BOSS만 집계', 'Bosses only'],
  'meter.be.myMuzhuang': ['只统计自己的木桩', '只統計自己的木樁', '내 허수아비만 집계', 'My own training dummy only'],
  'meter.be.maxPlayers': ['最多显示人数', '最多顯示人數', '최대 표시 인원', 'Most players shown'],
  'meter.be.pvpMode': ['PVP 统计', 'PVP 統計', 'PVP 집계', 'PvP counting'],
  'meter.be.partyOnly': ['只统计队伍成员', '只統計隊伍成員', '파티원만 집계', 'Party members only'],
  'meter.be.grpEngine': ['引擎参数', '引擎參數', '엔진 값', 'Engine figures'],
  'meter.be.snapshot': ['刷新间隔', '重新整理間隔', '갱신 간격', 'Refresh interval'],
  'meter.be.packet': ['数据包缓冲', '封包緩衝', '패킷 버퍼', 'Packet buffer'],
  'meter.be.stall': ['断流判定', '斷流判定', '끊김 판정', 'Stall after'],
  'meter.be.hint': ['这些参数已为游戏调好，无需修改', '這些參數已為遊戲調好，無需修改', '이 값들은 게임에 맞게 조정되어 있어 바꿀 필요가 없습니다', 'These figures are tuned for the game and need no change'],
  'meter.sub.lo.privacy': ['战斗记录仅存本机，不上传任何服务器', '戰鬥記錄僅存本機，不上傳任何伺服器', '전투 기록은 본기기에만 저장되며 서버에 업로드되지 않습니다', 'Battle records stay on this machine only — nothing is uploaded to any server'],

  // The events tab.
  'events.tab': ['活动时间', '活動時間', '이벤트 시간', 'Events'],
  'evt.bellOn': ['提醒已开启，点击静音', '提醒已開啟，點擊靜音', '알림 켜짐, 클릭하면 음소거', 'Reminder on; click to mute'],
  'evt.bellOff': ['已静音，点击恢复提醒', '已靜音，點擊恢復提醒', '음소거됨, 클릭하면 알림 켜기', 'Muted; click to remind again'],
  'evt.mutedTag': ['已静音', '已靜音', '음소거', 'Muted'],
  'evt.muteAll': ['全部静音', '全部靜音', '모두 음소거', 'Mute all'],
  'evt.unmuteAll': ['全部恢复', '全部恢復', '모두 알림 켜기', 'Unmute all'],
  'evt.mutedToast': ['已静音这项提醒', '已靜音這項提醒', '이 알림을 음소거했습니다', 'This reminder is muted'],
  'evt.unmutedToast': ['已恢复这项提醒', '已恢復這項提醒', '이 알림을 다시 켰습니다', 'This reminder is on again'],
  'evt.muteAllToast': ['已静音全部提醒', '已靜音全部提醒', '모든 알림을 음소거했습니다', 'Every reminder is muted'],
  'evt.unmuteAllToast': ['已恢复全部提醒', '已恢復全部提醒', '모든 알림을 다시 켰습니다', 'Every reminder is on again'],
  'evt.muteFail': ['设置失败：', '設定失敗：', '설정 실패: ', 'Could not change it: '],
  'evt.srvClock': ['服务器时间 {s}', '伺服器時間 {s}', '서버 시간 {s}', 'Server time {s}'],
  'evt.srvClockYou': ['服务器 {s} · 本地 {y}', '伺服器 {s} · 本地 {y}', '서버 {s} · 내 시간 {y}', 'Server {s} · local {y}'],
  'evt.noteCount': ['共 {n} 项', '共 {n} 項', '총 {n}개', '{n} entries'],
  'evt.noteUpdated': ['数据更新于 {d}', '資料更新於 {d}', '데이터 갱신 {d}', 'Data of {d}'],
  'evt.noteCur': ['当前服务器：{srv}', '目前伺服器：{srv}', '현재 서버: {srv}', 'Server: {srv}'],
  'evt.noteAhead': ['服务器比本地快 {n} 小时', '伺服器比本地快 {n} 小時', '서버가 내 시간보다 {n}시간 빠릅니다', 'The server is {n} h ahead of you'],
  'evt.noteBehind': ['服务器比本地慢 {n} 小时', '伺服器比本地慢 {n} 小時', '서버가 내 시간보다 {n}시간 늦습니다', 'The server is {n} h behind you'],
  'evt.noteSame': ['服务器与本地同一时区', '伺服器與本地同一時區', '서버와 내 시간대가 같습니다', 'The server shares your time zone'],
  'evt.dataTag': ['数据 {d}', '資料 {d}', '데이터 {d}', 'Data {d}'],
  'evt.dataNew': ['新数据 {d}', '新資料 {d}', '새 데이터 {d}', 'New data {d}'],
  'evt.dataNewTip': ['活动表有更新，点击标为已读', '活動表有更新，點擊標為已讀', '이벤트 표가 갱신되었습니다. 클릭하면 읽음으로 표시합니다', 'The timetable changed; click to mark it as seen'],

  // Kill-streak highlights.
  'highlight.tab': ['高光时刻', '高光時刻', '하이라이트', 'Highlights'],
  'highlight.title': ['连杀高光', '連殺高光', '연속 처치 하이라이트', 'Kill-streak highlights'],
  'highlight.killstreak': ['连杀播报', '連殺播報', '연속 처치 알림', 'Kill-streak calls'],
  'highlight.killstreak.desc': ['60 秒内连续击杀玩家时播报并展示', '60 秒內連續擊殺玩家時播報並展示', '60초 안에 플레이어를 연달아 처치하면 알리고 보여줍니다', 'Called out and shown when you kill players within 60 s of each other'],
  'highlight.overlay': ['高光浮层', '高光浮層', '하이라이트 오버레이', 'Highlight overlay'],
  'highlight.overlay.on': ['显示高光浮层', '顯示高光浮層', '하이라이트 오버레이 표시', 'Show the highlight overlay'],
  'highlight.overlay.desc': ['连杀时在屏幕上弹出一张图', '連殺時在螢幕上彈出一張圖', '연속 처치 때 화면에 이미지를 띄웁니다', 'An image pops up on the screen for a kill streak'],
  'highlight.overlay.show': ['预览位置', '預覽位置', '위치 미리 보기', 'Preview the place'],
  'highlight.overlay.lock': ['锁定', '鎖定', '잠금', 'Lock'],
  'highlight.overlay.unlock': ['解锁', '解鎖', '잠금 해제', 'Unlock'],
  'highlight.overlay.ct': ['鼠标穿透', '滑鼠穿透', '마우스 통과', 'Click-through'],
  'highlight.overlay.ctOn': ['高光浮层鼠标穿透已开启', '高光浮層滑鼠穿透已開啟', '하이라이트 오버레이 마우스 통과를 켰습니다', 'Click-through of the highlight overlay is on'],
  'highlight.overlay.ctWarn': ['开启后高光浮层不再响应鼠标，只能在这里关闭。确定开启？', '開啟後高光浮層不再回應滑鼠，只能在這裡關閉。確定開啟？', '켜면 하이라이트 오버레이가 마우스에 반응하지 않으며 여기서만 끌 수 있습니다. 켜시겠습니까?', 'Once on, the highlight overlay ignores the mouse and only this switch turns it off. Turn it on?'],
  'highlight.overlay.hint': ['解锁后可拖动浮层到合适的位置', '解鎖後可拖動浮層到合適的位置', '잠금을 풀면 오버레이를 원하는 곳으로 끌 수 있습니다', 'Unlock it to drag the overlay where you like'],
  'highlight.voice': ['连杀语音', '連殺語音', '연속 처치 음성', 'Kill-streak voice'],
  'highlight.voice.on': ['播放连杀语音', '播放連殺語音', '연속 처치 음성 재생', 'Play kill-streak voices'],
  'highlight.voice.first_blood': ['第一滴血', '第一滴血', '퍼스트 블러드', 'First blood'],
  'highlight.voice.double': ['双杀', '雙殺', '더블 킬', 'Double kill'],
  'highlight.voice.triple': ['三杀', '三殺', '트리플 킬', 'Triple kill'],
  'highlight.voice.quadra': ['四杀', '四殺', '쿼드라 킬', 'Quadra kill'],
  'highlight.voice.penta': ['五杀', '五殺', '펜타 킬', 'Penta kill'],
  'highlight.voice.rampage': ['超神', '超神', '전장의 지배자', 'Rampage'],
  'highlight.voice.custom': ['自定义', '自訂', '사용자 지정', 'Custom'],
  'highlight.voice.change': ['更换', '更換', '바꾸기', 'Change'],
  'highlight.voice.pick': ['选择语音文件', '選擇語音檔', '음성 파일 선택', 'Choose a voice file'],
  'highlight.image': ['高光图片', '高光圖片', '하이라이트 이미지', 'Highlight image'],
  'highlight.image.desc': ['浮层里展示的图片，可换成你自己的', '浮層裡展示的圖片，可換成你自己的', '오버레이에 보이는 이미지이며 직접 바꿀 수 있습니다', 'The image in the overlay; you may use your own'],
  'highlight.image.pick': ['选择图片', '選擇圖片', '이미지 선택', 'Choose an image'],
  'highlight.image.reset': ['恢复默认图片', '恢復預設圖片', '기본 이미지로 복원', 'Restore the default image'],
  'highlight.image.default': ['默认图片', '預設圖片', '기본 이미지', 'Default image'],
  'highlight.history': ['连杀记录', '連殺記錄', '연속 처치 기록', 'Streak archive'],
  'highlight.history.cap': ['最多保留最近 50 次', '最多保留最近 50 次', '최근 50회까지 보관', 'The latest 50 are kept'],
  'highlight.history.empty': ['还没有连杀记录', '還沒有連殺記錄', '아직 연속 처치 기록이 없습니다', 'No kill streaks yet'],
  'highlight.history.gen': ['生成图', '生成圖', '이미지 만들기', 'Make an image'],
  'highlight.history.saved': ['高光图已保存', '高光圖已儲存', '하이라이트 이미지를 저장했습니다', 'The highlight image is saved'],

  // The combat assist tab: sound cues of special hits.
  'assist.tab': ['战斗辅助', '戰鬥輔助', '전투 보조', 'Combat assist'],
  'assist.sub.sound': ['音效提示', '音效提示', '효과음 알림', 'Sound cues'],
  'assist.sound.title': ['特殊判定音效', '特殊判定音效', '특수 판정 효과음', 'Sounds of special hits'],
  'assist.sound.master': ['总音量', '總音量', '전체 음량', 'Master volume'],
  'assist.boss.label': ['只在打 BOSS 时提示', '只在打 BOSS 時提示', 'BOSS 전투에서만 알림', 'Only while fighting a boss'],
  'assist.boss.hint': ['打小怪时不响，避免太吵', '打小怪時不響，避免太吵', '일반 몬스터에서는 울리지 않아 시끄럽지 않습니다', 'Silent against ordinary mobs, so it stays quiet'],
  'assist.sound.on': ['音效已开启', '音效已開啟', '효과음 켜짐', 'Sound on'],
  'assist.sound.off': ['音效已关闭', '音效已關閉', '효과음 꺼짐', 'Sound off'],
  'assist.sound.note': ['音效只在本机播放，不会影响游戏；<span class="hl">自定义音效</span>支持 mp3 / wav / ogg', '音效只在本機播放，不會影響遊戲；<span class="hl">自訂音效</span>支援 mp3 / wav / ogg', '효과음은 이 기기에서만 재생되며 게임에 영향을 주지 않습니다. <span class="hl">사용자 효과음</span>은 mp3 / wav / ogg를 지원합니다', 'Sounds play on this machine only and leave the game alone; <span class="hl">custom sounds</span> may be mp3, wav or ogg'],
  'assist.grp.def': ['防御判定', '防禦判定', '방어 판정', 'Defensive'],
  'assist.grp.defnote': ['你或对方格挡、闪避、抵抗时', '你或對方格擋、閃避、抵抗時', '나 또는 상대가 막기, 회피, 저항할 때', 'When you or your foe blocks, evades or resists'],
  'assist.trig.label': ['触发方向', '觸發方向', '발동 방향', 'Direction'],
  'assist.trig.both': ['双向', '雙向', '양방향', 'Both'],
  'assist.sound.preview': ['试听', '試聽', '미리 듣기', 'Preview'],
  'assist.sound.pick': ['选择音效文件', '選擇音效檔', '효과음 파일 선택', 'Choose a sound file'],
  'assist.sound.customOn': ['正在使用：', '正在使用：', '사용 중: ', 'In use: '],
  'assist.sound.pickHint': ['（右键恢复内置音效）', '（右鍵恢復內建音效）', ' (우클릭하면 기본 효과음으로 복원)', ' (right-click for the built-in sound)'],
  'assist.trig.attack': ['我打出', '我打出', '내가 냄', 'I deal it'],
  'assist.trig.defend': ['我受到', '我受到', '내가 받음', 'I take it'],
  'assist.grp.atk': ['攻击判定', '攻擊判定', '공격 판정', 'Offensive'],
  'assist.grp.atknote': ['你打出暴击、连击等特殊一击时', '你打出暴擊、連擊等特殊一擊時', '치명타, 연타 등 특수한 공격을 냈을 때', 'When you land a critical, double or other special hit'],
  'assist.fx.parry': ['格挡', '格擋', '막기', 'Block'],
  'assist.fx.miss': ['闪避', '閃避', '회피', 'Evade'],
  'assist.fx.resist': ['抵抗', '抵抗', '저항', 'Resist'],
  'assist.fx.shield': ['护盾格挡', '護盾格擋', '방패 막기', 'Shield block'],
  'assist.fx.ironwall': ['铁壁', '鐵壁', '철벽', 'Iron wall'],
  'assist.fx.pblock': ['完美格挡', '完美格擋', '완벽한 막기', 'Perfect block'],
  'assist.voice.label': ['音效', '音效', '효과음', 'Sound'],
  'assist.voice.grp.effect': ['判定语音', '判定語音', '판정 음성', 'Spoken cues'],
  'assist.voice.grp.generic': ['通用音效', '通用音效', '일반 효과음', 'Plain sounds'],
  'assist.voice.parry': ['格挡', '格擋', '막기', 'Block'],
  'assist.voice.shield_block': ['护盾格挡', '護盾格擋', '방패 막기', 'Shield block'],
  'assist.voice.iron_wall': ['铁壁', '鐵壁', '철벽', 'Iron wall'],
  'assist.voice.perfect_block': ['完美格挡', '完美格擋', '완벽한 막기', 'Perfect block'],
  'assist.voice.miss': ['闪避', '閃避', '회피', 'Evade'],
  'assist.voice.resist': ['抵抗', '抵抗', '저항', 'Resist'],
  'assist.voice.critical': ['暴击', '暴擊', '치명타', 'Critical'],
  'assist.voice.double': ['连击', '連擊', '연타', 'Double hit'],
  'assist.voice.smite': ['强击', '強擊', '강타', 'Smite'],
  'assist.voice.back': ['背击', '背擊', '후방 공격', 'Back attack'],
  'assist.voice.perfect': ['完美', '完美', '완벽', 'Perfect'],
  'assist.voice.lib_metal': ['金属声', '金屬聲', '금속음', 'Metal'],
  'assist.voice.lib_wood': ['木头声', '木頭聲', '나무 소리', 'Wood'],
  'assist.voice.lib_beep': ['哔声', '嗶聲', '삐 소리', 'Beep'],
  'assist.voice.lib_thump': ['闷响', '悶響', '쿵 소리', 'Thump'],
  'assist.voice.lib_bell': ['铃声', '鈴聲', '종소리', 'Bell'],
  'assist.voice.lib_swish': ['嗖声', '咻聲', '휙 소리', 'Swish'],
  'assist.voice.lib_pop': ['啵声', '啵聲', '뽁 소리', 'Pop'],
  'assist.voice.lib_chime': ['风铃', '風鈴', '차임', 'Chime'],
  'assist.dir.parryIn': ['我格挡了对方', '我格擋了對方', '내가 막음', 'I block'],
  'assist.dir.parryOut': ['对方格挡了我', '對方格擋了我', '상대가 막음', 'My hit is blocked'],
  'assist.dir.wallIn': ['我的铁壁挡下', '我的鐵壁擋下', '내 철벽이 막음', 'My iron wall holds'],
  'assist.dir.wallOut': ['对方铁壁挡下', '對方鐵壁擋下', '상대 철벽이 막음', 'Their iron wall holds'],
  'assist.dir.missIn': ['我闪避了', '我閃避了', '내가 회피함', 'I evade'],
  'assist.dir.missOut': ['对方闪避了', '對方閃避了', '상대가 회피함', 'My hit is evaded'],
  'assist.dir.resistIn': ['我抵抗了', '我抵抗了', '내가 저항함', 'I resist'],
  'assist.dir.resistOut': ['对方抵抗了', '對方抵抗了', '상대가 저항함', 'My skill is resisted'],
  'assist.fx.crit': ['暴击', '暴擊', '치명타', 'Critical'],
  'assist.fx.double': ['连击', '連擊', '연타', 'Double hit'],
  'assist.fx.smite': ['强击', '強擊', '강타', 'Smite'],
  'assist.fx.back': ['背击', '背擊', '후방 공격', 'Back attack'],
  'assist.fx.perfect': ['完美一击', '完美一擊', '완벽한 일격', 'Perfect hit'],
  'assist.badge.first': ['首发', '首發', '첫 타', 'First'],
  'assist.badge.p2': ['二段', '二段', '2단', 'Second'],
  'assist.badge.def': ['防御', '防禦', '방어', 'Defence'],
  'assist.badge.atk': ['攻击', '攻擊', '공격', 'Attack'],

  // The PvP buff lists of the target state window.
  'pv.tab.burst': ['爆发', '爆發', '폭발', 'Burst'],
  'pv.tab.imm': ['免控', '免控', '제어 면역', 'Immune'],
  'pv.tab.inv': ['无敌', '無敵', '무적', 'Invulnerable'],
  'pv.th': ['爆发阈值（同时生效几个才亮）', '爆發閾值（同時生效幾個才亮）', '폭발 기준 (동시에 몇 개가 켜져야 표시)', 'Burst threshold (how many at once light it)'],
  'pv.recom': ['推荐', '推薦', '추천', 'Recommended'],
  'pv.all': ['全部', '全部', '전체', 'All'],
  'pv.pool.all': ['正在显示全部技能', '正在顯示全部技能', '모든 스킬 표시 중', 'Showing every skill'],
  'pv.pool.recom': ['正在显示推荐技能', '正在顯示推薦技能', '추천 스킬 표시 중', 'Showing recommended skills'],
  'pv.reset': ['恢复默认', '恢復預設', '기본값으로 복원', 'Restore defaults'],
  'pv.selected': ['已选 {n} / {total}', '已選 {n} / {total}', '선택 {n} / {total}', '{n} of {total} ticked'],
  'pv.hint.burst': ['勾选的技能生效时计入爆发', '勾選的技能生效時計入爆發', '체크한 스킬이 켜지면 폭발로 셉니다', 'Ticked skills count towards burst while active'],
  'pv.hint.imm': ['勾选的技能生效时亮起免控', '勾選的技能生效時亮起免控', '체크한 스킬이 켜지면 제어 면역이 표시됩니다', 'Ticked skills light immune while active'],
  'pv.hint.inv': ['勾选的技能生效时亮起无敌', '勾選的技能生效時亮起無敵', '체크한 스킬이 켜지면 무적이 표시됩니다', 'Ticked skills light invulnerable while active'],
  'pv.empty': ['{cls} 没有这一类技能', '{cls} 沒有這一類技能', '{cls}에는 이 종류의 스킬이 없습니다', '{cls} has no skill of this kind'],
  'pv.mk.pas': ['被动技能', '被動技能', '패시브 스킬', 'Passive skill'],
  'pv.mk.near': ['近似免控', '近似免控', '유사 제어 면역', 'Nearly immune'],

  // Class names.
  'cls.gladiator': ['剑星', '劍星', '검성', 'Gladiator'],
  'cls.templar': ['守护星', '守護星', '수호성', 'Templar'],
  'cls.assassin': ['杀星', '殺星', '살성', 'Assassin'],
  'cls.ranger': ['弓星', '弓星', '궁성', 'Ranger'],
  'cls.sorcerer': ['魔道星', '魔道星', '마도성', 'Sorcerer'],
  'cls.elementalist': ['精灵星', '精靈星', '정령성', 'Elementalist'],
  'cls.cleric': ['治愈星', '治癒星', '치유성', 'Cleric'],
  'cls.chanter': ['护法星', '護法星', '호법성', 'Chanter'],
  'cls.fighter': ['格斗星', '格鬥星', '격투성', 'Fighter'],

  // The description of the selected key; the note texts are markup.
  'desc.noSelect': ['未选择按键', '未選擇按鍵', '선택한 키 없음', 'No key selected'],
  'desc.selectHint': ['点击上方的键帽查看和调整它的参数', '點擊上方的鍵帽查看和調整它的參數', '위의 키캡을 클릭하면 설정을 보고 바꿀 수 있습니다', 'Click a key cap above to see and tune it'],
  'desc.meta': ['间隔 {ms}ms · 随机 ±{jit}ms', '間隔 {ms}ms · 隨機 ±{jit}ms', '간격 {ms}ms · 무작위 ±{jit}ms', 'Every {ms} ms · ±{jit} ms at random'],
  'desc.interval': ['间隔 {ms}ms', '間隔 {ms}ms', '간격 {ms}ms', 'Every {ms} ms'],
  'desc.meta.humanOff': ['固定间隔', '固定間隔', '고정 간격', 'Fixed interval'],
  'desc.meta.tap': ['单击开关', '單擊開關', '탭 켜기/끄기', 'Tap to toggle'],
  'desc.note.hold': ['按 <span class="hl">{hotkey}</span> 启动后，<span class="hl">按住</span>这个键就会自动连按，松开即停', '按 <span class="hl">{hotkey}</span> 啟動後，<span class="hl">按住</span>這個鍵就會自動連按，放開即停', '<span class="hl">{hotkey}</span>로 시작한 뒤 이 키를 <span class="hl">누르고 있으면</span> 자동으로 연타하고, 떼면 멈춥니다', 'After <span class="hl">{hotkey}</span> starts it, <span class="hl">hold</span> this key to repeat it; let go to stop'],
  'desc.note.tap': ['<span class="hl">按一下</span>开始连按，再按一下或按其他键停止', '<span class="hl">按一下</span>開始連按，再按一下或按其他鍵停止', '<span class="hl">한 번 누르면</span> 연타를 시작하고, 다시 누르거나 다른 키를 누르면 멈춥니다', '<span class="hl">Tap</span> to start repeating; tap again or press another key to stop'],

  // The footer.
  'ft.backend': ['按键输出', '按鍵輸出', '키 출력', 'Key output'],
  'risk.hint': ['连按只模拟键盘输入，不读写游戏内存', '連按只模擬鍵盤輸入，不讀寫遊戲記憶體', '연타는 키보드 입력만 흉내 내며 게임 메모리를 읽거나 쓰지 않습니다', 'Key spam only imitates the keyboard and never touches the game memory'],
  'risk.hint.lghub': ['通过罗技 G HUB 虚拟键盘输出，与真实按键无异', '透過羅技 G HUB 虛擬鍵盤輸出，與真實按鍵無異', '로지텍 G HUB 가상 키보드로 출력해 실제 키 입력과 같습니다', 'Sent through the Logitech G HUB virtual keyboard, just like real keys'],
  'risk.confirm': ['我已了解', '我已了解', '확인했습니다', 'I understand'],
  'stat.presses': ['按键次数', '按鍵次數', '누른 횟수', 'Presses'],
  'stat.time': ['运行时长', '執行時長', '실행 시간', 'Run time'],
  'stat.ratio': ['按键分布', '按鍵分佈', '키 비율', 'Key share'],
  'sysrepeat.label': ['系统键盘加速', '系統鍵盤加速', '시스템 키 반복 가속', 'Fast system key repeat'],
  'sysrepeat.title': ['把 Windows 键盘重复速度调到最快', '把 Windows 鍵盤重複速度調到最快', 'Windows 키 반복 속도를 가장 빠르게 설정합니다', 'Sets the Windows key repeat to its fastest'],
  'sysrepeat.on': ['系统键盘加速已开启', '系統鍵盤加速已開啟', '시스템 키 반복 가속을 켰습니다', 'Fast system key repeat is on'],
  'sysrepeat.off': ['系统键盘加速已关闭', '系統鍵盤加速已關閉', '시스템 키 반복 가속을 껐습니다', 'Fast system key repeat is off'],
  'debugmode.label': ['调试日志', '除錯日誌', '디버그 로그', 'Debug log'],
  'debugmode.title': ['把详细运行日志写入 debug.log，反馈问题时使用', '把詳細執行日誌寫入 debug.log，回報問題時使用', '자세한 실행 로그를 debug.log에 기록합니다. 문제를 알릴 때 쓰세요', 'Writes a detailed log to debug.log, for reporting problems'],
  'debugmode.on': ['调试日志已开启', '除錯日誌已開啟', '디버그 로그를 켰습니다', 'The debug log is on'],
  'debugmode.off': ['调试日志已关闭', '除錯日誌已關閉', '디버그 로그를 껐습니다', 'The debug log is off'],
  'chatpause.label': ['喊话时暂停连按', '喊話時暫停連按', '채팅 중 연타 일시 정지', 'Pause spam while chatting'],
  'chatpause.title': ['打开快捷喊话窗或发送时，连按自动暂停', '開啟快捷喊話窗或傳送時，連按自動暫停', '빠른 채팅 창을 열거나 보내는 동안 연타를 멈춥니다', 'Key spam pauses while the quick chat window is open or sending'],
  'chatpause.on': ['喊话时暂停连按已开启', '喊話時暫停連按已開啟', '채팅 중 연타 일시 정지를 켰습니다', 'Pausing for chat is on'],
  'chatpause.off': ['喊话时暂停连按已关闭', '喊話時暫停連按已關閉', '채팅 중 연타 일시 정지를 껐습니다', 'Pausing for chat is off'],
  'chatpause.status': ['喊话中，连按已暂停', '喊話中，連按已暫停', '채팅 중이라 연타를 멈췄습니다', 'Chatting: key spam is paused'],
  'chatpause.hint': ['发送完成后自动恢复', '傳送完成後自動恢復', '보내기가 끝나면 자동으로 다시 시작합니다', 'It resumes once the line is sent'],
  'chatpause.ball.status': ['喊话中', '喊話中', '채팅 중', 'Chatting'],
  'chatbar.label': ['快捷喊话', '快捷喊話', '빠른 채팅', 'Quick chat'],
  'chatbar.title': ['按快捷键呼出喊话窗，把一句话打进游戏聊天框', '按快速鍵呼出喊話窗，把一句話打進遊戲聊天框', '단축키로 채팅 창을 열어 게임 채팅창에 한 줄을 입력합니다', 'A hotkey opens a chat line that is typed into the game chat'],
  'chatbar.on': ['快捷喊话已开启', '快捷喊話已開啟', '빠른 채팅을 켰습니다', 'Quick chat is on'],
  'chatbar.off': ['快捷喊话已关闭', '快捷喊話已關閉', '빠른 채팅을 껐습니다', 'Quick chat is off'],
  'hk.label': ['快捷键', '快速鍵', '단축키', 'Hotkeys'],
  'hk.toggle.name': ['启停', '啟停', '시작/정지', 'Start / stop'],
  'hk.summon.name': ['呼出', '呼出', '불러오기', 'Summon'],
  'hk.tip.click': ['点击修改', '點擊修改', '클릭하여 변경', 'Click to change'],
  'hk.tip.fixed': ['固定快捷键，不能修改', '固定快速鍵，不能修改', '고정 단축키라 바꿀 수 없습니다', 'A fixed hotkey that cannot change'],
  'hk.tip.recording': ['请按下新的组合键（Esc 取消）', '請按下新的組合鍵（Esc 取消）', '새 키 조합을 누르세요 (Esc: 취소)', 'Press the new keys (Esc cancels)'],
  'hk.fmt': ['{toggle} 启停 · {summon} 呼出', '{toggle} 啟停 · {summon} 呼出', '{toggle} 시작/정지 · {summon} 불러오기', '{toggle} toggle · {summon} summon'],
  'site.visit': ['官网', '官網', '홈페이지', 'Website'],
  'site.visit.tip': ['在浏览器中打开官网', '在瀏覽器中開啟官網', '브라우저에서 홈페이지 열기', 'Open the website in your browser'],
  'check.update': ['检查更新', '檢查更新', '업데이트 확인', 'Check for updates'],
  'check.update.tip': ['查看是否有新版本', '查看是否有新版本', '새 버전이 있는지 확인합니다', 'See whether a newer version is out'],
  'check.updating': ['检查中…', '檢查中…', '확인 중…', 'Checking…'],
  'check.upToDate': ['已是最新版本', '已是最新版本', '최신 버전입니다', 'You have the latest version'],
  'check.failed': ['检查更新失败', '檢查更新失敗', '업데이트 확인 실패', 'The update check failed'],

  // The tutorial centre.
  'tut.open': ['视频教程', '影片教學', '영상 가이드', 'Video guides'],
  'tut.open.tip': ['打开视频教程中心', '開啟影片教學中心', '영상 가이드 모음 열기', 'Open the video guides'],
  'tut.title': ['教程中心', '教學中心', '가이드 센터', 'Guides'],
  'tut.close': ['关闭', '關閉', '닫기', 'Close'],
  'tut.sub': ['共 {n} 个视频', '共 {n} 部影片', '영상 {n}개', '{n} videos'],
  'tut.loading': ['加载中…', '載入中…', '불러오는 중…', 'Loading…'],
  'tut.empty': ['暂时没有教程', '暫時沒有教學', '아직 가이드가 없습니다', 'No guides yet'],
  'tut.emptyCat': ['这个分类下还没有视频', '這個分類下還沒有影片', '이 분류에는 아직 영상이 없습니다', 'No videos in this group yet'],
  'tut.soon': ['这个教程还在制作中，敬请期待', '這個教學還在製作中，敬請期待', '이 가이드는 준비 중입니다', 'This guide is still being made'],
  'tut.soonShort': ['即将上线', '即將上線', '곧 공개', 'Soon'],
  'tut.nourl': ['这个教程暂时没有链接', '這個教學暫時沒有連結', '이 가이드에는 아직 링크가 없습니다', 'This guide has no link yet'],

  // Toasts of the main page.
  'toast.hotkey.updated': ['快捷键已更新', '快速鍵已更新', '단축키를 바꿨습니다', 'Hotkey updated'],
  'toast.lang.switched': ['语言已切换为 {name}', '語言已切換為 {name}', '언어가 {name}(으)로 전환됨', 'Language changed to {name}'],
  'toast.scheme.name.required': ['请输入方案名称', '請輸入方案名稱', '프로필 이름을 입력하세요', 'Please enter a profile name'],
  'toast.scheme.created': ['已创建方案「{name}」', '已建立方案「{name}」', '프로필「{name}」을(를) 만들었습니다', 'Profile "{name}" created'],
  'toast.scheme.deleted': ['已删除方案「{name}」', '已刪除方案「{name}」', '프로필「{name}」을(를) 삭제했습니다', 'Profile "{name}" deleted'],
  'toast.scheme.keepOne': ['至少保留一个方案', '至少保留一個方案', '프로필은 최소 1개 유지해야 합니다', 'Keep at least one profile'],
  'toast.theme.switched': ['主题已切换为 {name}', '主題已切換為 {name}', '테마를 {name}(으)로 바꿨습니다', 'Theme changed to {name}'],
  'toast.safety.stop': ['已紧急停止全部连按', '已緊急停止全部連按', '모든 연타를 긴급 정지했습니다', 'Every repeat stopped at once'],

  // Putting the overlay windows back in their places.
  'overlay.reset.grp': ['悬浮窗复位', '懸浮窗復位', '오버레이 위치 초기화', 'Reset overlay positions'],
  'overlay.reset.tip': ['悬浮窗跑到屏幕外找不到时，把它们全部放回默认位置', '懸浮窗跑到螢幕外找不到時，把它們全部放回預設位置', '오버레이가 화면 밖으로 나가 보이지 않으면 모두 기본 위치로 되돌립니다', 'When overlays have wandered off the screen, put them all back in their default places'],
  'overlay.reset.btn': ['全部复位', '全部復位', '모두 초기화', 'Reset all'],
  'overlay.reset.title': ['复位悬浮窗', '復位懸浮窗', '오버레이 위치 초기화', 'Reset overlays'],
  'overlay.reset.msg': ['水表、悬浮球和其他悬浮窗都会回到默认位置，确定吗？', '水表、懸浮球和其他懸浮窗都會回到預設位置，確定嗎？', '미터, 구슬과 다른 오버레이가 모두 기본 위치로 돌아갑니다. 계속할까요?', 'The meter, the ball and the other overlays all go back to their default places. Go ahead?'],
  'overlay.reset.ok': ['复位', '復位', '초기화', 'Reset'],
  'overlay.reset.fail': ['复位失败', '復位失敗', '초기화 실패', 'The reset failed'],
  'overlay.reset.done': ['悬浮窗已全部复位', '懸浮窗已全部復位', '오버레이 위치를 모두 초기화했습니다', 'Every overlay is back in its place'],

  // The key output backends.
  'backend.vendor.name': ['标准输出', '標準輸出', '표준 출력', 'Standard'],
  'backend.vendor.desc': ['系统按键模拟，无需安装任何驱动', '系統按鍵模擬，無需安裝任何驅動', '시스템 키 입력 흉내, 드라이버 설치가 필요 없습니다', 'System key input, no driver needed'],
  'backend.lghub.name': ['罗技 G HUB', '羅技 G HUB', '로지텍 G HUB', 'Logitech G HUB'],
  'backend.lghub.desc': ['经 G HUB 虚拟键盘输出，支持单击开关和技能序列', '經 G HUB 虛擬鍵盤輸出，支援單擊開關和技能序列', 'G HUB 가상 키보드로 출력하며 탭 방식과 스킬 시퀀스를 지원합니다', 'Through the G HUB virtual keyboard, with tap mode and skill sequences'],
  'backend.hw.name': ['硬件盒子', '硬體盒子', '하드웨어 박스', 'Hardware box'],
  'backend.hw.desc': ['外接硬件输出，开发中', '外接硬體輸出，開發中', '외부 하드웨어 출력, 개발 중', 'Output through an external device, in the making'],
  'backend.rec': ['推荐', '推薦', '추천', 'Advised'],
  'backend.coming': ['即将推出', '即將推出', '곧 제공', 'Coming soon'],
  'backend.soon': ['{name} 即将推出', '{name} 即將推出', '{name}는 곧 제공됩니다', '{name} is coming soon'],
  'backend.switched': ['已切换到 {name}', '已切換到 {name}', '{name}(으)로 바꿨습니다', 'Switched to {name}'],

  // The G HUB guide.
  'lghub.tag.na': ['未检测到', '未偵測到', '감지 안 됨', 'Not found'],
  'lghub.title': ['需要罗技 G HUB', '需要羅技 G HUB', '로지텍 G HUB가 필요합니다', 'Logitech G HUB is needed'],
  'lghub.b1': ['1. 下载并安装罗技 G HUB（无需罗技设备）', '1. 下載並安裝羅技 G HUB（無需羅技裝置）', '1. 로지텍 G HUB를 내려받아 설치하세요 (로지텍 장치가 없어도 됩니다)', '1. Download and install Logitech G HUB (no Logitech device needed)'],
  'lghub.b2': ['2. 安装完成后保持 G HUB 在后台运行', '2. 安裝完成後保持 G HUB 在背景執行', '2. 설치 후 G HUB를 백그라운드에서 켜 두세요', '2. Keep G HUB running in the background once installed'],
  'lghub.b3': ['3. 回到这里点“重新检测”', '3. 回到這裡點「重新偵測」', '3. 여기로 돌아와 “다시 감지”를 누르세요', '3. Come back here and click “Detect again”'],
  'lghub.install': ['下载 G HUB', '下載 G HUB', 'G HUB 내려받기', 'Download G HUB'],
  'lghub.retry': ['重新检测', '重新偵測', '다시 감지', 'Detect again'],
  'lghub.found': ['已检测到 G HUB', '已偵測到 G HUB', 'G HUB를 감지했습니다', 'G HUB found'],
  'lghub.still_missing': ['仍未检测到 G HUB，请确认它正在运行', '仍未偵測到 G HUB，請確認它正在執行', '아직 G HUB가 감지되지 않습니다. 실행 중인지 확인하세요', 'G HUB is still not found; make sure it is running'],

  // Dialogs.
  'modal.newScheme': ['新建方案', '新增方案', '새 프로필', 'New profile'],
  'modal.name.ph': ['方案名称（最多 20 字）', '方案名稱（最多 20 字）', '프로필 이름 (최대 20자)', 'Profile name (up to 20 characters)'],
  'modal.cancel': ['取消', '取消', '취소', 'Cancel'],
  'modal.create': ['创建', '建立', '만들기', 'Create'],
  'modal.confirm': ['确认', '確認', '확인', 'Confirm'],
  'modal.ok': ['确定', '確定', '확인', 'OK'],
  'modal.notice': ['提示', '提示', '알림', 'Notice'],
  'modal.delete': ['删除', '刪除', '삭제', 'Delete'],
  'modal.theme.title': ['皮肤中心', '皮膚中心', '스킨 센터', 'Skins'],
  'modal.lang.title': ['语言 / Language', '語言 / Language', '언어 / Language', 'Language / 语言'],
  'err.spam.noKey': ['请先在白名单里添加至少一个按键', '請先在白名單裡新增至少一個按鍵', '먼저 화이트리스트에 키를 하나 이상 추가하세요', 'Add at least one key to the whitelist first'],

  // The skin centre.
  'skin.head': ['皮肤', '皮膚', '스킨', 'Skins'],
  'skin.groupBase': ['基础', '基礎', '기본', 'Basic'],
  'skin.colorHead': ['主题色', '主題色', '테마 색상', 'Theme colour'],
  'skin.selfColor': ['专属配色', '專屬配色', '전용 색상', 'Own colours'],
  'skin.current': ['当前皮肤：', '目前皮膚：', '현재 스킨: ', 'Current skin: '],
  'skin.inUse': ['使用中', '使用中', '사용 중', 'In use'],
  'skin.defaultBadge': ['默认', '預設', '기본', 'Default'],
  'skin.toastSwitched': ['皮肤已切换', '皮膚已切換', '스킨을 바꿨습니다', 'Skin changed'],
  'skin.footHint': ['皮肤作用于水表和悬浮球，切换后立即生效', '皮膚作用於水表和懸浮球，切換後立即生效', '스킨은 미터와 구슬에 적용되며 바로 바뀝니다', 'Skins dress the meter and the ball and apply at once'],
  'skin.classicName': ['经典', '經典', '클래식', 'Classic'],
  'skin.classicDesc': ['原汁原味的默认外观，可搭配任意主题色', '原汁原味的預設外觀，可搭配任意主題色', '기본 모습 그대로이며 어떤 테마 색상과도 어울립니다', 'The original look, with any theme colour'],
  'skin.tagDefault': ['默认', '預設', '기본', 'Default'],
  'skin.filterAll': ['全部', '全部', '전체', 'All'],
  'skin.searchPh': ['搜索皮肤', '搜尋皮膚', '스킨 검색', 'Search skins'],
  'skin.more': ['下面还有 {n} 个', '下面還有 {n} 個', '아래에 {n}개 더', '{n} more below'],
  'confirm.delete.scheme': ['确定删除方案「{name}」？', '確定刪除方案「{name}」？', '프로필「{name}」을(를) 삭제할까요?', 'Delete profile "{name}"?'],

  // Theme colours.
  'th.cyan': ['青色', '青色', '청록', 'Cyan'],
  'th.blue': ['蓝色', '藍色', '파랑', 'Blue'],
  'th.purple': ['紫色', '紫色', '보라', 'Purple'],
  'th.green': ['绿色', '綠色', '초록', 'Green'],
  'th.orange': ['橙色', '橙色', '주황', 'Orange'],
  'th.yellow': ['黄色', '黃色', '노랑', 'Yellow'],
  'th.pink': ['粉色', '粉色', '분홍', 'Pink'],

  close: ['关闭', '關閉', '닫기', 'Close'],
};

/** Language code -> key -> text; every table holds every key. */
export const I18N = Object.fromEntries(
  LANGS.map((lang, i) => [lang, Object.fromEntries(Object.entries(TEXTS).map(([key, texts]) => [key, texts[i]]))]),
);

const known = (code) => typeof code === 'string' && Object.hasOwn(I18N, code);

function storedLang() {
  try {
    return localStorage.getItem(LANG_KEY);
  } catch {
    return null;
  }
}

/** The stored choice; else the browser's language (Chinese by script or region); else zh-CN. */
function detectLang() {
  const stored = storedLang();
  if (known(stored)) return stored;
  const browser = String(navigator.language ?? '').toLowerCase();
  if (browser.startsWith('zh')) return /^zh-(tw|hk|mo|hant)/.test(browser) ? 'zh-TW' : 'zh-CN';
  if (browser.startsWith('ko')) return 'ko';
  if (browser.startsWith('en')) return 'en';
  return FALLBACK;
}

let current = detectLang();

function markLang() {
  document.documentElement.lang = current === 'zh-TW' ? 'zh-Hant' : current;
}

function lookup(key) {
  if (Object.hasOwn(I18N[current], key)) return I18N[current][key];
  if (Object.hasOwn(I18N[FALLBACK], key)) return I18N[FALLBACK][key];
  return key;
}

// Every {name} given in `vars` becomes its value as `show` writes it; the others stay.
function fill(text, vars, show) {
  if (!vars) return text;
  return text.replace(/\{([^{}]+)\}/g, (whole, name) => (Object.hasOwn(vars, name) ? show(vars[name]) : whole));
}

/** The text of `key` in the current language, else in zh-CN, else the key itself. */
export function t(key, vars) {
  return fill(lookup(key), vars, String);
}

/** t() for a text put into markup: each value filled in is escaped, the text itself is not. */
export function tHtml(key, vars) {
  return fill(lookup(key), vars, (value) => escapeHtml(String(value)));
}

export function getLang() {
  return current;
}

/** Fills every marked element, then runs the page's renderI18n, then sets the title. */
export function applyI18n(root = document) {
  for (const el of root.querySelectorAll('[data-i18n]')) {
    if (el.hasAttribute('data-i18n-html')) el.innerHTML = t(el.dataset.i18n);
    else el.textContent = t(el.dataset.i18n);
  }
  for (const el of root.querySelectorAll('[data-i18n-ph]')) el.placeholder = t(el.dataset.i18nPh);
  for (const el of root.querySelectorAll('[data-i18n-title]')) el.title = t(el.dataset.i18nTitle);
  for (const el of root.querySelectorAll('[data-i18n-aria]')) el.setAttribute('aria-label', t(el.dataset.i18nAria));
  if (typeof globalThis.renderI18n === 'function') globalThis.renderI18n();
  if (Object.hasOwn(I18N[current], 'app.title')) document.title = I18N[current]['app.title'];
}

/** Makes `code` current here and in page storage, tells the back end and fills the page. */
export function setLang(code) {
  if (!known(code)) return;
  current = code;
  try {
    localStorage.setItem(LANG_KEY, code);
  } catch {
    // Without storage the choice lasts as long as the page.
  }
  markLang();
  tellBackEnd(code).catch(() => {});
  applyI18n();
}

// Another window switched: follow it. It has told the back end already.
window.addEventListener('storage', (e) => {
  if (e.key !== LANG_KEY || !known(e.newValue) || e.newValue === current) return;
  current = e.newValue;
  markLang();
  applyI18n();
});

markLang();
Object.assign(globalThis, { I18N, LANGS, LANG_NAMES, t, tHtml, setLang, getLang, applyI18n });
