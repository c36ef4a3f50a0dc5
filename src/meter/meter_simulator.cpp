#include "meter/meter_simulator.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <system_error>

#include "base/blank_text.h"
#include "base/debug_log.h"
#include "base/json_codec.h"
#include "base/ui_jobs.h"
#include "capture/damage_record.h"
#include "capture/ping.h"
#include "meter/combat_state.h"
#include "meter/damage_intake.h"
#include "meter/fight_reset.h"
#include "meter/hit_points.h"
#include "meter/identity_events.h"
#include "meter/kill_feed.h"
#include "meter/main_actor.h"
#include "meter/meter_engine.h"
#include "meter/pvp_deaths.h"
#include "meter/pvp_hits.h"
#include "meter/reference_data.h"
#include "meter/side_message_handlers.h"
#include "meter/summons.h"
#include "platform/files.h"
#include "platform/services.h"
#include "platform/thread.h"
#include "web_host/assets.h"

namespace qnvx::web_host {
// The simulator's built-in data of data/sim/, compiled in at build time.
std::span<const Asset> sim_data();
} // namespace qnvx::web_host

namespace qnvx::meter {

constexpr auto json_form_of(std::type_identity<SimEvent>) {
  using namespace base::json_form;
  return record(
      "SimEvent", required("ts", &SimEvent::ts), required("target_id", &SimEvent::target_id),
      required("skill_code", &SimEvent::skill_code),
      required("ori_skill_code", &SimEvent::ori_skill_code), required("damage", &SimEvent::damage),
      required("multi_hit_count", &SimEvent::multi_hit_count),
      required("multi_hit_damage", &SimEvent::multi_hit_damage),
      with_default("specials", &SimEvent::specials));
}

namespace {

using base::json_form::Node;

constexpr std::string_view kSimMainName = "模拟角色甲";
constexpr std::uint8_t kSimJob = 5;
constexpr std::uint32_t kSimServerId = 1001;
constexpr std::uint64_t kSimCombatPower = 428763;
constexpr std::uint32_t kSwitchActorId = 999001;
constexpr std::string_view kSwitchActorName = "模拟角色乙·换号验证";
constexpr std::array<std::string_view, 3> kDemoVictims = {"演示对手一", "演示对手二", "演示对手三"};
constexpr std::uint32_t kFirstDemoVictim = 8100;
constexpr auto kKillStreakFirstWait = std::chrono::seconds(5);
constexpr auto kKillStreakStep = std::chrono::seconds(8);
constexpr auto kPvpInjectionFirstWait = std::chrono::milliseconds(1500);
constexpr auto kPvpInjectionStep = std::chrono::milliseconds(500);
constexpr std::uint32_t kPvpSimOpponents[] = {9001, 9002, 9003};
constexpr std::string_view kPvpSimNames[] = {"PVP模拟-甲", "PVP模拟-乙", "PVP模拟-丙"};
constexpr std::uint32_t kPvpSimSkills[] = {14010000, 14010010, 14010020};
constexpr auto kDemoFirstWait = std::chrono::seconds(3);
constexpr auto kDemoStep = std::chrono::seconds(4);
constexpr int kDemoCycles = 40;
constexpr int kDemoPvpCycles = 10;
constexpr int kDemoDeathCycle = 5;
constexpr std::uint32_t kDemoBlade = 7001, kDemoHealer = 7002, kDemoRival = 7003;
constexpr std::uint32_t kBerserkCode = 191313501;

// The demo's timed buffs: every `period_s` seconds of its run, on 6125 or (target 0) on the
// main actor's current target.
struct DemoBuff {
  std::uint64_t duration_ms;
  std::uint32_t target;
  std::uint32_t skill;
  int period_s;
};
constexpr DemoBuff kDemoBuffs[] = {{8000, kSimMainActorId, 112500001, 12},
                                   {8000, kSimMainActorId, 181600001, 16},
                                   {6000, kSimMainActorId, 187300001, 20},
                                   {4000, 0, 100200101, 8},
                                   {4000, kSimMainActorId, 100200001, 12}};
constexpr int kPingSamples = 300;
constexpr auto kPingStep = std::chrono::milliseconds(1500);
// Longer waits than this (about 31 years) are cut to it, so a far-off time still converts.
constexpr double kLongestWaitS = 1e9;
// A recorded fight of hours; the whole file is held in memory while it is read.
constexpr std::size_t kDatasetFileCap = 256u << 20;

template <class... Args> void sim_line(fmt::format_string<Args...> format, Args&&... args) {
  if (base::DEBUG_MODE) base::debug_log(format, std::forward<Args>(args)...);
}

bool switch_is_one(std::string_view name) {
  return platform::env().get(name) == "1";
}

std::string_view builtin(std::string_view file) {
  const web_host::Asset* asset = web_host::find_asset(web_host::sim_data(), file);
  return asset ? asset->bytes : std::string_view();
}

// The dataset's text: the file QNVX_METER_SIM_DATASET names, else the built-in fight.
std::optional<std::string> dataset_text() {
  std::string text;
  if (auto path = platform::env().get("QNVX_METER_SIM_DATASET")) {
    auto read = platform::read_file(*path, kDatasetFileCap);
    if (!read) return std::nullopt;
    text = std::move(*read);
  } else {
    text = builtin("replay.jsonl");
  }
  if (!base::json_form::valid_utf8(text)) return std::nullopt;
  return text;
}

std::vector<SimEvent> parse_dataset(std::string_view text) {
  std::vector<SimEvent> events;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (base::is_blank(line)) continue;
    auto event = base::json_form::read_text<SimEvent>(line);
    if (event && event->target_id != kSimMainActorId) events.push_back(std::move(*event));
  }
  std::ranges::stable_sort(events, {}, &SimEvent::ts);
  return events;
}

// The members of the map's "targets" object by ascending key text; a repeated key keeps its
// last value.
std::map<std::string_view, const Node*> target_entries(const Node& document) {
  std::map<std::string_view, const Node*> entries;
  if (document.type != Node::Type::object) return entries;
  for (const auto& member : document.members) {
    if (member.key != "targets" || member.value.type != Node::Type::object) continue;
    for (const auto& target : member.value.members)
      entries.insert_or_assign(target.key, &target.value);
  }
  return entries;
}

void register_target_mobs(MeterStore& store) {
  auto document = base::json_form::parse_text(builtin("target_mobs.json"));
  if (!document) {
    sim_line("[METER-SIM] target-mob map parse failed: {}", document.error());
    return;
  }
  std::size_t registered = 0;
  for (const auto& [key, value] : target_entries(*document)) {
    const std::optional<std::uint32_t> id = code_from_key(key);
    if (!id || value->type != Node::Type::unsigned_int ||
        value->unsigned_int > std::numeric_limits<std::uint32_t>::max())
      continue;
    unclassify_npc(store, *id, static_cast<std::uint32_t>(value->unsigned_int));
    ++registered;
  }
  sim_line("[METER-SIM] registered {} target mobs", registered);
}

capture::DamageRecord record_of(const SimEvent& e) {
  capture::DamageRecord record;
  record.specials = e.specials;
  record.damage = e.damage;
  record.multi_hit_damage = e.multi_hit_damage;
  record.target_id = e.target_id;
  record.actor_id = kSimMainActorId;
  record.skill_code = e.skill_code;
  record.ori_skill_code = e.ori_skill_code;
  record.multi_hit_count = e.multi_hit_count;
  record.is_critical = std::ranges::find(e.specials, "CRITICAL") != e.specials.end();
  return record;
}

bool replay_current(const MeterSimulator& sim, std::uint64_t generation) {
  return sim.running.load() && sim.generation.load() == generation;
}

// Ends this replay's run, unless a newer start owns the flag by now.
void end_replay_run(MeterSimulator& sim, std::uint64_t generation) {
  if (sim.generation.load() == generation) sim.running.exchange(false);
}

void sim_replay_thread(MeterSimulator& sim, const std::shared_ptr<MeterStore>& store,
                       std::uint64_t generation, bool actor_switch, platform::Stop stop) {
  const std::vector<SimEvent> events = load_replay_dataset();
  if (events.empty()) {
    end_replay_run(sim, generation);
    return;
  }
  const double speed = replay_speed().value_or(1.0);
  const double t0 = events.front().ts;
  const std::chrono::nanoseconds start = platform::clock().monotonic();
  sim_line("[METER-SIM] replay started: {} events, speed={}x", events.size(), speed);
  const std::size_t switch_after = events.size() / 2;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const double due_s = std::min((events[i].ts - t0) / speed, kLongestWaitS);
    const auto due =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(due_s));
    if (const auto passed = platform::clock().monotonic() - start; passed < due)
      (void)platform::clock().sleep_unless_stopped(due - passed, stop);
    // Tested after the wait, so that no hit is fed after a stop that came during it.
    if (stop.stop_requested() || !replay_current(sim, generation)) {
      sim_line("[METER-SIM] replay stopped");
      return;
    }
    ingest_damage(*store, record_of(events[i]));
    if (i + 1 == switch_after && actor_switch) {
      sim_line("[METER-SIM] triggering actor switch (real on_main_actor path)");
      on_main_actor_packet(kSwitchActorId, std::string(kSwitchActorName));
    }
  }
  sim_line("[METER-SIM] replay finished: {} events", events.size());
  end_replay_run(sim, generation);
}

