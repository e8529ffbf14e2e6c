#pragma once
// The NBT format of the game's servers.dat: uncompressed, big-endian, all
// twelve tag types. Values keep everything the file held: strings keep their
// bytes (the game writes Java's modified UTF-8, which is not UTF-8), floats and
// doubles their bit patterns, compounds their order and repeated names.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tesk::content::servers {

struct NbtValue;
struct NbtEntry;

struct NbtFloat {
  std::uint32_t bits = 0;
  friend bool operator==(const NbtFloat&, const NbtFloat&) = default;
};
struct NbtDouble {
  std::uint64_t bits = 0;
  friend bool operator==(const NbtDouble&, const NbtDouble&) = default;
};
// The bytes as the file holds them; nbt_text() reads them as text.
struct NbtString {
  std::string bytes;
  friend bool operator==(const NbtString&, const NbtString&) = default;
};
struct NbtList {
  std::uint8_t element_type = 0;  // kept even when the list is empty
  std::vector<NbtValue> items;
  // A list of numbers (types 1 to 6) as read keeps its elements as the file
  // holds them, big-endian one after another, and `items` empty: a value each
  // would cost forty times the bytes. Written when `items` is empty.
  std::string numbers{};
  friend bool operator==(const NbtList&, const NbtList&);
};
using NbtCompound = std::vector<NbtEntry>;
using NbtByteArray = std::vector<std::int8_t>;
using NbtIntArray = std::vector<std::int32_t>;
using NbtLongArray = std::vector<std::int64_t>;

// The alternative's index plus one is the tag type (1 Byte ... 12 Long array).
struct NbtValue {
  std::variant<std::int8_t, std::int16_t, std::int32_t, std::int64_t, NbtFloat, NbtDouble, NbtByteArray, NbtString,
               NbtList, NbtCompound, NbtIntArray, NbtLongArray>
      value;

  [[nodiscard]] std::uint8_t type() const { return static_cast<std::uint8_t>(value.index() + 1); }
  friend bool operator==(const NbtValue&, const NbtValue&);
};

struct NbtEntry {
  std::string name;  // the name's bytes as the file holds them
  NbtValue value;
  friend bool operator==(const NbtEntry&, const NbtEntry&);
};

inline constexpr std::uint8_t kNbtCompound = 10;
inline constexpr std::uint8_t kNbtString = 8;
inline constexpr std::uint8_t kNbtList = 9;
// Payloads nest at most this deep, the root compound being the first level.
inline constexpr int kMaxNbtDepth = 64;
// Room reserved for a list before its elements arrive.
inline constexpr std::size_t kNbtListReserve = 4096;

// The width in bytes of one element of a number type (1 to 6), else 0.
[[nodiscard]] std::size_t nbt_number_width(std::uint8_t type);

// The root compound of a whole file (type 10, a name, the payload; trailing
// bytes ignored); nothing when any part of it does not read.
[[nodiscard]] std::optional<NbtCompound> read_nbt_file(std::string_view bytes);

// The file form of a root compound with an empty name; nothing when a string
// or an array is longer than the format can say.
[[nodiscard]] std::optional<std::string> write_nbt_file(const NbtCompound& root);

// The first entry with this name (bytes compared exactly), or null.
[[nodiscard]] const NbtValue* nbt_find(const NbtCompound& compound, std::string_view name);

// A stored string as UTF-8 text. Java's modified UTF-8 (NUL as C0 80,
// characters beyond U+FFFF as two three-byte halves) reads as the characters
// it stands for; anything else that is not UTF-8 becomes U+FFFD.
[[nodiscard]] std::string nbt_text(std::string_view bytes);

// Text in the form the game reads: modified UTF-8.
[[nodiscard]] NbtString nbt_string(std::string_view text);

}  // namespace tesk::content::servers
