// The floor of one door run: the system calls that any door must make for
// a caller, and no other work, so that bench/run-bench can say how far the
// door is above it. Built as the door is, linked statically:
//   cc -O2 -static -o floor bench/floor.c
//   floor RECORD SCREEN-BYTES    (in the door's directory of a board)
// It reads STATUS.DAT's record 0 for the directory of USER.LST, reads the
// caller's record and STRTMEN.DAT, writes one screen of SCREEN-BYTES bytes
// (ending in the door's prompt, for a driver that waits for it), reads the
// reply up to its CR or LF, writes the record's start menu field back in
// place and syncs the list. Choosing the menu from the reply is the door's
// work, not a system call: the field goes back as it was read, which leaves
// the board as it was for the next run. No name is looked for along PATH
// and no name's case is folded: a door need not do either on a board laid
// out as it expects. Any failure ends it with 1 and a line on standard
// error.
#include <fcntl.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

enum {
  kStatusRecordSize = 5666,
  kUserRecordSize = 893,
  kStartMenuOffset = 825,
  kStartMenuSize = 9,  // length byte and 8 characters
  kMenuListRoom = 64 * 1024,
  kScreenRoom = 64 * 1024,
};

static const char kPrompt[] = "\r\nEnter Selection : ";

static unsigned char g_status[kStatusRecordSize];
static unsigned char g_user[kUserRecordSize];
static char g_menus[kMenuListRoom];
static char g_screen[kScreenRoom];

// Only on the way out after a failure, so it costs a run nothing. With
// standard error gone as well, the exit code alone tells it: 2, not 1.
static void Fail(const char* what) {
  char line[128] = "floor: ";
  size_t n = strlen(line);
  size_t length = strlen(what);
  if (length > sizeof line - n - 1) length = sizeof line - n - 1;
  memcpy(line + n, what, length);
  n += length;
  line[n++] = '\n';
  _exit(write(STDERR_FILENO, line, n) == (ssize_t)n ? 1 : 2);
}

// A decimal count no larger than `limit`, or -1.
static long long Count(const char* text, long long limit) {
  long long value = 0;
  if (*text == 0) return -1;
  for (; *text != 0; ++text) {
    if (*text < '0' || *text > '9') return -1;
    value = value * 10 + (*text - '0');
    if (value > limit) return -1;
  }
  return value;
}

int main(int argc, char** argv) {
  if (argc != 3) Fail("usage: floor RECORD SCREEN-BYTES");
  long long record = Count(argv[1], 0x7FFFFFFF);
  long long screen_bytes = Count(argv[2], kScreenRoom);
  if (record < 0) Fail("RECORD: a decimal record number");
  if (screen_bytes < (long long)sizeof kPrompt - 1) Fail("SCREEN-BYTES: the prompt to 65536");

  int status = open("STATUS.DAT", O_RDONLY);
  if (status < 0) Fail("cannot open STATUS.DAT");
  if (read(status, g_status, sizeof g_status) != (ssize_t)sizeof g_status) {
    Fail("cannot read STATUS.DAT's first record");
  }

  // The directory is a length-prefixed text, "/" at its end already.
  char user_list_name[256 + sizeof "USER.LST"];
  size_t dir_length = g_status[0];
  memcpy(user_list_name, g_status + 1, dir_length);
  memcpy(user_list_name + dir_length, "USER.LST", sizeof "USER.LST");
  int users = open(user_list_name, O_RDWR);
  if (users < 0) Fail("cannot open USER.LST");
  off_t at = (off_t)record * kUserRecordSize;
  if (pread(users, g_user, sizeof g_user, at) != (ssize_t)sizeof g_user) {
    Fail("cannot read the caller's record");
  }

  int menus = open("STRTMEN.DAT", O_RDONLY);
  if (menus < 0) Fail("cannot open STRTMEN.DAT");
  ssize_t menu_bytes = read(menus, g_menus, sizeof g_menus);
  if (menu_bytes <= 0) Fail("cannot read STRTMEN.DAT");

  size_t screen_size = (size_t)screen_bytes;
  size_t body = screen_size - (sizeof kPrompt - 1);
  memset(g_screen, ' ', body);
  memcpy(g_screen + body, kPrompt, sizeof kPrompt - 1);
  if (write(STDOUT_FILENO, g_screen, screen_size) != (ssize_t)screen_size) {
    Fail("cannot write the screen");
  }

  // A terminal in its own line mode hands the line over at once; a pipe or
  // a socket may bring it in pieces.
  char reply[128];
  for (;;) {
    ssize_t got = read(STDIN_FILENO, reply, sizeof reply);
    if (got < 0) Fail("cannot read the reply");
    if (got == 0) Fail("the caller's link ended before the reply");
    if (memchr(reply, '\r', (size_t)got) != NULL || memchr(reply, '\n', (size_t)got) != NULL) {
      break;
    }
  }

  if (pwrite(users, g_user + kStartMenuOffset, kStartMenuSize, at + kStartMenuOffset) !=
      kStartMenuSize) {
    Fail("cannot write the start menu field");
  }
  if (fdatasync(users) != 0) Fail("cannot sync USER.LST");
  // Nothing is buffered and nothing is registered to run at the exit.
  _exit(0);
}
