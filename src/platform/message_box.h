// message_box.h - a modal system message box with an OK button.
#pragma once

#include <string_view>

namespace qnvx::platform {

enum class MessageIcon { info, warning, error };

class MessageBox {
public:
  virtual ~MessageBox() = default;
  // Shows the box without an owner window and returns when the user has closed it.
  virtual void show(std::string_view caption, std::string_view text, MessageIcon icon) = 0;
};

} // namespace qnvx::platform