void sim_ping_feeder_thread(platform::Stop stop) {
  sim_line("[METER-SIM] independent ping feeder started");
  for (int i = 0; i < kPingSamples; ++i) {
    capture::set_running_ping_sample(std::max(60.0 + 40.0 * std::sin(0.45 * i), 15.0));
    if (!platform::clock().sleep_unless_stopped(kPingStep, stop)) return;
  }
  sim_line("[METER-SIM] independent ping feeder finished");
}

// Replaces `thread` (stopping and waiting for the one it held) with a new one; a thread that
// cannot be started leaves the meter running without it, and the line is written in every
// mode.
bool start_sim_thread(platform::StoppableThread& thread, std::string name,
                      std::function<void(platform::Stop)> body) {
  thread = platform::StoppableThread();
  try {
    thread = platform::spawn_thread(name, std::move(body));
  } catch (const std::system_error& e) {
    base::debug_log("[METER-SIM] {} thread could not be started, the meter runs without it: {}",
                    name, e.what());
    return false;
  }
  return true;
}

// SWITCHED_ON: what the first read of QNVX_METER_SIM found; none before it.
std::mutex SWITCH_MUTEX;
std::optional<bool> SWITCHED_ON;

void sim_killstreak_demo_thread(const std::shared_ptr<MeterStore>& store, platform::Stop stop) {
  if (!platform::clock().sleep_unless_stopped(kKillStreakFirstWait, stop)) return;
  sim_line("[METER-SIM] killstreak demo thread started");
  for (std::uint32_t k = 0; k < kDemoVictims.size(); ++k) {
    const std::string victim(kDemoVictims[k]);
    set_actor_name(*store, kFirstDemoVictim + k, victim);
    if (const auto streak = record_kill(*store, std::string(kSimMainName), victim)) {
      sim_line("[METER-SIM] KS demo: streak={} victim={}", *streak, victim);
      announce_kill(*streak, victim, current_kill_streak(*store).feed);
    }
    if (!platform::clock().sleep_unless_stopped(kKillStreakStep, stop)) return;
  }
  const KillStreak ended = break_kill_streak(*store);
  sim_line("[METER-SIM] KS demo: broken at {}", ended.count);
  (void)archive_ended_streak(ended);
}

