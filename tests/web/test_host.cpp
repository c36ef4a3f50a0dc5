// The back end that the page tests drive: the program's own host, pages and wiring, plus
// fixture pages and a few commands that let a test see what the bridge did.
//
//   qnvx_test_host TOKEN_FILE [--desktop STORAGE_DIR] [--web-port N] [--replay CAPTURE]
//                  [--meter on] [--chat on] [--main on] [--front-watchdog on] [--ball on]
//                  [--keys on]
//   qnvx_test_host --command-table
//
// Prints one JSON line {"port", "tokenFile", "desktop"} when it is ready; ends on the
// command "quit" or when standard input closes. With --desktop the fixture window is a real
// window (where a display is named) showing desktop.html, with its page storage below
// STORAGE_DIR. With --replay the packet capture reads the capture file CAPTURE (as fast as
// it can) once the command "start_capture" starts it, and the event channel carries the
// capture's events to the pages. With --meter the meter engine is built as the program's
// set-up builds it, the window "meter" of the program's catalogue, the buff monitor's
// "meter-buff", the skill breakdown's "meter-skill", the PvP board's "meter-pvp" and the target
// state's "meter-target" exist, and every command that is not a fixture command goes to the
// program's own dispatcher; "feed_fight" then hands a fight to the combat store through the
// store's own operations (what the decoders call), "feed_buff" a buff record to the meter's buff
// handlers, "feed_death" {entity} a death to its death handler, "window_calls" {label} lists
// what the pages asked of a window ("op detail"), "close_window" {label} closes one (the next
// show builds it again), "fail_window_creates" {failWith: text or null} makes later window
// creations fail or succeed, "set_cursor" moves the mouse pointer, and the clipboard is a
// recording one: "clipboard" lists the texts put on it and, given {failWith: text
// or null}, makes later puts fail or succeed. The timetable is not built: "events_data_json" and
// "events_revision" answer with the fixture that "set_timetable" {document?, revision?} sets (no
// document at first: the command fails). Without --replay the capture driver is a scripted one
// whose opens succeed until "script_capture_open" {error: null, or {code?}} says how the next
// ones end. With --chat the window "chat" of the program's catalogue exists, the commands go to
// the program's dispatcher as with --meter, and the sender meets stand-ins: a game window of
// another process, its caret showing, has the keyboard, a G HUB virtual keyboard takes every
// report, the key output records, and the clipboard is the recording one; "chat_hotkey" does
// what the chat hotkey does.
// With --main the window "main" of the program's catalogue (the main page) exists and
// the commands that are not fixture commands go to the program's dispatcher; "heartbeat" gives
// {heartbeat, now}: the front-end heartbeat and the watchdog's clock, in milliseconds from their
// epoch; with --front-watchdog its thread runs as in the program. The link opener is always a
// recording one: "links" lists the addresses opened and, given {failWith: text or null}, makes
// later opens fail or succeed; "set_website" {address} sets the website address and
// "set_lghub_download" {address} the G HUB download page's;
// "set_service_origins" {primary, fallback} sets the web service's origins (empty: not set).
// With --ball the window "ball" of the program's catalogue exists and the commands go to the
// program's dispatcher as with --main.
// With --keys the key tool meets stand-ins, and the commands go to the program's dispatcher as
// with --main: the key output records ("key_events" gives {sent: [{vk, scan, flags} or
// {mouseFlags, mouseData}], reports: [the G HUB device's 8-byte reports]}); a G HUB virtual
// keyboard is missing until "script_lghub" {present} puts it in place or takes it away (the
// remembered probe is forgotten, so the next snapshot asks the device again); the file dialogs
// answer what "script_file_dialogs" {answers: [path, null (cancelled) or {error: text}]} queues
// (a cancel when none is queued) and give the dialogs asked so far [{kind, title, fileName}];
// and the capture driver's service is a scripted one that "script_driver_service"
// {applicable} makes the platform's need or not (not at first), so that the snapshot's
// capture health reads "file_missing" (no driver file lies beside the test host), or whatever
// "script_capture_open" makes the driver's opens end with.

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/dispatcher.h"
#include "app/host.h"
#include "app/startup.h"
#include "app/ui_job_performer.h"
#include "base/ui_jobs.h"
#include "capture/capture_supervisor.h"
#include "capture/damage_record.h"
#include "command_registry.h"
#include "input/chat_window.h"
#include "input/front_heartbeat.h"
#include "input/lghub_output.h"
#include "meter/aether.h"
#include "meter/damage_intake.h"
#include "meter/hit_points.h"
#include "meter/main_actor.h"
#include "meter/meter_engine.h"
#include "meter/side_message_handlers.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_driver_service.h"
#include "platform/fake/fake_file_dialogs.h"
#include "platform/fake/fake_foreground_windows.h"
#include "platform/fake/fake_key_output.h"
#include "platform/fake/fake_link_opener.h"
#include "platform/fake/fake_packet_source.h"
#include "platform/fake/fake_virtual_keyboard.h"
#include "platform/headless_shell.h"
#include "platform/pcap_capture.h"
#include "platform/services.h"
#include "platform/thread.h"
#include "shell/front_watchdog.h"
#include "shell/website.h"
#include "shell/window_catalogue.h"
#include "web_host/service_origins.h"

