/*
 * Selects drive-letter names, compared without case, for a Windows build.
 */
#include "host/path_rules.h"

namespace nextlogon {

PathStyle PlatformPathStyle() { return PathStyle::kDriveLetter; }

}  // namespace nextlogon
