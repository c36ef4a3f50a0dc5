// shell_link_opener.h - the user's default browser through the shell's "open" verb
// (ShellExecuteExW), without the shell's own error dialogs.
#pragma once

#include "platform/link_opener.h"

namespace qnvx::platform {

class ShellLinkOpener final : public LinkOpener {
public:
  Status open(std::string_view url) override;
};

} // namespace qnvx::platform