// The main actor's current target; none when there is none or it is 0.
std::optional<std::uint32_t> demo_target(MeterStore& store) {
  const std::optional<std::uint32_t> target = store.with_state(current_target);
  return target && *target != 0 ? target : std::nullopt;
}

// A plain hit: no specials, no multi-hit, the raw skill code the skill code.
capture::DamageRecord sim_hit(std::uint32_t actor, std::uint32_t target, std::uint32_t skill,
                              std::uint64_t damage) {
  capture::DamageRecord record;
  record.damage = damage;
  record.target_id = target;
  record.actor_id = actor;
  record.skill_code = record.ori_skill_code = skill;
  return record;
}

void demo_pve_hits(MeterStore& store, std::uint32_t target, int r) {
  const std::pair<std::uint32_t, std::uint32_t> hitters[] = {
      {kDemoBlade, 11000001}, {kDemoHealer, 17000001}, {kDemoRival, 14010000}};
  for (const auto& [actor, skill] : hitters) {
    capture::DamageRecord record = sim_hit(
        actor, target, skill, 9000 + 1500 * static_cast<std::uint64_t>(r % 7) + 30 * (actor % 100));
    record.multi_hit_count = 1;
    record.specials = r % 3 == 0 ? std::vector<std::string>{"CRITICAL", "FRONT"}
                                 : std::vector<std::string>{"FRONT"};
    record.is_critical = r % 3 == 0;
    ingest_damage(store, record);
  }
}

void demo_berserk(int r) {
  if (r == 2 || r == 22) {
    if (const auto event = on_permanent_buff(kSimMainActorId, kSimMainActorId, kBerserkCode))
      sim_line("[METER-SIM] berserk demo ON round={} active={} permanent={}", r, event->active,
               event->permanent);
  } else if (r == 3 || r == 23) {
    on_buffs_removed(kSimMainActorId);
    sim_line("[METER-SIM] berserk demo OFF (batch removed)");
  }
}

