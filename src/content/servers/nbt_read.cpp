/*
 * Parses the binary tag format into a tree of values, and holds the lookup and comparison helpers
 * for that tree. One cursor moves through the bytes: payload dispatches on the tag type, and lists
 * and compounds call it again for what they contain. The first failed read makes every caller up
 * the chain return false, and the half-built tree is dropped. A reader is therefore used for one
 * file and abandoned after a failure.
 */
#include <cstring>
#include <iterator>

#include "content/servers/nbt.h"

namespace tesk::content::servers {
namespace {

// A cursor over the file's bytes. Every read past the end fails.
struct Reader {
  std::string_view bytes;
  std::size_t at = 0;
  int depth = 0;

  bool take(std::size_t count, std::string_view& out) {
    // `at` never exceeds the size, so the subtraction cannot wrap; adding `count` to `at` instead
    // could overflow.
    if (count > bytes.size() - at) return false;
    out = bytes.substr(at, count);
    at += count;
    return true;
  }

  template <class Unsigned>
  bool number(Unsigned& out) {
    std::string_view raw;
    if (!take(sizeof(Unsigned), raw)) return false;
    Unsigned value = 0;
    // Most significant byte first: 01 02 becomes 1, then 1 * 256 + 2 = 258. The inner cast stops a
    // negative char from spreading its sign over the upper bits.
    for (const char c : raw) value = static_cast<Unsigned>((value << 8) | static_cast<unsigned char>(c));
    out = value;
    return true;
  }

  template <class Signed, class Unsigned>
  bool signed_number(Signed& out) {
    Unsigned raw = 0;
    if (!number(raw)) return false;
    out = static_cast<Signed>(raw);
    return true;
  }

  // Counts are signed 32-bit, never negative and never beyond the file's length.
  bool count(std::size_t& out) {
    std::int32_t value = 0;
    if (!signed_number<std::int32_t, std::uint32_t>(value)) return false;
    // A coarse bound, since the list and array readers check against the bytes left. It still
    // matters for lists of strings, lists or compounds, whose elements have no fixed width.
    if (value < 0 || static_cast<std::size_t>(value) > bytes.size()) return false;
    out = static_cast<std::size_t>(value);
    return true;
  }

  bool string(std::string& out) {
    std::uint16_t length = 0;
    std::string_view raw;
    if (!number(length) || !take(length, raw)) return false;
    out.assign(raw);
    return true;
  }

  template <class Element, class Unsigned>
  bool array(std::vector<Element>& out) {
    std::size_t size = 0;
    // Dividing the remaining bytes avoids a product that could overflow, and it runs before the
    // reserve, so a false count cannot ask for more memory than the file's own bytes justify.
    if (!count(size) || size > (bytes.size() - at) / sizeof(Element)) return false;
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
      Element element{};
      if (!signed_number<Element, Unsigned>(element)) return false;
      out.push_back(element);
    }
    return true;
  }

  bool payload(std::uint8_t type, NbtValue& out) {
    // The root compound is depth 1, so a value at depth 64 still reads and one at 65 fails.
    // Scalars count as a level as well. Depth is not restored on failure, because the whole read
    // ends there.
    if (++depth > kMaxNbtDepth) return false;
    if (!payload_at_depth(type, out)) return false;
    --depth;
    return true;
  }

