#include "meter/meter_commands.h"

namespace qnvx::meter {

app::Reply engine_not_ready(const app::CommandArgs&, platform::AppShell&) {
  return std::unexpected(std::string("meter engine not ready"));
}

} // namespace qnvx::meter
