/*
 * Decodes a server's status answer and builds the JSON the page gets; it also frames outgoing
 * packets. An incoming body passes through read_status_packet, which checks the id, the string
 * length and the nesting before it parses, and then hands the JSON to parse_server_status. Framing
 * errors and bad JSON give no status at all, while a wrong field inside good JSON is merely left
 * at its default. The description is flattened to one string with § codes by a recursive walk,
 * which relies on the nesting check made earlier.
 */
#include <array>

#include "content/servers/status.h"
#include "content/servers/varint.h"
#include "core/text.h"

namespace tesk::content::servers {
namespace {

using nlohmann::json;

// Applied after flattening, so each formatting code uses up two of these.
constexpr std::size_t kMaxMotdScalars = 400;
constexpr std::size_t kMaxVersionScalars = 64;
// The length of kFaviconPrefix itself; a shorter text cannot hold it.
constexpr std::size_t kMinFaviconBytes = 22;
constexpr std::size_t kMaxFaviconBytes = 199'999;
constexpr std::string_view kFaviconPrefix = "data:image/png;base64,";

// A name that is not listed, such as a hex colour, adds no code.
constexpr std::array<std::pair<std::string_view, char>, 16> kColours = {{
    {"black", '0'},
    {"dark_blue", '1'},
    {"dark_green", '2'},
    {"dark_aqua", '3'},
    {"dark_red", '4'},
    {"dark_purple", '5'},
    {"gold", '6'},
    {"gray", '7'},
    {"dark_gray", '8'},
    {"blue", '9'},
    {"green", 'a'},
    {"aqua", 'b'},
    {"red", 'c'},
    {"light_purple", 'd'},
    {"yellow", 'e'},
    {"white", 'f'},
}};
constexpr std::array<std::pair<std::string_view, char>, 5> kStyles = {{
    {"bold", 'l'},
    {"italic", 'o'},
    {"underlined", 'n'},
    {"strikethrough", 'm'},
    {"obfuscated", 'k'},
}};

void append_code(std::string& out, char code) {
  // The two UTF-8 bytes of the sign, spelled out so that the source file's encoding does not
  // matter.
  out += "\xC2\xA7";  // §
  out.push_back(code);
}

std::optional<std::int64_t> integer_of(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  // In nlohmann's library is_number_integer is true for unsigned values too, so these are split
  // off and checked against INT64_MAX before the cast. A fraction such as 5.0 is no integer and
  // gives nothing.
  if (found->is_number_integer() && !found->is_number_unsigned()) return found->get<std::int64_t>();
  if (found->is_number_unsigned() && found->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(found->get<std::uint64_t>());
  return std::nullopt;
}

// A player count: a negative one is no count, and the page gets none.
std::optional<std::int64_t> count_of(const json& object, const char* key) {
  const auto value = integer_of(object, key);
  if (value && *value < 0) return std::nullopt;
  return value;
}

// Deeper than the limit, counted outside strings; the text need not be valid.
bool nests_too_deep(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      // The character after a backslash is skipped, so an escaped quote does not end the string
      // and brackets in a server's text are not counted.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // 128 open levels pass and the 129th is refused.
      if (++depth > kMaxStatusJsonDepth) return true;
    } else if (c == ']' || c == '}') {
      // May fall below zero on text such as "]["; the JSON parser refuses that text anyway.
      --depth;
    }
  }
  return false;
}

}  // namespace

nlohmann::ordered_json server_status_json(const ServerStatus& status) {
  nlohmann::ordered_json out;
  // Keeps each key present: the offline answer has null for the latency, the counts and the
  // favicon, and empty strings for version and motd.
  const auto or_null = [](const auto& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
  };
  out["online"] = status.online;
  out["latencyMs"] = or_null(status.latencyMs);
  out["players"] = or_null(status.players);
  out["max"] = or_null(status.max);
  out["version"] = status.version;
  out["motd"] = status.motd;
  out["favicon"] = or_null(status.favicon);
  return out;
}