namespace qnvx::web_host {
std::span<const Asset> fixture_assets();
}

namespace {

namespace platform = qnvx::platform;
using qnvx::web_host::Json;
using qnvx::web_host::PageCall;
using qnvx::web_host::Reply;

std::atomic<int> touches{0};

// {aether: {base, bonus}, main: {id, name, job} or null, names: {id: name}, hits: [{actor,
// damage, skill, specials?, multiHits?, multiDamage?}], target: {id, currentHp, maxHp, hp}}: an
// aether observation (which the identity then binds), the identity, the names, the hits on the
// target and its hit points, in that order: currentHp and maxHp as the game's authoritative
// values, hp as a hit-point message reports it (so that a target above 10,000,000 is a
// possible boss).
Reply feed_fight(const Json& fight) {
  qnvx::meter::MeterStore* store = qnvx::meter::meter_engine_store();
  if (!store) return std::unexpected(std::string("meter engine not ready"));
  const auto part = [&](const char* key) {
    const auto it = fight.find(key);
    return it == fight.end() ? Json() : *it;
  };
  const Json aether = part("aether"), main = part("main"), names = part("names");
  const Json hits = part("hits");
  const Json target = part("target").is_object() ? part("target") : Json::object();
  const auto target_id = target.value("id", 900u);
  if (aether.is_object())
    qnvx::meter::stash_aether_packet(*store, true, aether.value("base", 0u), true,
                                     aether.value("bonus", 0u));
  if (main.is_object()) {
    const auto id = main.value("id", 0u);
    (void)qnvx::meter::set_main_actor(*store, id, main.value("name", std::string()));
    qnvx::meter::set_main_actor_profile(*store, id, true, main.value("job", std::uint8_t{5}), 2002);
  }
  if (names.is_object())
    for (const auto& [id, name] : names.items())
      qnvx::meter::set_actor_name(*store, static_cast<std::uint32_t>(std::stoul(id)),
                                  name.get<std::string>());
  if (hits.is_array())
    for (const Json& hit : hits) {
      qnvx::capture::DamageRecord record;
      record.target_id = target_id;
      record.actor_id = hit.value("actor", 0u);
      record.damage = hit.value("damage", std::uint64_t{0});
      record.skill_code = record.ori_skill_code = hit.value("skill", 11'020'000u);
      record.specials = hit.value("specials", std::vector<std::string>{});
      record.multi_hit_count = hit.value("multiHits", 0u);
      record.multi_hit_damage = hit.value("multiDamage", std::uint64_t{0});
      qnvx::meter::ingest_damage(*store, record);
    }
  if (target.contains("maxHp"))
    qnvx::meter::apply_authoritative_hp(*store, target_id,
                                        target.value("currentHp", std::uint64_t{0}),
                                        target.value("maxHp", std::uint64_t{0}));
  if (target.contains("hp"))
    qnvx::meter::update_target_hp(*store, target_id, target.value("hp", std::uint64_t{0}));
  return Json();
}

// {target, actor, skill, durationMs?, serverAheadMs?} through the meter's buff handlers, as the
// decoder hands a fresh record over (without durationMs: a permanent buff; with serverAheadMs
// the record carries the server's expiry of a server clock that far ahead, from which the store
// learns the clock offset); {removeFrom} ends the permanent buffs of that entity.
Reply feed_buff(const Json& buff) {
  if (!qnvx::meter::meter_engine_store())
    return std::unexpected(std::string("meter engine not ready"));
  if (buff.contains("removeFrom")) {
    qnvx::meter::on_buffs_removed(buff.value("removeFrom", 0u));
    return Json();
  }
  const auto target = buff.value("target", 0u), actor = buff.value("actor", 0u);
  const auto skill = buff.value("skill", 0u);
  if (buff.contains("durationMs")) {
    const auto duration = buff.value("durationMs", std::uint64_t{0});
    std::optional<std::uint64_t> expiry;
    if (buff.contains("serverAheadMs"))
      expiry = qnvx::platform::clock().wall_ms() + duration + buff.value("serverAheadMs", 0u);
    (void)qnvx::meter::on_buff_update(target, actor, skill, duration, true, expiry);
  } else
    (void)qnvx::meter::on_permanent_buff(target, actor, skill);
  return Json();
}

// The platform's stand-ins that the fixture commands script, and the timetable that
// "events_data_json" and "events_revision" answer with (the timetable itself is not built).
struct Fakes {
  platform::FakePacketSource capture_driver;
  platform::FakeClipboard clipboard;
  platform::FakeForegroundWindows windows;
  platform::FakeVirtualKeyboard keyboard;
  platform::FakeKeyOutput key_output;
  platform::FakeLinkOpener link_opener;
  platform::FakeFileDialogs file_dialogs;
  platform::FakeDriverService driver_service;
  std::mutex timetable_mutex;
  std::optional<Json> timetable_document;
  std::string timetable_revision = "fixture-0";
};

// {document?, revision?}: what the timetable commands answer from now on.
Reply set_timetable(Fakes& fakes, const Json& args) {
  const std::scoped_lock lock(fakes.timetable_mutex);
  if (const auto document = args.find("document"); document != args.end())
    fakes.timetable_document = *document;
  fakes.timetable_revision = args.value("revision", fakes.timetable_revision);
  return Json();
}

// {error: null} lets the driver's opens succeed; {error: {code?}} makes them fail, with that
// Windows code or none.
Reply script_capture_open(platform::FakePacketSource& driver, const Json& args) {
  const auto error = args.find("error");
  if (error == args.end() || !error->is_object()) {
    driver.script_opens({});
    return Json();
  }
  platform::DriverError failure{std::nullopt, "scripted open failure"};
  if (const auto code = error->find("code"); code != error->end() && code->is_number_unsigned())
    failure.code = code->get<std::uint32_t>();
  driver.script_opens({}, failure);
  return Json();
}

// Where the G HUB device of the stand-ins lies.
std::string lghub_device_path() {
  return std::string("\\??\\HID#VID_046D&PID_C232#1&") +
         std::string(qnvx::input::kLghubInterfaceClass);
}

// The G HUB device listed and in place, or neither; the probe's remembered answer goes.
void put_lghub_device(platform::FakeVirtualKeyboard& keyboard, bool present) {
  const std::string path = lghub_device_path();
  if (present) {
    keyboard.set_entries({"##?#" + path.substr(4)});
    keyboard.add_device(path);
  } else {
    keyboard.set_entries({});
    keyboard.remove_device(path);
  }
  qnvx::input::reset_lghub_state();
}

// {answers: [path, null or {error}]} queued for the next dialogs; the dialogs asked so far.
Reply script_file_dialogs(platform::FakeFileDialogs& dialogs, const Json& args) {
  if (const auto answers = args.find("answers"); answers != args.end() && answers->is_array())
    for (const Json& answer : *answers) {
      if (answer.is_string())
        dialogs.answer(std::filesystem::path(answer.get<std::string>()));
      else if (answer.is_object())
        dialogs.answer(std::unexpected(answer.value("error", std::string("dialog failed"))));
      else
        dialogs.answer(std::nullopt);
    }
  constexpr const char* kKinds[] = {"open_file", "save_file", "pick_folder"};
  Json asked = Json::array();
  for (const auto& dialog : dialogs.asked())
    asked.push_back({{"kind", kKinds[static_cast<int>(dialog.kind)]},
                     {"title", dialog.spec.title},
                     {"fileName", dialog.spec.file_name}});
  return asked;
}

// What the recording key output and the G HUB device took, oldest first.
Json key_events(const Fakes& fakes) {
  Json sent = Json::array();
  for (const auto& record : fakes.key_output.sent()) {
    if (const auto* key = std::get_if<platform::KeyboardInput>(&record))
      sent.push_back({{"vk", key->virtual_key}, {"scan", key->scan_code}, {"flags", key->flags}});
    else if (const auto* mouse = std::get_if<platform::MouseInput>(&record))
      sent.push_back({{"mouseFlags", mouse->flags}, {"mouseData", mouse->mouse_data}});
  }
  Json reports = Json::array();
  for (const auto& report : fakes.keyboard.reports())
    reports.push_back(report.bytes);
  return {{"sent", std::move(sent)}, {"reports", std::move(reports)}};
}

qnvx::testing::CommandRegistry
fixture_commands(qnvx::app::Host*& host, std::optional<qnvx::capture::CaptureSession>& capture,
                 Fakes& fakes) {
  qnvx::testing::CommandRegistry commands;
  (void)commands.add_sync(
      "echo", [](const PageCall& call, platform::AppShell&) -> Reply { return call.args; });
  (void)commands.add_sync("fail", [](const PageCall& call, platform::AppShell&) -> Reply {
    return std::unexpected(call.args.value("text", std::string("failed")));
  });
  (void)commands.add_sync("touch",
                          [](const PageCall&, platform::AppShell&) -> Reply { return ++touches; });
  (void)commands.add_sync(
      "touches", [](const PageCall&, platform::AppShell&) -> Reply { return touches.load(); });
  (void)commands.add_sync(
      "emit_event", [&host](const PageCall& call, platform::AppShell&) -> Reply {
        host->shell().emit(call.args.value("event", std::string()), call.args["payload"].dump());
        return Json();
      });
  // Answers from another thread after `ms` milliseconds, while the loop goes on.
  (void)commands.add("slow", [](PageCall& call, platform::AppShell&) {
    const int ms = call.args.value("ms", 100);
    qnvx::platform::spawn_thread("slow-command", [ms, reply = call.reply](qnvx::platform::Stop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      reply(Json{{"slept", ms}});
    }).detach();
  });
  (void)commands.add_sync("drop_connections",
                          [&host](const PageCall&, platform::AppShell&) -> Reply {
                            qnvx::platform::spawn_thread("drop", [&host](qnvx::platform::Stop) {
                              std::this_thread::sleep_for(std::chrono::milliseconds(50));
                              host->bridge().drop_connections();
                            }).detach();
                            return Json();
                          });
  (void)commands.add_sync("start_capture",
                          [&capture](const PageCall&, platform::AppShell&) -> Reply {
                            if (!capture) capture.emplace(qnvx::app::game_event_sink());
                            if (auto started = capture->start(); !started)
                              return std::unexpected(started.error());
                            return Json();
                          });
  (void)commands.add_sync("window_calls", [](const PageCall& call, platform::AppShell& shell) {
    Json calls = Json::array();
    const std::string label = call.args.value("label", std::string());
    if (auto* headless = dynamic_cast<platform::HeadlessShell*>(&shell))
      for (const auto& c : headless->calls())
        if (c.label == label) calls.push_back(c.op + " " + c.detail);
    return Reply(std::move(calls));
  });
  (void)commands.add_sync("close_window", [](const PageCall& call, platform::AppShell& shell) {
    auto closed = shell.close(call.args.value("label", std::string()));
    if (!closed) return Reply(std::unexpected(closed.error()));
    return Reply(Json());
  });
  (void)commands.add_sync(
      "fail_window_creates", [](const PageCall& call, platform::AppShell& shell) {
        auto* headless = dynamic_cast<platform::HeadlessShell*>(&shell);
        if (!headless) return Reply(std::unexpected(std::string("not the headless host")));
        const Json& reason = call.args["failWith"];
        headless->fail_creates_with(reason.is_string() ? std::optional(reason.get<std::string>())
                                                       : std::nullopt);
        return Reply(Json());
      });
  // {x, y} puts the headless host's mouse pointer there (physical pixels); {} takes it away.
  (void)commands.add_sync("set_cursor", [](const PageCall& call, platform::AppShell& shell) {
    auto* headless = dynamic_cast<platform::HeadlessShell*>(&shell);
    if (!headless) return Reply(std::unexpected(std::string("not the headless host")));
    std::optional<platform::Point> at;
    if (call.args.contains("x"))
      at = platform::Point{call.args.value("x", 0.0), call.args.value("y", 0.0),
                           platform::Unit::physical};
    headless->set_cursor_position(at);
    return Reply(Json());
  });
  (void)commands.add_sync("feed_fight", [](const PageCall& call, platform::AppShell&) -> Reply {
    return feed_fight(call.args);
  });
  (void)commands.add_sync("feed_buff", [](const PageCall& call, platform::AppShell&) -> Reply {
    return feed_buff(call.args);
  });
  (void)commands.add_sync("feed_death", [](const PageCall& call, platform::AppShell&) -> Reply {
    qnvx::meter::on_entity_death(call.args.value("entity", 0u));
    return Json();
  });
  (void)commands.add_sync("set_timetable", [&fakes](const PageCall& call, platform::AppShell&) {
    return set_timetable(fakes, call.args);
  });
  (void)commands.add_sync("events_data_json", [&fakes](const PageCall&, platform::AppShell&) {
    const std::scoped_lock lock(fakes.timetable_mutex);
    if (!fakes.timetable_document) return Reply(std::unexpected(std::string("no timetable")));
    return Reply(*fakes.timetable_document);
  });
  (void)commands.add_sync("events_revision", [&fakes](const PageCall&, platform::AppShell&) {
    const std::scoped_lock lock(fakes.timetable_mutex);
    return Reply(Json(fakes.timetable_revision));
  });
  (void)commands.add_sync("script_capture_open",
                          [&fakes](const PageCall& call, platform::AppShell&) -> Reply {
                            return script_capture_open(fakes.capture_driver, call.args);
                          });
  (void)commands.add_sync("clipboard", [&fakes](const PageCall& call, platform::AppShell&) {
    if (const auto fail = call.args.find("failWith"); fail != call.args.end())
      fakes.clipboard.fail_with(fail->is_string() ? std::optional(fail->get<std::string>())
                                                  : std::nullopt);
    return Reply(Json(fakes.clipboard.texts()));
  });
  (void)commands.add_sync("chat_hotkey", [](const PageCall&, platform::AppShell& shell) {
    qnvx::input::toggle_chat_window(shell);
    return Reply(Json());
  });
  (void)commands.add_sync("links", [&fakes](const PageCall& call, platform::AppShell&) {
    if (const auto fail = call.args.find("failWith"); fail != call.args.end())
      fakes.link_opener.fail_with(fail->is_string() ? std::optional(fail->get<std::string>())
                                                    : std::nullopt);
    return Reply(Json(fakes.link_opener.opened()));
  });
  (void)commands.add_sync("set_website", [](const PageCall& call, platform::AppShell&) {
    qnvx::shell::set_website_address(call.args.value("address", std::string()));
    return Reply(Json());
  });
  (void)commands.add_sync("set_lghub_download", [](const PageCall& call, platform::AppShell&) {
    qnvx::shell::set_lghub_download_address(call.args.value("address", std::string()));
    return Reply(Json());
  });
  (void)commands.add_sync(
      "set_service_origins", [](const PageCall& call, platform::AppShell&) -> Reply {
        auto set =
            qnvx::web_host::set_service_origins({call.args.value("primary", std::string()),
                                                 call.args.value("fallback", std::string())});
        if (!set) return std::unexpected(set.error());
        return Json();
      });
  (void)commands.add_sync("script_lghub", [&fakes](const PageCall& call, platform::AppShell&) {
    put_lghub_device(fakes.keyboard, call.args.value("present", false));
    return Reply(Json());
  });
  (void)commands.add_sync("script_file_dialogs",
                          [&fakes](const PageCall& call, platform::AppShell&) -> Reply {
                            return script_file_dialogs(fakes.file_dialogs, call.args);
                          });
  (void)commands.add_sync(
      "script_driver_service", [&fakes](const PageCall& call, platform::AppShell&) -> Reply {
        fakes.driver_service.set({.applicable = call.args.value("applicable", false)});
        return Json();
      });
  (void)commands.add_sync("key_events", [&fakes](const PageCall&, platform::AppShell&) -> Reply {
    return key_events(fakes);
  });
  (void)commands.add_sync("heartbeat", [](const PageCall&, platform::AppShell&) -> Reply {
    return Json{{"heartbeat", qnvx::input::FRONT_HEARTBEAT_MS.load()},
                {"now", qnvx::input::ms_since_heartbeat_epoch()}};
  });
  (void)commands.add_sync("quit", [&host](const PageCall&, platform::AppShell&) -> Reply {
    host->shell().request_exit(0);
    return Json();
  });
  return commands;
}

// The game's window as the sender meets it, a G HUB device that takes every report, and a key
// output that records, in place of the machine's.
void install_chat_stand_ins(Fakes& fakes) {
  constexpr platform::NativeWindow kGame = 0x5A10;
  fakes.windows.put(kGame, {.process = 5150, .caret = true});
  fakes.windows.set_foreground(kGame);
  put_lghub_device(fakes.keyboard, true);
  platform::install({.key_output = &fakes.key_output,
                     .virtual_keyboard = &fakes.keyboard,
                     .foreground_windows = &fakes.windows});
}

// The key tool's stand-ins: a recording key output, a G HUB device missing until a test puts
// it in place, scripted file dialogs and a driver service the platform does not need yet.
void install_key_stand_ins(Fakes& fakes) {
  put_lghub_device(fakes.keyboard, false);
  fakes.driver_service.set({.applicable = false});
  platform::install({.file_dialogs = &fakes.file_dialogs,
                     .driver_service = &fakes.driver_service,
                     .key_output = &fakes.key_output,
                     .virtual_keyboard = &fakes.keyboard});
}

void create_configured_window(platform::AppShell& shell, std::string_view label) {
  for (const auto& window : qnvx::shell::configured_windows())
    if (window.label == label) (void)shell.create_window(window);
}

} // namespace

