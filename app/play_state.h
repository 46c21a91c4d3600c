#pragma once
// The play state as the headless trace's closing line shows it.
#include "app/runner/trace.h"

namespace app {

runner::Json play_state();

}  // namespace app
