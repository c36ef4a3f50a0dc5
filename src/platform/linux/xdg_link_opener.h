// xdg_link_opener.h - the desktop's own launcher, xdg-open, found on the PATH of `env` and
// started with the address as its one argument (no shell reads it).
//
// It runs in a session of its own, with no blocked signals and none of this process's open
// files, as a grandchild that no one waits for: nothing is left behind when it ends, and the
// call returns once it has started. Only a launcher that cannot be found or started is a
// failure; what the launcher does with the address is its own affair.
#pragma once

#include "platform/env.h"
#include "platform/link_opener.h"

namespace qnvx::platform {

class XdgLinkOpener final : public LinkOpener {
public:
  explicit XdgLinkOpener(const Env& env) : env_(env) {}
  Status open(std::string_view url) override;

private:
  const Env& env_;
};

} // namespace qnvx::platform
