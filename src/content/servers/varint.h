#pragma once
// The protocol's VarInt as the server ping writes it.

#include <cstdint>
#include <string>

namespace tesk::content::servers {

// Appends the value as a protocol VarInt: 7 bits a byte, least significant
// group first, the high bit set on every byte but the last.
void write_varint(std::string& buffer, std::uint32_t value);

}  // namespace tesk::content::servers
