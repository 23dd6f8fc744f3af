// Names on a POSIX system: what a name leads to, the case forms of a name
// that is not there as given, links, and the full name an open reaches.
// Nothing is kept from one call to the next. Breaks are their caller's to
// look at, before the call.
#pragma once

#include <cstddef>

#include "host/host.h"

namespace nextlogon {

// Host::Lookup.
HostResult LookUpName(const char* path, EntryKind* kind, char* actual, size_t capacity);
// Host::FullName.
HostResult ResolveFullName(const char* path, char* out, size_t capacity);
// Host::CurrentDirectory.
HostResult CurrentDirectoryName(char* out, size_t capacity);

}  // namespace nextlogon
