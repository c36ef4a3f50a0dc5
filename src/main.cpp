// The process entry: hands the command line to the application.

#include <string_view>
#include <vector>

#include "app/startup.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv, argv + argc);
  return qnvx::app::main_entry(args);
}
