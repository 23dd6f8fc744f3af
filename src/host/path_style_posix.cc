/*
 * Selects slash-separated, case-sensitive names for a POSIX build.
 */
#include "host/path_rules.h"

namespace nextlogon {

PathStyle PlatformPathStyle() { return PathStyle::kPosix; }

}  // namespace nextlogon
