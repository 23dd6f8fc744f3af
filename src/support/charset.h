// The board's texts are CP437, the character set of the drive-letter
// consoles boards grew up on; a caller's UTF-8 terminal shows them right
// only once each byte from 128 to 255 is sent as its character in UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nextlogon {

// The character that CP437 byte `byte` (128 to 255) stands for.
uint16_t Cp437CodePoint(unsigned char byte);

// `size` bytes of CP437 text as UTF-8 in `out`, which has room for 3 *
// `size` bytes; bytes below 128 stay as they are. Returns how many bytes
// `out` holds.
size_t Cp437ToUtf8(const char* bytes, size_t size, char* out);

}  // namespace nextlogon
