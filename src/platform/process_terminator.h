// process_terminator.h - ending this process at once, with an exit code.
#pragma once

namespace qnvx::platform {

class ProcessTerminator {
public:
  virtual ~ProcessTerminator() = default;
  // Ends the process without running anything more of it (no destructors, no exit handlers).
  // Only a fake returns.
  virtual void terminate(int exit_code) = 0;
};

} // namespace qnvx::platform