void sim_buff_pvp_demo_thread(MeterSimulator& sim, const std::shared_ptr<MeterStore>& store,
                              platform::Stop stop) {
  if (!platform::clock().sleep_unless_stopped(kDemoFirstWait, stop)) return;
  sim_line("[METER-SIM] buff/pvp demo thread started");
  set_actor_name(*store, kDemoBlade, "刃之勇者");
  set_actor_name(*store, kDemoHealer, "奶妈小天使");
  set_actor_name(*store, kDemoRival, "深渊选手X");
  set_actor_class(*store, kDemoBlade, "gladiator");
  set_actor_class(*store, kDemoHealer, "cleric");
  set_actor_class(*store, kDemoRival, "ranger");
  for (int r = 0; r < kDemoCycles; ++r) {
    if (r > 0 && !platform::clock().sleep_unless_stopped(kDemoStep, stop)) return;
    if (!sim.running.load()) return;
    for (const DemoBuff& buff : kDemoBuffs) {
      if ((4 * r) % buff.period_s != 0) continue;
      const std::optional<std::uint32_t> target =
          buff.target != 0 ? std::optional(buff.target) : demo_target(*store);
      if (target)
        (void)on_buff_update(*target, kSimMainActorId, buff.skill, buff.duration_ms, true,
                             std::nullopt);
    }
    if (r < kDemoPvpCycles) {
      record_pvp_hit_locked(*store, kDemoBlade, kDemoRival,
                            1500 + 300 * static_cast<std::uint64_t>(r % 5));
      record_pvp_hit_locked(*store, kDemoHealer, kDemoRival, 400);
      if (r == kDemoDeathCycle)
        if (const PvpDeath death = record_pvp_death(*store, kDemoRival); death.counted)
          post_pvp_death(kDemoRival, death);
    }
    add_healing_amount(*store, kDemoHealer, 800);
    add_damage_taken(*store, kSimMainActorId, 600);
    add_damage_taken(*store, kDemoRival, 1200);
    if (const auto target = demo_target(*store)) demo_pve_hits(*store, *target, r);
    capture::set_running_ping_sample(55.0 + 25.0 * std::sin(0.7 * r));
    if (switch_is_one("QNVX_METER_SIM_BERSERK")) demo_berserk(r);
  }
  sim_line("[METER-SIM] buff/pvp demo thread finished");
}

void pvp_sim_injection_thread(MeterSimulator& sim, const std::shared_ptr<MeterStore>& store,
                              platform::Stop stop) {
  base::debug_log("[PVP-SIM] 模拟数据注入开始（QNVX_PVP_SIM=1）：3 个对手 + 击杀 1 个，"
                  "之后静默等自动收尾");
  const auto running = [&] { return !stop.stop_requested() && sim.pvp_running.load(); };
  if (!platform::clock().sleep_unless_stopped(kPvpInjectionFirstWait, stop) || !running()) return;
  (void)set_main_actor(*store, kSimMainActorId, "sim-main");
  for (std::size_t i = 0; i < std::size(kPvpSimOpponents); ++i)
    set_actor_name(*store, kPvpSimOpponents[i], std::string(kPvpSimNames[i]));
  for (std::uint64_t r = 0; r < 3; ++r) {
    if (!running()) return;
    for (std::size_t i = 0; i < std::size(kPvpSimOpponents); ++i)
      ingest_damage(*store, sim_hit(kSimMainActorId, kPvpSimOpponents[i], kPvpSimSkills[i],
                                    3000 + 500 * i + 1500 * r));
    sim_line("[PVP-SIM] round {} 已投递", r + 1);
    if (!platform::clock().sleep_unless_stopped(kPvpInjectionStep, stop)) return;
  }
  update_target_hp(*store, kPvpSimOpponents[2], 0);
  base::debug_log("[PVP-SIM] 已击杀 PVP模拟-丙 → 期望战报自动入库；之后停手，10 秒后应自动收尾");
  sim.pvp_running = false;
}

} // namespace

bool meter_simulator_switched_on() {
  std::lock_guard lock(SWITCH_MUTEX);
  if (!SWITCHED_ON) SWITCHED_ON = platform::env().get("QNVX_METER_SIM").has_value();
  return *SWITCHED_ON;
}

void forget_meter_simulator_switch() {
  std::lock_guard lock(SWITCH_MUTEX);
  SWITCHED_ON.reset();
}

