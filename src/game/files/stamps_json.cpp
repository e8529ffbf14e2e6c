// file-stamps.json: compact, "created" only when known. The reader refuses the
// whole file on any broken rule; it is a cache, so refusing costs only time.

#include <array>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_events.h"
#include "game/files/stamps.h"

namespace tesk::game {
namespace {

using nlohmann::json;

// One SAX pass with RapidJSON's reader builds the map: launches read this file
// every time, and it must cost less than looking at the files it describes. It
// also sees a key repeated inside one entry, which a DOM would hide. Numbers
// keep their JSON kind: only a plain non-negative integer that fits 64 bits
// counts as unsigned.
class StampsReader {
 public:
  // Room for the entries a text of this size can hold, so that the map never rehashes.
  explicit StampsReader(std::size_t text_size) { stamps_.reserve(text_size / kLeastEntryBytes); }

  bool Null() { return scalar(Value::Null, 0, {}); }
  bool Bool(bool) { return scalar(Value::Other, 0, {}); }
  bool Int(int) { return scalar(Value::Other, 0, {}); }
  bool Int64(std::int64_t) { return scalar(Value::Other, 0, {}); }
  bool Uint(unsigned value) { return scalar(Value::Unsigned, value, {}); }
  bool Uint64(std::uint64_t value) { return scalar(Value::Unsigned, value, {}); }
  bool Double(double) { return scalar(Value::Other, 0, {}); }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    return scalar(Value::Text, 0, std::string_view(text, length));
  }

  bool StartObject() {
    if (frames_.empty()) return push(Kind::Top);
    switch (take_slot()) {
      case Slot::Skip:
        return push(Kind::Skip);
      case Slot::Files:
        return push(Kind::Files);
      case Slot::Path: {
        if (!push(Kind::Entry)) return false;
        frames_.back().path = std::move(frames_[frames_.size() - 2].path);
        return true;
      }
      default:
        return false;
    }
  }
  bool StartArray() {
    if (frames_.empty()) return push(Kind::TopArray);
    return take_slot() == Slot::Skip && push(Kind::Skip);
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view name(text, length);
    Frame& frame = frames_.back();
    switch (frame.kind) {
      case Kind::Top:
        frame.slot = name == "version" ? Slot::Version : name == "files" ? Slot::Files : Slot::Skip;
        return true;
      case Kind::Files:
        frame.path.assign(name);
        frame.slot = Slot::Path;
        return true;
      case Kind::Entry: {
        frame.slot = Slot::Skip;  // other keys are ignored
        for (std::size_t i = 0; i < kEntrySlots.size(); ++i) {
          if (name != kEntryKeys[i]) continue;
          if ((frame.seen & (1U << i)) != 0) return false;  // a repeated known key
          frame.seen |= 1U << i;
          frame.slot = kEntrySlots[i];
        }
        return true;
      }
      default:
        return true;
    }
  }
  bool EndObject(rapidjson::SizeType) { return pop(); }
  bool EndArray(rapidjson::SizeType) { return pop(); }

  [[nodiscard]] std::optional<std::unordered_map<std::string, Stamp>> result() {
    if (version_ != 1) return std::nullopt;
    return std::move(stamps_);
  }

 private:
  enum class Kind { Top, TopArray, Files, Entry, Skip };
  enum class Slot { None, Version, Files, Skip, Path, Sha256, Size, Modified, Created, Refused };
  enum class Value { Null, Unsigned, Text, Other };
  static constexpr std::array<std::string_view, 4> kEntryKeys = {"sha256", "size", "modified", "created"};
  static constexpr std::array<Slot, 4> kEntrySlots = {Slot::Sha256, Slot::Size, Slot::Modified, Slot::Created};
  static constexpr unsigned kRequired = 0b0111;
  // A written entry: its path, a 64-digit digest and two numbers with their keys.
  static constexpr std::size_t kLeastEntryBytes = 160;

  struct Frame {
    Kind kind = Kind::Skip;
    Slot slot = Slot::None;
    unsigned seen = 0;
    std::size_t index = 0;
    std::string path;
    Stamp stamp;
  };

  bool push(Kind kind) {
    frames_.emplace_back().kind = kind;
    return true;
  }

  // The slot the next value fills; the array form is version, then files.
  Slot take_slot() {
    Frame& frame = frames_.back();
    if (frame.kind == Kind::Skip) return Slot::Skip;
    if (frame.kind == Kind::TopArray) {
      const std::size_t i = frame.index++;
      return i == 0 ? Slot::Version : i == 1 ? Slot::Files : Slot::Refused;
    }
    return frame.slot;
  }

  bool scalar(Value type, std::uint64_t number, std::string_view text) {
    if (frames_.empty()) return false;  // the top level is an object or an array
    Frame& frame = frames_.back();
    switch (take_slot()) {
      case Slot::Skip:
        return true;
      case Slot::Version:
        if (type != Value::Unsigned || number > std::numeric_limits<std::uint32_t>::max()) return false;
        version_ = number;
        return true;
      case Slot::Sha256:
        if (type != Value::Text) return false;
        frame.stamp.sha256.assign(text);
        return true;
      case Slot::Size:
        frame.stamp.size = number;
        return type == Value::Unsigned;  // negatives and fractions are refused
      case Slot::Modified:
        frame.stamp.modified = number;
        return type == Value::Unsigned;
      case Slot::Created:
        if (type == Value::Null) return true;
        frame.stamp.created = number;
        return type == Value::Unsigned;
      default:
        return false;
    }
  }

  bool pop() {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (frame.kind != Kind::Entry) return true;
    if ((frame.seen & kRequired) != kRequired) return false;
    stamps_.insert_or_assign(std::move(frame.path), std::move(frame.stamp));  // a later entry wins
    return true;
  }

  std::vector<Frame> frames_;
  std::uint64_t version_ = 0;  // missing counts as 0
  std::unordered_map<std::string, Stamp> stamps_;
};

}  // namespace

std::string serialize_stamps(const std::unordered_map<std::string, Stamp>& stamps) {
  nlohmann::ordered_json files = nlohmann::ordered_json::object();
  for (const auto& [path, stamp] : stamps) {
    nlohmann::ordered_json entry = {{"sha256", stamp.sha256}, {"size", stamp.size}, {"modified", stamp.modified}};
    if (stamp.created) entry["created"] = *stamp.created;
    files[path] = std::move(entry);
  }
  const nlohmann::ordered_json document = {{"version", 1}, {"files", std::move(files)}};
  return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<std::unordered_map<std::string, Stamp>> parse_stamps(std::string_view text) {
  return parse_owned_stamps(std::string(text));
}

std::optional<std::unordered_map<std::string, Stamp>> parse_owned_stamps(std::string text) {
  StampsReader handler(text.size());
  if (!core::read_json_events(text, handler)) return std::nullopt;
  return handler.result();
}

}  // namespace tesk::game
