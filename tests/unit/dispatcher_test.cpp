#include <thread>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "app/tasks.h"
#include "platform/headless_shell.h"

namespace qnvx::app {
namespace {

TEST(Dispatcher, MatchesExactNamesOnly) {
  for (const auto& command : command_table())
    EXPECT_EQ(find_command(command.name), &command);
  for (std::string_view miss : {"Stop", "stop ", "sto", "", "meter_export_report_image_by_idx",
                                "meter_export_report_image_by_i", "METER_RESET", "quit-app"})
    EXPECT_EQ(find_command(miss), nullptr) << miss;
  EXPECT_EQ(command_table().size(), 141u);
}

// Each case: the command, its argument object, and the error of reading them ("" reads).
TEST(Dispatcher, ReadsArgumentsByKindOrRefusesWithTheKeyAndCommand) {
  struct Case {
    const char* command;
    const char* args;
    const char* error;
  };
  const Case cases[] = {
      {"set_debug_mode", "{}",
       "invalid args `enabled` for command `set_debug_mode`: command set_debug_mode missing "
       "required key enabled"},
      {"set_debug_mode", R"({"enabled":"yes"})",
       "invalid args `enabled` for command `set_debug_mode`: invalid type: string \"yes\", "
       "expected a boolean"},
      {"set_debug_mode", R"({"enabled":null})",
       "invalid args `enabled` for command `set_debug_mode`: invalid type: null, expected a "
       "boolean"},
      {"update_key",
       R"({"key":"1","intervalMs":-5,"humanize":true,"jitterMs":0,"mode":"hold","tapCount":1})",
       "invalid args `intervalMs` for command `update_key`: invalid value: integer `-5`, expected "
       "u64"},
      {"update_key",
       R"({"key":"1","intervalMs":2.5,"humanize":true,"jitterMs":0,"mode":"hold","tapCount":1})",
       "invalid args `intervalMs` for command `update_key`: invalid type: floating point `2.5`, "
       "expected u64"},
      {"update_key",
       R"({"key":"1","intervalMs":300,"humanize":true,"jitterMs":0,"mode":"hold","tapCount":1,"x":[]})",
       ""},
      {"update_key", R"({"intervalMs":"x"})",
       "invalid args `key` for command `update_key`: command update_key missing required key key"},
      {"dbg_set_main_actor", R"({"id":4294967296})",
       "invalid args `id` for command `dbg_set_main_actor`: invalid value: integer `4294967296`, "
       "expected u32"},
      {"dbg_set_main_actor", R"({"id":4294967295})", ""},
      {"meter_reset", "{}", ""},
      {"meter_reset", R"({"emitEmpty":null})", ""},
      {"meter_reset", R"({"emitEmpty":1})",
       "invalid args `emitEmpty` for command `meter_reset`: invalid type: integer `1`, expected a "
       "boolean"},
      {"set_ball_position", R"({"x":10,"y":-2.5})", ""},
      {"meter_history_delete_batch", R"({"ids":["a",2]})",
       "invalid args `ids` for command `meter_history_delete_batch`: invalid type: integer `2`, "
       "expected a string"},
      {"set_skill_sequence", R"({"seq":{"enabled":true}})",
       "invalid args `seq` for command `set_skill_sequence`: missing field `triggerKey`"},
      {"sense_set_settings", R"({"settings":[1,{"a":null}]})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    const CommandSpec* command = find_command(c.command);
    ASSERT_NE(command, nullptr);
    auto read = read_command_args(*command, web_host::Json::parse(c.args));
    EXPECT_EQ(read ? "" : read.error(), c.error);
  }
  auto point = read_command_args(*find_command("set_ball_position"),
                                 web_host::Json::parse(R"({"x":10,"y":1})"));
  ASSERT_TRUE(point);
  EXPECT_EQ(std::get<double>((*point)[0]), 10.0) << "an integer is taken as a number";
}

struct Answer {
  std::optional<web_host::Reply> reply;
  std::thread::id on;
};

web_host::PageCall call_of(std::string name, web_host::Json args, std::shared_ptr<Answer> answer) {
  return {std::move(name), std::move(args), "main",
          web_host::Responder([answer](const web_host::Reply& r) {
            answer->reply = r;
            answer->on = std::this_thread::get_id();
          })};
}

TEST(Dispatcher, RoutesCallsAndAnswersEachOnce) {
  platform::HeadlessShell shell({});
  auto answer = std::make_shared<Answer>();
  auto unknown = call_of("Stop", web_host::Json::object(), answer);
  EXPECT_FALSE(invoke_handler(unknown, shell));
  EXPECT_FALSE(answer->reply) << "an unknown name is left to the bridge";

  auto meter = call_of("meter_start", web_host::Json::object(), answer);
  EXPECT_TRUE(invoke_handler(meter, shell));
  ASSERT_TRUE(answer->reply);
  EXPECT_EQ(answer->reply->error(), "meter engine not ready");
  EXPECT_EQ(answer->on, std::this_thread::get_id()) << "synchronous commands answer at once";
}

TEST(Dispatcher, AsynchronousCommandsAnswerFromThePoolAfterReturning) {
  platform::HeadlessShell shell({});
  auto later = std::make_shared<Answer>();
  auto export_call = call_of("meter_history_export", web_host::Json::object(), later);
  ASSERT_TRUE(invoke_handler(export_call, shell));
  // The pool's threads end here, so that no later test forks a child without them.
  wait_for_tasks();
  ASSERT_TRUE(later->reply);
  EXPECT_EQ(later->reply->error(), "meter_history_export: not available in this build yet");
  EXPECT_NE(later->on, std::this_thread::get_id());
}

} // namespace
} // namespace qnvx::app
