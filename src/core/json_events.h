#pragma once
// One pass of RapidJSON's SAX reader over a large JSON text, for the files a
// launch reads every time. The rules every reader of ours keeps are kept here:
// a leading byte-order mark skipped, UTF-8 checked (escaped strings too, so a
// lone surrogate is refused), nesting capped at kMaxJsonDepth, one value with
// only white space after it and no NUL byte anywhere.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

// SSE2 is part of every x86-64 processor: the reader then scans strings 16
// bytes at a time. That scan lets the control characters U+001A to U+001F
// through; no JSON text holds them raw, so a text with one is refused first.
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/reader.h>
#include <rapidjson/stream.h>

#include "core/json_body.h"
#include "core/text.h"

namespace tesk::core {

namespace json_events_detail {

// Passes every event on; refuses strings and keys that are not UTF-8 after
// unescaping (when asked to look), and nesting past the cap.
template <class Handler>
class Guard {
 public:
  Guard(Handler& inner, bool check_strings) : inner_(inner), check_strings_(check_strings) {}

  bool Null() { return inner_.Null(); }
  bool Bool(bool value) { return inner_.Bool(value); }
  bool Int(int value) { return inner_.Int(value); }
  bool Uint(unsigned value) { return inner_.Uint(value); }
  bool Int64(std::int64_t value) { return inner_.Int64(value); }
  bool Uint64(std::uint64_t value) { return inner_.Uint64(value); }
  bool Double(double value) { return inner_.Double(value); }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }  // never asked for
  bool String(const char* text, rapidjson::SizeType length, bool copy) {
    return valid(text, length) && inner_.String(text, length, copy);
  }
  bool Key(const char* text, rapidjson::SizeType length, bool copy) {
    return valid(text, length) && inner_.Key(text, length, copy);
  }
  bool StartObject() { return deeper() && inner_.StartObject(); }
  bool EndObject(rapidjson::SizeType members) {
    --depth_;
    return inner_.EndObject(members);
  }
  bool StartArray() { return deeper() && inner_.StartArray(); }
  bool EndArray(rapidjson::SizeType elements) {
    --depth_;
    return inner_.EndArray(elements);
  }

 private:
  [[nodiscard]] bool valid(const char* text, rapidjson::SizeType length) const {
    return !check_strings_ || is_valid_utf8(std::string_view(text, length));
  }
  bool deeper() { return ++depth_ <= kMaxJsonDepth; }

  Handler& inner_;
  bool check_strings_;
  std::size_t depth_ = 0;
};

}  // namespace json_events_detail

// True when the text is one JSON value that the handler took to its end. The
// text is read in place: strings are unescaped where they stand (the reader
// then needs no stack of its own), so the text is changed. Its spare capacity
// grows to 16 bytes when it has less: the string scan reads whole aligned
// blocks and may look past the terminating NUL.
template <class Handler>
[[nodiscard]] bool read_json_events(std::string& text, Handler& handler) {
  constexpr std::size_t kScanRoom = 16;
  if (text.capacity() - text.size() < kScanRoom) text.reserve(text.size() + kScanRoom);
  // The whole text at once is quicker than string by string inside the reader.
  if (!is_valid_utf8(text)) return false;
  const auto missed_by_scan = [](char c) { return static_cast<unsigned char>(c) - 0x1AU < 6U; };
  if (std::ranges::any_of(text, missed_by_scan)) return false;
  const std::size_t start = std::string_view(text).starts_with("\xEF\xBB\xBF") ? 3 : 0;
  json_events_detail::Guard<Handler> guard(handler, text.find("\\u", start) != std::string::npos);
  rapidjson::InsituStringStream bytes(text.data() + start);
  rapidjson::Reader reader;
  if (reader.Parse<rapidjson::kParseInsituFlag>(bytes, guard).IsError()) return false;  // also trailing text
  // The stream reads a NUL byte as its end: what follows one is refused too.
  return bytes.Tell() == text.size() - start;
}

}  // namespace tesk::core
