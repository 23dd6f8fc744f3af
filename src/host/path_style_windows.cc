#include "host/path_rules.h"

namespace nextlogon {

PathStyle PlatformPathStyle() { return PathStyle::DriveLetter; }

}  // namespace nextlogon
