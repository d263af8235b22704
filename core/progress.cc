/*
 * A function-local static, so every caller shares one do-nothing instance.
 */
#include "core/progress.h"

namespace tessivar {

Progress& noProgress() {
  static Progress none;
  return none;
}

}  // namespace tessivar
