// The door's line reader (which skips a line feed only when it next needs a
// byte) against a plain reading of the line rules that skips it at once.
#include <cstdlib>
#include <string>

#include "support/runtime.h"
#include "testing/fake_host.h"

namespace {

struct Plain {
  std::string data;
  size_t at = 0;

  bool AtEnd() const { return at >= data.size() || data[at] == 26; }
  std::string Line(size_t capacity) {
    std::string line;
    while (line.size() < capacity && at < data.size() && data[at] != 13 && data[at] != 26) {
      line += data[at++];
    }
    while (at < data.size() && data[at] != 26) {
      if (data[at++] == 13) {
        if (at < data.size() && data[at] == 10) ++at;
        break;
      }
    }
    return line;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nextlogon;
  if (size < 1) return 0;
  // The first byte chooses the capacities: each line's is taken from it in turn.
  uint8_t selector = data[0];
  std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
  testing::FakeHost host;
  RunContext io = {};
  io.host = &host;
  ResetStreams(io);
  host.AddFile("/board/F", content);
  static LineFile file;
  OpenLineFile(io, file, "/board/F");
  Plain plain{content};
  for (int n = 0; n < 4096; ++n) {
    size_t capacity = 1 + static_cast<size_t>((selector >> (n % 8)) * 7 + n) % 255;
    Text got = ReadLine(io, file.input, capacity);
    if (got.view() != plain.Line(capacity)) std::abort();
    bool end = AtEnd(io, file.input);
    if (end != plain.AtEnd()) std::abort();
    if (end) break;
  }
  if (io.status.pending()) std::abort();
  return 0;
}
