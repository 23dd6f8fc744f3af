#include "link/line_editor.h"

#include <cstring>

namespace nextlogon {
namespace {

enum Escape : uint8_t {
  kNoEscape = 0,
  kAfterEsc,  // ESC seen: '[' or 'O' may follow
  kInCsi,     // ESC [ and its parameters: up to a final byte
  kAfterSs3,  // ESC O: one more byte
};

// How many continuation bytes a UTF-8 lead byte announces; 0 for a byte
// that starts no multi-byte sequence.
size_t Continuations(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return 0;
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the character at `bytes`, of at most `left` bytes: a whole
// UTF-8 sequence, or one byte.
size_t CharacterLength(const char* bytes, size_t left) {
  size_t want = Continuations(static_cast<unsigned char>(bytes[0]));
  if (want == 0 || want >= left) return 1;
  for (size_t i = 1; i <= want; ++i) {
    if (!IsContinuation(static_cast<unsigned char>(bytes[i]))) return 1;
  }
  return want + 1;
}

// Where the last character of the line starts.
size_t LastCharacterStart(const char* bytes, size_t length) {
  size_t at = 0;
  size_t start = 0;
  while (at < length) {
    start = at;
    at += CharacterLength(bytes + at, length - at);
  }
  return start;
}

bool EndLine(LineEditor& editor, char* echo, size_t* echo_size) {
  editor.line[editor.length] = '\r';
  editor.left_on_screen = CharacterCount(editor.line, editor.length);
  echo[(*echo_size)++] = '\r';
  return true;
}

}  // namespace

size_t CharacterCount(const char* bytes, size_t length) {
  size_t count = 0;
  for (size_t at = 0; at < length; at += CharacterLength(bytes + at, length - at)) ++count;
  return count;
}

bool EditByte(LineEditor& editor, unsigned char byte, char* echo, size_t* echo_size) {
  *echo_size = 0;
  const bool after_cr = editor.after_cr;
  editor.after_cr = false;
  if (editor.plain) {
    if (byte == 13) {
      editor.after_cr = true;
      editor.line[editor.length] = '\r';
      return true;
    }
    if ((byte == 10 || byte == 0) && after_cr) return false;
    if (editor.length < kMaxEditedLine) editor.line[editor.length++] = static_cast<char>(byte);
    return false;
  }
  switch (editor.escape) {
    case kNoEscape:
      break;
    case kAfterEsc:
      editor.escape = byte == '[' ? kInCsi : byte == 'O' ? kAfterSs3 : kNoEscape;
      if (editor.escape != kNoEscape) return false;
      break;  // a lone ESC: the byte after it counts as itself
    case kInCsi:
      // Parameters and intermediates up to the final byte; a control byte
      // in the middle breaks the sequence off and counts as itself.
      if (byte >= 0x20 && byte <= 0x3F) return false;
      editor.escape = kNoEscape;
      if (byte >= 0x40 && byte <= 0x7E) return false;
      break;
    case kAfterSs3:
      editor.escape = kNoEscape;
      if (byte >= 0x20 && byte <= 0x7E) return false;
      break;
  }
  if (byte == 13) {
    editor.after_cr = true;
    return EndLine(editor, echo, echo_size);
  }
  if (byte == 10 || byte == 0) {
    // The second byte of an Enter, or an Enter of its own.
    if (after_cr || byte == 0) return false;
    return EndLine(editor, echo, echo_size);
  }
  if (byte == 27) {
    editor.escape = kAfterEsc;
    return false;
  }
  if (byte == 8 || byte == 127) {
    if (editor.length > 0) {
      editor.length = LastCharacterStart(editor.line, editor.length);
      std::memcpy(echo, "\b \b", 3);
      *echo_size = 3;
    }
    return false;
  }
  // Other control bytes (a stray Ctrl-S, a telnet client's odd byte) are no
  // part of a reply. A byte past the longest reply is not taken, so what
  // the caller sees is what the door reads.
  if (byte < 32 || editor.length == kMaxEditedLine) return false;
  editor.line[editor.length] = static_cast<char>(byte);
  // A UTF-8 character's later bytes go with the one already counted.
  const size_t room = editor.room != 0 ? editor.room : kMaxEditedLine;
  if (CharacterCount(editor.line, editor.length + 1) > room) return false;
  ++editor.length;
  echo[(*echo_size)++] = static_cast<char>(byte);
  return false;
}

size_t StartLine(LineEditor& editor, size_t room, char* out) {
  editor.room = room < kMaxEditedLine ? room : kMaxEditedLine;
  size_t n = editor.left_on_screen;
  std::memset(out, ' ', n);
  std::memset(out + n, '\b', n);
  editor.left_on_screen = 0;
  editor.length = 0;
  return 2 * n;
}

}  // namespace nextlogon
