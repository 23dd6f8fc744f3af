// Drop files as boards write them, field by field, for the tests of runs
// handed their caller by one: every field a value boards write unless a
// test says otherwise.
#pragma once

#include <string>
#include <vector>

namespace nextlogon::testing {

struct Door32Fields {
  std::string comm = "0";
  std::string handle = "0";
  std::string record = "2";  // counted from 1
  std::string real = "BOB BAKER";
  std::string alias = "BOB";
  std::string minutes = "546";
  std::string emulation = "1";
  std::string node = "3";
};

inline std::string JoinLines(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

inline std::string Door32(const Door32Fields& f, const std::string& end = "\r\n") {
  return JoinLines({f.comm, f.handle, "38400", "THE BOARD", f.record, f.real, f.alias, "20",
                    f.minutes, f.emulation, f.node},
                   end);
}

struct DoorSysFields {
  std::string port = "COM0:";
  std::string node = "5";
  std::string name = "BOB BAKER";
  std::string seconds = "3600";
  std::string minutes = "60";
  std::string graphics = "GR";
  std::string record = "2";  // counted from 1
  std::string alias = "BOB";
  bool long_form = true;
};

inline std::string DoorSys(const DoorSysFields& f, const std::string& end = "\r\n") {
  std::vector<std::string> lines(f.long_form ? 52 : 31, "0");
  lines[1] = "38400";
  lines[2] = "8";
  lines[4] = "Y";
  lines[10] = "SPRINGFIELD";
  lines[0] = f.port;
  lines[3] = f.node;
  lines[9] = f.name;
  lines[17] = f.seconds;
  lines[18] = f.minutes;
  lines[19] = f.graphics;
  lines[25] = f.record;
  if (f.long_form) lines[35] = f.alias;
  return JoinLines(lines, end);
}

}  // namespace nextlogon::testing
