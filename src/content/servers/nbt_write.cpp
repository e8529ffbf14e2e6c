/*
 * Serialises a tag tree by visiting each value with a writer that appends to one shared string.
 * Containers write their header and then recurse through put_payload. A length that does not fit
 * makes the visit return false, by which time part of the output is already written, so the file
 * function discards the whole string.
 */
#include <limits>

#include "content/servers/nbt.h"

namespace tesk::content::servers {
namespace {

template <class Unsigned>
void put(std::string& out, Unsigned value) {
  // Highest byte first: the 16-bit value 258 is written as 01 02. A single byte has just the one
  // step at shift 0.
  for (int shift = static_cast<int>(sizeof(Unsigned) * 8) - 8; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

bool put_count(std::string& out, std::size_t count) {
  if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;
  put(out, static_cast<std::uint32_t>(count));
  return true;
}

bool put_string(std::string& out, std::string_view bytes) {
  // The prefix is 16 bits and counts bytes, not characters, so 65535 bytes is the longest string
  // or name.
  if (bytes.size() > std::numeric_limits<std::uint16_t>::max()) return false;
  put(out, static_cast<std::uint16_t>(bytes.size()));
  out.append(bytes);
  return true;
}

template <class Element>
bool put_array(std::string& out, const std::vector<Element>& values) {
  if (!put_count(out, values.size())) return false;
  using Unsigned = std::make_unsigned_t<Element>;
  for (const Element value : values) put(out, static_cast<Unsigned>(value));
  return true;
}

bool put_payload(std::string& out, const NbtValue& value);

struct PayloadWriter {
  std::string& out;

  template <class Signed>
  requires std::is_integral_v<Signed>
  bool operator()(Signed value) {
    put(out, static_cast<std::make_unsigned_t<Signed>>(value));
    return true;
  }
  bool operator()(const NbtFloat& value) {
    put(out, value.bits);
    return true;
  }
  bool operator()(const NbtDouble& value) {
    put(out, value.bits);
    return true;
  }
  bool operator()(const NbtString& value) { return put_string(out, value.bytes); }
  bool operator()(const NbtList& list) {
    // Without items the stored element type is written, which keeps an empty list's type. The
    // count comes from the raw block: 12 bytes of Ints give 12 / 4 = 3. Bytes that do not fill a
    // whole element are cut, so that count and data agree.
    if (list.items.empty()) {
      const std::size_t width = nbt_number_width(list.element_type);
      out.push_back(static_cast<char>(list.element_type));
      if (!put_count(out, width == 0 ? 0 : list.numbers.size() / width)) return false;
      if (width != 0) out.append(list.numbers, 0, list.numbers.size() - list.numbers.size() % width);
      return true;
    }
    // With items, their own type decides, and `element_type` and `numbers` are not consulted. The
    // type is written once for the whole list, so all items must share the first one's type.
    out.push_back(static_cast<char>(list.items.front().type()));
    if (!put_count(out, list.items.size())) return false;
    for (const auto& item : list.items)
      if (!put_payload(out, item)) return false;
    return true;
  }
  bool operator()(const NbtCompound& compound) {
    for (const auto& entry : compound) {
      out.push_back(static_cast<char>(entry.value.type()));
      if (!put_string(out, entry.name) || !put_payload(out, entry.value)) return false;
    }
    // The closing 0 stands where the next entry's type would be; without it a reader would take
    // the following bytes for another entry.
    out.push_back('\0');
    return true;
  }
  template <class Element>
  bool operator()(const std::vector<Element>& values) {
    return put_array(out, values);
  }
};

bool put_payload(std::string& out, const NbtValue& value) { return std::visit(PayloadWriter{out}, value.value); }

}  // namespace

// An empty root gives four bytes: the type 0A, two zero bytes of name length and the closing 0.
std::optional<std::string> write_nbt_file(const NbtCompound& root) {
  std::string out;
  out.push_back(static_cast<char>(kNbtCompound));
  put(out, std::uint16_t{0});  // the root's name is empty
  if (!PayloadWriter{out}(root)) return std::nullopt;
  return out;
}

}  // namespace tesk::content::servers
