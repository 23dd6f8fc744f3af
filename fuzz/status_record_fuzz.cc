// Cleaning the status record's texts: whatever the bytes, the texts fit
// their fields, hold no control characters, and nothing outside the three
// fields changes.
#include <cstdlib>
#include <cstring>

#include "boardfiles/status_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nextlogon;
  static StatusRecord record;
  static unsigned char before[sizeof(StatusRecord)];
  std::memset(&record, 0, sizeof record);
  // The fields start at 560; the input is laid over them and what follows.
  size_t n = size < sizeof record - 560 ? size : sizeof record - 560;
  std::memcpy(reinterpret_cast<unsigned char*>(&record) + 560, data, n);
  std::memcpy(before, &record, sizeof record);
  CleanStatusTexts(record);
  const unsigned char* after = reinterpret_cast<const unsigned char*>(&record);
  for (size_t i = 0; i < sizeof record; ++i) {
    if ((i < 560 || i >= 685) && after[i] != before[i]) std::abort();
  }
  auto check = [](auto& field) {
    if (field.length > field.kCapacity) std::abort();
    for (char c : field.view()) {
      if (static_cast<unsigned char>(c) < 32) std::abort();
    }
  };
  check(record.SystemName);
  check(record.PhoneNumber);
  check(record.SysOpName);
  return 0;
}
