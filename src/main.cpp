// The process entry: reads the command line and hands over to the application.

#include <cstdio>
#include <string_view>
#include <vector>

#include "app/run.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  auto options = qnvx::app::parse_command_line(args);
  if (!options) {
    std::fprintf(stderr, "dps_quenvar: %s\n", options.error().c_str());
    return 2;
  }
  return qnvx::app::run(*options);
}
