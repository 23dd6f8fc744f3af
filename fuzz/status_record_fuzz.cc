// Cleaning the status record's texts: whatever the bytes, the texts fit
// their fields, hold no control characters, nothing outside the three
// fields changes, and each text is what cleaning a copy of its bytes, as
// they stand when its turn comes, gives.
#include <cstdlib>
#include <cstring>
#include <string>

#include "boardfiles/status_file.h"

namespace {

// The plain way: each field in turn, its claimed characters copied out,
// the control characters dropped, the rest cut to the field and put back.
void CleanByCopies(unsigned char* record) {
  const struct { size_t offset, capacity; } fields[] = {{560, 80}, {654, 30}, {641, 12}};
  for (const auto& f : fields) {
    std::string kept;
    for (size_t i = 0; i < record[f.offset]; ++i) {
      unsigned char c = record[f.offset + 1 + i];
      if (c >= 32) kept.push_back(static_cast<char>(c));
    }
    if (kept.size() > f.capacity) kept.resize(f.capacity);
    record[f.offset] = static_cast<unsigned char>(kept.size());
    std::memcpy(record + f.offset + 1, kept.data(), kept.size());
  }
}

}  // namespace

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
  static unsigned char expected[sizeof(StatusRecord)];
  std::memcpy(expected, before, sizeof expected);
  CleanByCopies(expected);
  for (size_t i : {size_t{560}, size_t{641}, size_t{654}}) {
    if (std::memcmp(after + i, expected + i, 1 + after[i]) != 0) std::abort();
  }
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
