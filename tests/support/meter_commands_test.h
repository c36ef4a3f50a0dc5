// meter_commands_test.h - the meter's page commands on a fake platform, without an engine
// until a test makes one, called through the program's dispatcher.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "meter/meter_engine.h"
#include "platform/headless_shell.h"
#include "run_command.h"
#include "web_host/page_call.h"

namespace qnvx::testing {

class MeterCommands : public ::testing::Test {
protected:
  FakePlatform fake;
  meter::ScopedMeterEngine service{nullptr};
  platform::HeadlessShell shell{{}};

  // The reply as its JSON text, or "error: " and the error text.
  std::string dispatch(std::string_view name,
                       const web_host::Json& args = web_host::Json::object()) {
    const web_host::Reply reply = run_command(name, args, shell);
    return reply ? web_host::value_text(*reply) : "error: " + reply.error();
  }
};

} // namespace qnvx::testing
