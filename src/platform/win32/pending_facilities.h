// pending_facilities.h - the facilities the Windows build has no Win32 implementation of yet:
// each answers that it is not there (no monitor, no key down, every action refused), so that
// the program and its tests run without them. Each is replaced by its real one as it comes.
#pragma once

#include "platform/services.h"

namespace qnvx::platform {

struct PendingFacilities {
  Screens* screens = nullptr;
  PacketSource* packet_source = nullptr;
  KeyState* key_state = nullptr;
  KeyOutput* key_output = nullptr;
  InputHooks* input_hooks = nullptr;
  ForegroundWindows* foreground_windows = nullptr;
  LinkOpener* link_opener = nullptr;
};

PendingFacilities pending_facilities();

} // namespace qnvx::platform