// The back end's command table as JSON: each command's name and argument keys, in order,
// with whether each may be left out. The page tests check the pages' own table against it.
void print_command_table() {
  Json table = Json::array();
  for (const auto& command : qnvx::app::command_table()) {
    Json args = Json::array();
    for (const auto& arg : command.args)
      args.push_back({{"key", arg.key}, {"optional", arg.optional}});
    table.push_back({{"name", command.name}, {"args", std::move(args)}});
  }
  std::cout << table.dump() << std::endl;
}

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--command-table") {
    print_command_table();
    return 0;
  }
  qnvx::app::HostConfig config;
  config.web_port = 0;
  std::optional<platform::ReplaySource> replay;
  bool meter = false, chat = false, main_page = false, front_watchdog = false, ball = false,
       keys = false;
  if (argc > 1) config.token_file = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--desktop") {
      config.desktop = true;
      config.page_storage = argv[i + 1];
    } else if (option == "--web-port") {
      config.web_port = static_cast<std::uint16_t>(std::stoi(argv[i + 1]));
    } else if (option == "--replay") {
      replay.emplace(argv[i + 1], platform::ReplayPace::fastest);
      platform::install({.packet_source = &*replay}); // before any thread uses it
    } else if (option == "--meter") {
      meter = std::string_view(argv[i + 1]) == "on";
    } else if (option == "--chat") {
      chat = std::string_view(argv[i + 1]) == "on";
    } else if (option == "--main") {
      main_page = std::string_view(argv[i + 1]) == "on";
    } else if (option == "--ball") {
      ball = std::string_view(argv[i + 1]) == "on";
    } else if (option == "--keys") {
      keys = std::string_view(argv[i + 1]) == "on";
    } else if (option == "--front-watchdog") {
      front_watchdog = std::string_view(argv[i + 1]) == "on";
    }
  }
  // The machine's capture device, clipboard and browser stay out of the tests.
  Fakes fakes;
  if (!replay) platform::install({.packet_source = &fakes.capture_driver});
  if (meter || chat) platform::install({.clipboard = &fakes.clipboard});
  if (keys) install_key_stand_ins(fakes);
  if (chat) install_chat_stand_ins(fakes);
  platform::install({.link_opener = &fakes.link_opener});
  const bool program_commands = meter || chat || main_page || ball || keys;
  config.extra_assets.push_back(qnvx::web_host::fixture_assets());
  qnvx::app::Host* host_ptr = nullptr;
  // Started by "start_capture"; it goes, with its threads, once the loop has ended.
  std::optional<qnvx::capture::CaptureSession> capture;
  const auto commands = fixture_commands(host_ptr, capture, fakes);
  auto host = qnvx::app::Host::start(
      std::move(config),
      [&commands, program_commands](qnvx::web_host::PageCall& call, platform::AppShell& shell) {
        return commands.invoke(call, shell) ||
               (program_commands && qnvx::app::invoke_handler(call, shell));
      });
  if (!host) {
    std::fprintf(stderr, "test host: %s\n", host.error().c_str());
    return 1;
  }
  host_ptr = host->get();
  if (replay || program_commands) qnvx::app::start_ui_jobs(host_ptr->shell());
  if (meter) qnvx::meter::init_meter_engine();
  if (meter) create_configured_window(host_ptr->shell(), "meter");
  if (main_page) create_configured_window(host_ptr->shell(), "main");
  if (ball) create_configured_window(host_ptr->shell(), "ball");
  // Stopped and joined when it goes, after the loop has ended.
  qnvx::platform::StoppableThread watchdog =
      front_watchdog ? qnvx::shell::start_front_watchdog() : qnvx::platform::StoppableThread();
  if (meter) {
    // The meter's subwindows the pages are tested in, built as the subwindow opener builds
    // them.
    for (std::string_view name : {"buff", "skill", "pvp", "target"}) {
      const qnvx::shell::SubwindowKind& kind = *qnvx::shell::find_subwindow_kind(name);
      (void)host_ptr->shell().create_window(
          qnvx::shell::subwindow_spec(kind, kind.width, kind.height, {}, {}));
    }
  }
  if (chat) create_configured_window(host_ptr->shell(), qnvx::input::kChatWindowLabel);
  qnvx::platform::WindowSpec fixture;
  fixture.label = "fixture";
  fixture.page = config.desktop ? "desktop.html" : "bridge.html";
  fixture.width = 320;
  fixture.height = 200;
  (void)host_ptr->shell().create_window(fixture);

  std::cout << Json{{"port", host_ptr->bridge().port()},
                    {"tokenFile", host_ptr->token_file().string()},
                    {"desktop", !host_ptr->headless_reason()}}
                   .dump()
            << std::endl;
  std::jthread watch_stdin([&] {
    for (std::string line; std::getline(std::cin, line);) {
    }
    host_ptr->shell().request_exit(0);
  });
  watch_stdin.detach();
  const int code = host_ptr->shell().run({}, {}).value_or(1);
  watchdog = {};
  capture.reset();
  // As in the program: the meter may still post events while the host goes.
  qnvx::base::stop_ui_job_worker();
  return code;
}
