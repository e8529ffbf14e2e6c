/*
 * Appends an unsigned 32-bit value in 7-bit groups, so 300 becomes the bytes AC 02.
 */
#include "content/servers/varint.h"

namespace tesk::content::servers {

void write_varint(std::string& buffer, std::uint32_t value) {
  while (value >= 0x80) {
    buffer.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  buffer.push_back(static_cast<char>(value));
}

}  // namespace tesk::content::servers