double replay_speed_of(std::string_view text) {
  std::string_view number = text;
  // One leading plus sign is allowed, as the standard number reading allows it.
  if (number.starts_with('+')) number.remove_prefix(1);
  if (number.empty() || number.front() == '+' || (text.front() == '+' && number.front() == '-'))
    return 1.0;
  double value = 0;
  const char* last = number.data() + number.size();
  auto [end, error] = std::from_chars(number.data(), last, value);
  if (end != last) return 1.0;
  if (error == std::errc::result_out_of_range)
    value = base::json_form::exceeds_double_range(number) ? std::numeric_limits<double>::infinity()
                                                          : 0.0;
  else if (error != std::errc())
    return 1.0;
  value = std::fabs(value);
  return std::isnan(value) || value < 0.01 ? 1.0 : value;
}

std::optional<double> replay_speed() {
  auto text = platform::env().get("QNVX_METER_SIM");
  if (!text) return std::nullopt;
  return replay_speed_of(*text);
}

std::vector<SimEvent> load_replay_dataset() {
  const std::optional<std::string> text = dataset_text();
  if (!text) {
    sim_line("[METER-SIM] dataset missing, simulator idle");
    return {};
  }
  std::vector<SimEvent> events = parse_dataset(*text);
  sim_line("[METER-SIM] loaded {} events", events.size());
  return events;
}

void start_meter_simulator(MeterEngine& engine) {
  MeterSimulator& sim = engine.simulator;
  std::lock_guard lock(sim.threads_mutex);
  if (!sim.switched_on) sim.switched_on = platform::env().get("QNVX_METER_SIM").has_value();
  if (!*sim.switched_on || sim.running.exchange(true)) return;
  if (!sim.actor_switch) sim.actor_switch = switch_is_one("QNVX_METER_SIM_SWITCH");
  const std::uint64_t generation = sim.generation.fetch_add(1) + 1;
  const std::shared_ptr<MeterStore>& store = engine.store;
  const std::string name(kSimMainName);
  (void)set_main_actor(*store, kSimMainActorId, name);
  set_actor_name(*store, kSimMainActorId, name);
  set_main_actor_profile(*store, kSimMainActorId, true, kSimJob, kSimServerId);
  set_main_combat_power(*store, kSimCombatPower);
  register_target_mobs(*store);
  start_sim_thread(sim.buff_pvp_demo, "meter-sim-demo", [&sim, store](platform::Stop stop) {
    sim_buff_pvp_demo_thread(sim, store, std::move(stop));
  });
  if (switch_is_one("QNVX_METER_SIM_KS"))
    start_sim_thread(sim.killstreak_demo, "meter-sim-ks", [store](platform::Stop stop) {
      sim_killstreak_demo_thread(store, std::move(stop));
    });
  if (switch_is_one("QNVX_METER_SIM_PING"))
    start_sim_thread(sim.ping, "meter-sim-ping",
                     [](platform::Stop stop) { sim_ping_feeder_thread(std::move(stop)); });
  if (!start_sim_thread(
          sim.replay, "meter-sim-replay",
          [&sim, store, generation, actor_switch = *sim.actor_switch](platform::Stop stop) {
            sim_replay_thread(sim, store, generation, actor_switch, std::move(stop));
          }))
    end_replay_run(sim, generation);
}

void stop_meter_simulator(MeterEngine& engine) {
  MeterSimulator& sim = engine.simulator;
  sim.running = false;
  sim.pvp_running = false;
  std::lock_guard lock(sim.threads_mutex);
  sim.replay.request_stop();
  sim.buff_pvp_demo.request_stop();
  sim.pvp_injection.request_stop();
}

bool meter_simulator_running(const MeterEngine& engine) {
  return engine.simulator.running.load();
}

void spawn_pvp_sim_injection(MeterEngine& engine) {
  MeterSimulator& sim = engine.simulator;
  std::lock_guard lock(sim.threads_mutex);
  if (!sim.pvp_switch) {
    const auto value = platform::env().get("QNVX_PVP_SIM");
    sim.pvp_switch = value == "1" || value == "-1";
  }
  if (!*sim.pvp_switch || sim.pvp_running.exchange(true)) return;
  if (!start_sim_thread(sim.pvp_injection, "meter-pvp-sim",
                        [&sim, store = engine.store](platform::Stop stop) {
                          pvp_sim_injection_thread(sim, store, std::move(stop));
                        }))
    sim.pvp_running = false;
}

} // namespace qnvx::meter
