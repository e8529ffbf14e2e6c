/*
 * Converts text in the environment's character set to UTF-8 and lowercases single code points,
 * without calling setlocale. Each conversion looks the character set up afresh and opens its own
 * iconv converter, so no conversion state is shared between calls. Lowercasing uses a fixed UTF-8
 * locale and so does not depend on the user's settings.
 */
#include "platform/locale_text.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tesk::platform {
namespace {

// The environment's LC_CTYPE character set, read without touching the
// process-wide locale.
std::string environment_codeset() {
  locale_t from_environment = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (from_environment == static_cast<locale_t>(nullptr)) return "UTF-8";
  std::string codeset = nl_langinfo_l(CODESET, from_environment);
  freelocale(from_environment);
  // A plain C locale reports ASCII. UTF-8 contains ASCII, so reading such text as UTF-8 loses
  // nothing and keeps non-ASCII names intact.
  if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII") return "UTF-8";
  return codeset;
}

// Invalid sequences become U+FFFD, like the JVM's decoder does.
std::optional<std::string> convert(const std::string& codeset, std::string_view bytes) {
  iconv_t converter = iconv_open("UTF-8", codeset.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  char buffer[4096];
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  while (in_left > 0) {
    char* dest = buffer;
    size_t dest_left = sizeof buffer;
    // iconv advances in and in_left itself, and what it wrote before stopping is kept even when it
    // fails.
    const size_t done = iconv(converter, &in, &in_left, &dest, &dest_left);
    out.append(buffer, static_cast<size_t>(dest - buffer));
    if (done != static_cast<size_t>(-1)) continue;
    // The buffer was full; the next round goes on with an empty one.
    if (errno == E2BIG) continue;
    // One byte is skipped per failure, so the loop always advances. In UTF-8, the bytes 61 FF 62
    // give "a", then U+FFFD, then "b".
    out += "\xEF\xBF\xBD";  // EILSEQ or a cut sequence at the end
    ++in;
    --in_left;
  }
  iconv_close(converter);
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> locale_to_utf8(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  return convert(environment_codeset(), bytes);
}

char32_t unicode_lower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
  // Created once, on the first non-ASCII character, and kept for the life of the process. If it
  // cannot be created, such characters come back unchanged.
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (unicode == static_cast<locale_t>(nullptr)) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), unicode));
}

}  // namespace tesk::platform