  bool payload_at_depth(std::uint8_t type, NbtValue& out) {
    switch (type) {
      case 1:
        return signed_into<std::int8_t, std::uint8_t>(out);
      case 2:
        return signed_into<std::int16_t, std::uint16_t>(out);
      case 3:
        return signed_into<std::int32_t, std::uint32_t>(out);
      case 4:
        return signed_into<std::int64_t, std::uint64_t>(out);
      case 5: {
        NbtFloat value;
        if (!number(value.bits)) return false;
        out.value = value;
        return true;
      }
      case 6: {
        NbtDouble value;
        if (!number(value.bits)) return false;
        out.value = value;
        return true;
      }
      case 7: {
        NbtByteArray value;
        if (!array<std::int8_t, std::uint8_t>(value)) return false;
        out.value = std::move(value);
        return true;
      }
      case 8: {
        NbtString value;
        if (!string(value.bytes)) return false;
        out.value = std::move(value);
        return true;
      }
      case 9:
        return list(out);
      case 10:
        return compound(out);
      case 11: {
        NbtIntArray value;
        if (!array<std::int32_t, std::uint32_t>(value)) return false;
        out.value = std::move(value);
        return true;
      }
      case 12: {
        NbtLongArray value;
        if (!array<std::int64_t, std::uint64_t>(value)) return false;
        out.value = std::move(value);
        return true;
      }
      default:
        return false;
    }
  }

  template <class Signed, class Unsigned>
  bool signed_into(NbtValue& out) {
    Signed value = 0;
    if (!signed_number<Signed, Unsigned>(value)) return false;
    out.value = value;
    return true;
  }

  // A non-empty list of type 0 or above 12 fails at its first element.
  bool list(NbtValue& out) {
    NbtList value;
    std::size_t size = 0;
    if (!number(value.element_type) || !count(size)) return false;
    // Number lists are taken as one block, without a payload call per element, so their elements
    // add no depth. Three Ints, for example, become 12 bytes in `numbers`.
    if (const std::size_t width = nbt_number_width(value.element_type); width != 0) {
      std::string_view raw;
      if (size > (bytes.size() - at) / width || !take(size * width, raw)) return false;
      value.numbers.assign(raw);
      out.value = std::move(value);
      return true;
    }
    // The count may be as large as the file, while each NbtValue takes far more than one byte;
    // past the reserve the vector grows only as elements really arrive.
    value.items.reserve(std::min(size, kNbtListReserve));
    for (std::size_t i = 0; i < size; ++i) {
      NbtValue element;
      if (!payload(value.element_type, element)) return false;
      value.items.push_back(std::move(element));
    }
    out.value = std::move(value);
    return true;
  }

  bool compound(NbtValue& out) {
    NbtCompound value;
    for (;;) {
      std::uint8_t type = 0;
      if (!number(type)) return false;  // ended before its closing 0
      // Type 0 closes the compound and has neither name nor payload, so it must be tested before
      // the name is read.
      if (type == 0) break;
      NbtEntry entry;
      if (!string(entry.name) || !payload(type, entry.value)) return false;
      value.push_back(std::move(entry));
    }
    out.value = std::move(value);
    return true;
  }
};

}  // namespace

std::optional<NbtCompound> read_nbt_file(std::string_view bytes) {
  Reader reader{bytes};
  std::uint8_t type = 0;
  std::string name;
  // The root's name is read to move past it and then dropped.
  if (!reader.number(type) || type != kNbtCompound || !reader.string(name)) return std::nullopt;
  NbtValue root;
  if (!reader.payload(kNbtCompound, root)) return std::nullopt;
  return std::get<NbtCompound>(std::move(root.value));
}

// The pointer leads into the compound and is valid only until that compound is changed or
// destroyed.
const NbtValue* nbt_find(const NbtCompound& compound, std::string_view name) {
  for (const auto& entry : compound)
    if (entry.name == name) return &entry.value;
  return nullptr;
}

std::size_t nbt_number_width(std::uint8_t type) {
  // Indexed by tag type: 4 (Long) gives 8. Type 0 gives 0 from the table, and 7 and above fall
  // outside it.
  static constexpr std::size_t kWidths[] = {0, 1, 2, 4, 8, 4, 8};
  return type < std::size(kWidths) ? kWidths[type] : 0;
}

bool operator==(const NbtList& a, const NbtList& b) {
  return a.element_type == b.element_type && a.items == b.items && a.numbers == b.numbers;
}
bool operator==(const NbtValue& a, const NbtValue& b) { return a.value == b.value; }
bool operator==(const NbtEntry& a, const NbtEntry& b) { return a.name == b.name && a.value == b.value; }

}  // namespace tesk::content::servers
