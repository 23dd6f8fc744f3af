#include "host/posix_terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace nextlogon {
namespace {

struct termios g_saved_terminal;
bool g_terminal_changed = false;

}  // namespace

bool EditByte(LineEditor& editor, unsigned char byte, char* echo, size_t* echo_size) {
  *echo_size = 0;
  if (byte == 13) {
    editor.line[editor.length] = '\r';
    editor.left_on_screen = editor.length;
    echo[(*echo_size)++] = '\r';
    return true;
  }
  if (byte == 8 || byte == 127) {
    if (editor.length > 0) {
      --editor.length;
      std::memcpy(echo, "\b \b", 3);
      *echo_size = 3;
    }
    return false;
  }
  // Other control bytes (a telnet client's NUL or line feed after Enter,
  // a stray Ctrl-S) are no part of a reply. A byte past the longest reply
  // is not taken, so what the caller sees is what the door reads.
  if (byte < 32 || editor.length == kMaxEditedLine) return false;
  editor.line[editor.length++] = static_cast<char>(byte);
  echo[(*echo_size)++] = static_cast<char>(byte);
  return false;
}

size_t StartLine(LineEditor& editor, char* out) {
  size_t n = editor.left_on_screen;
  std::memset(out, ' ', n);
  std::memset(out + n, '\b', n);
  editor.left_on_screen = 0;
  editor.length = 0;
  return 2 * n;
}

bool SetUpCallerTerminal() {
  struct termios t;
  if (tcgetattr(STDIN_FILENO, &t) != 0) return false;
  if (g_terminal_changed) return true;  // the modes found are kept already
  g_saved_terminal = t;
  // One byte at a time, as typed: no kernel echo or editing, Enter as the
  // carriage return the line rules end a line at, 8-bit bytes kept, and
  // Ctrl-S/Ctrl-Q plain bytes, so that a caller cannot stall the door's
  // output. Ctrl-C stays a break; Ctrl-\ and Ctrl-Z do nothing.
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHOK | ECHONL | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  t.c_cc[VQUIT] = _POSIX_VDISABLE;
  t.c_cc[VSUSP] = _POSIX_VDISABLE;
  // TCSANOW: what the caller typed ahead stays to be read.
  if (tcsetattr(STDIN_FILENO, TCSANOW, &t) != 0) return false;
  g_terminal_changed = true;
  return true;
}

void RestoreCallerTerminal() {
  if (g_terminal_changed) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
    g_terminal_changed = false;
  }
}

}  // namespace nextlogon
