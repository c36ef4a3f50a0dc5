#include "meter/meter_commands.h"

#include "meter/meter_engine.h"

namespace qnvx::meter {

app::Reply engine_not_ready(const app::CommandArgs&, platform::AppShell&) {
  return std::unexpected(std::string("meter engine not ready"));
}

app::Reply meter_set_filters_command(const app::CommandArgs& args, platform::AppShell&) {
  apply_meter_filters(args.get<bool>(0), args.get<bool>(1), args.get<bool>(2),
                      args.optional<bool>(3), args.optional<std::uint64_t>(4),
                      args.optional<bool>(5), args.optional<bool>(6), args.optional<bool>(7));
  return app::Json();
}

} // namespace qnvx::meter
