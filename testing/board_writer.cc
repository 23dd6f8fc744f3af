/*
 * Builds the board's files as byte strings in memory, and writes such strings to disk. Each record
 * is filled with a pattern, has its fields assigned over it and is then copied out byte for byte.
 */
#include "testing/board_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "boardfiles/status_file.h"
#include "boardfiles/user_list.h"

namespace nextlogon::board {
namespace {

template <typename Record>
std::string BytesOf(const Record& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

template <typename Record>
void FillPattern(Record& record, uint32_t seed) {
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&record);
  for (size_t i = 0; i < sizeof record; ++i) {
    // Seed 0 starts 1, 8, 15 and seed 1 starts 14, 21, 28; the mask makes the pattern repeat every
    // 256 bytes.
    bytes[i] = static_cast<unsigned char>((i * 7 + seed * 13 + 1) & 0xFF);
  }
}

}  // namespace

std::string StatusRecordBytes(const StatusFields& fields) {
  StatusRecord record;
  // Must come before the assignments, since it overwrites the whole record.
  FillPattern(record, 0);
  record.UserListDir.assign(fields.user_list_dir);
  record.SystemName.assign(fields.system_name);
  record.PhoneNumber.assign(fields.phone_number);
  record.SysOpName.assign(fields.sysop_name);
  return BytesOf(record);
}

std::string UserRecordBytes(const UserFields& fields, uint32_t record_number) {
  UserRecord record;
  FillPattern(record, record_number);
  record.UserName.assign(fields.user_name);
  record.StartMenu.assign(fields.start_menu);
  return BytesOf(record);
}

std::string UserListBytes(const std::vector<UserFields>& users) {
  std::string bytes;
  for (size_t i = 0; i < users.size(); ++i) {
    // The index, from 0, seeds the pattern, so neighbouring records differ in their unused bytes.
    bytes += UserRecordBytes(users[i], static_cast<uint32_t>(i));
  }
  return bytes;
}

std::string MenuListText(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string text;
  for (const auto& [description, menu_name] : entries) {
    text += description + "\r\n" + menu_name + "\r\n";
  }
  return text;
}

// The C library's binary streams, so that the same bytes land on every
// platform the tests run on.
bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose may change errno, so the value left by fwrite is held across it and put back for the
  // caller.
  int e = errno;
  // Closing flushes what is still buffered, so a full disk may show only here, after fwrite took
  // every byte.
  if (std::fclose(f) != 0) return false;
  errno = e;
  return written;
}

}  // namespace nextlogon::board
