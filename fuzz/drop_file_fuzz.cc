// The drop-file reader on any bytes: it either takes the file, and then
// every field it gives is one a run can use, or refuses it with words and
// one of the numbers the sysop's table names.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "boardfiles/drop_file.h"
#include "host/errors.h"

namespace {

bool IsText(std::string_view s) {
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > nextlogon::kDropFileLimit) return 0;
  static nextlogon::DropFile drop;
  std::memset(&drop, 0xA5, sizeof drop);
  int number = 0;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (nextlogon::ParseDropFile(bytes, drop, &number)) {
    if (drop.record < 1 || drop.node < 0 || drop.minutes_left < 0) std::abort();
    if (drop.real_name.size() == 0 || !IsText(drop.real_name.view())) std::abort();
    if (!IsText(drop.alias.view())) std::abort();
    if (drop.why[0] != 0) std::abort();
    const bool door32 = drop.form == nextlogon::DropForm::kDoor32;
    if (!door32 && (drop.handle != 0 || drop.comm_type > 1)) std::abort();
    if (door32 && (drop.comm_type < 0 || drop.comm_type > 2 || drop.handle < -1)) std::abort();
  } else {
    if (number != nextlogon::kShortRead && number != nextlogon::kInvalidNumber) std::abort();
    size_t length = strnlen(drop.why, sizeof drop.why);
    if (length == 0 || length == sizeof drop.why) std::abort();
  }
  return 0;
}
