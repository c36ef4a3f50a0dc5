#include "app/run.h"

#include <cstdio>

#include "app/host.h"

namespace qnvx::app {

int run(const RunOptions& options) {
  auto host = Host::start({options.web_port, options.token_file, {}}, web_host::CommandRegistry{});
  if (!host) {
    std::fprintf(stderr, "dps_quenvar: %s\n", host.error().c_str());
    return 1;
  }
  platform::AppShell& shell = (*host)->shell();
  platform::WindowSpec main_window;
  main_window.label = "main";
  main_window.page = "index.html";
  main_window.title = "aionTessavo";
  if (auto ok = shell.create_window(main_window); !ok) {
    std::fprintf(stderr, "dps_quenvar: %s\n", ok.error().c_str());
    return 1;
  }
  std::printf("[WEB] no window host: running headless\n"
              "[WEB] main page: %s/index.html?label=main (with its access token in %s)\n",
              (*host)->bridge().origin().c_str(), (*host)->token_file().c_str());
  std::fflush(stdout);
  auto code = shell.run({}, {});
  if (!code) {
    std::fprintf(stderr, "dps_quenvar: %s\n", code.error().c_str());
    return 1;
  }
  return *code;
}

} // namespace qnvx::app