std::optional<VarInt> read_varint(std::string_view bytes) {
  VarInt out;
  for (std::size_t i = 0; i < 5; ++i) {
    if (i >= bytes.size()) return std::nullopt;
    const auto byte = static_cast<unsigned char>(bytes[i]);
    // Seven bits a byte, lowest first: AC 02 gives 44 + (2 << 7) = 300 with length 2. The cast
    // comes before the shift, so in the fifth byte, shifted by 28, the excess bits fall off an
    // unsigned value.
    out.value |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) {
      out.length = i + 1;
      return out;
    }
  }
  // Five bytes were read and the last still announced another.
  return std::nullopt;
}

std::string write_packet(std::uint32_t id, std::string_view payload) {
  std::string body;
  write_varint(body, id);
  body.append(payload);
  std::string framed;
  // The length counts the id and the payload but not itself, so the body has to be complete first.
  // Id 0 with no payload is a body of one byte, framed as 01 00.
  write_varint(framed, static_cast<std::uint32_t>(body.size()));
  return framed + body;
}

// Recurses once per level and has no limit of its own: JSON from a peer must have passed
// nests_too_deep first. Numbers, booleans and null add nothing.
void chat_component_text(const json& value, std::string& out) {
  if (value.is_string()) {
    out += value.get_ref<const std::string&>();
  } else if (value.is_array()) {
    for (const auto& element : value) chat_component_text(element, out);
  } else if (value.is_object()) {
    if (const auto colour = value.find("color"); colour != value.end() && colour->is_string()) {
      for (const auto& [name, code] : kColours)
        if (colour->get_ref<const std::string&>() == name) append_code(out, code);
    }
    // Styles follow the colour because a colour code in Minecraft's formatting resets the styles
    // before it. A gold, bold "Hi" becomes "§6§lHi".
    for (const auto& [key, code] : kStyles)
      if (const auto style = value.find(key); style != value.end() && style->is_boolean() && style->get<bool>())
        append_code(out, code);
    // The component's own text comes before its children in "extra", the order in which the game
    // shows them.
    if (const auto text = value.find("text"); text != value.end()) chat_component_text(*text, out);
    if (const auto extra = value.find("extra"); extra != value.end()) chat_component_text(*extra, out);
  }
}

ServerStatus parse_server_status(const json& value) {
  ServerStatus status;
  status.online = true;
  // Any JSON that parsed counts as a sign of life, so even a bare number leaves the server online
  // with empty fields.
  if (!value.is_object()) return status;
  if (const auto description = value.find("description"); description != value.end()) {
    std::string motd;
    chat_component_text(*description, motd);
    status.motd = core::first_scalars(motd, kMaxMotdScalars);
  }
  if (const auto favicon = value.find("favicon"); favicon != value.end() && favicon->is_string()) {
    const auto& text = favicon->get_ref<const std::string&>();
    // A favicon that fails is dropped alone; the rest of the status stands.
    if (text.size() >= kMinFaviconBytes && text.size() <= kMaxFaviconBytes && text.starts_with(kFaviconPrefix))
      status.favicon = text;
  }
  if (const auto players = value.find("players"); players != value.end() && players->is_object()) {
    status.players = count_of(*players, "online");
    status.max = count_of(*players, "max");
  }
  if (const auto version = value.find("version"); version != value.end() && version->is_object()) {
    if (const auto name = version->find("name"); name != version->end() && name->is_string())
      status.version = core::first_scalars(name->get_ref<const std::string&>(), kMaxVersionScalars);
  }
  return status;
}

std::optional<ServerStatus> read_status_packet(std::string_view packet) {
  const auto id = read_varint(packet);
  if (!id || id->value != 0) return std::nullopt;
  packet.remove_prefix(id->length);
  const auto length = read_varint(packet);
  // The length is a signed 32-bit number in the protocol: FF FF FF FF 0F means -1 and is refused.
  if (!length || static_cast<std::int32_t>(length->value) < 0) return std::nullopt;
  packet.remove_prefix(length->length);
  // Needed because substr would quietly shorten a string that runs past the packet. Bytes after
  // the string are ignored.
  if (length->value > packet.size()) return std::nullopt;
  const std::string_view text = packet.substr(0, length->value);
  // Runs on the raw text before the parser, so a tree too deep for the recursion is never built.
  if (nests_too_deep(text)) return std::nullopt;
  // The last argument turns exceptions off; a syntax error comes back as a discarded value.
  const json value = json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return parse_server_status(value);
}

}  // namespace tesk::content::servers
