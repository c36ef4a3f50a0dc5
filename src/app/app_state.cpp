#include "app/app_state.h"

namespace qnvx::app {

AppState& app_state() {
  static AppState state;
  return state;
}

} // namespace qnvx::app
