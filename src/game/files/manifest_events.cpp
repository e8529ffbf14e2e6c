// The records are filled as the reader's events arrive: a stack of the open
// records, and a count of the levels inside a skipped value.

#include "game/files/manifest_events.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/json_events.h"

namespace tesk::game {
namespace {

enum class Record : std::uint8_t { Manifest, Bootstrap, File };

constexpr std::array<std::string_view, 7> kManifestKeys = {
    "version", "platform", "channel", "baseUrl", "bootstrap", "managedExternalDependencies", "files"};
constexpr std::array<std::string_view, 3> kBootstrapKeys = {"url", "sha256", "size"};
constexpr std::array<std::string_view, 6> kFileKeys = {"path", "url", "sha256", "size", "extractTo", "executable"};

std::span<const std::string_view> keys_of(Record record) {
  switch (record) {
    case Record::Manifest:
      return kManifestKeys;
    case Record::Bootstrap:
      return kBootstrapKeys;
    default:
      return kFileKeys;
  }
}

// What the next value becomes.
enum class Slot : std::uint8_t {
  Refused,
  Skipped,
  Root,
  FilesElement,
  // The fields, one per record and position.
  Version,
  Platform,
  Channel,
  BaseUrl,
  Bootstrap,
  ManagedExternalDependencies,
  Files,
  BootstrapUrl,
  BootstrapSha256,
  BootstrapSize,
  FilePath,
  FileUrl,
  FileSha256,
  FileSize,
  FileExtractTo,
  FileExecutable,
};

Slot field_slot(Record record, std::size_t field) {
  switch (record) {
    case Record::Manifest:
      return static_cast<Slot>(static_cast<std::size_t>(Slot::Version) + field);
    case Record::Bootstrap:
      return static_cast<Slot>(static_cast<std::size_t>(Slot::BootstrapUrl) + field);
    default:
      return static_cast<Slot>(static_cast<std::size_t>(Slot::FilePath) + field);
  }
}

// A written file entry holds at least its path, a 64-digit digest and their
// keys; the hint only spares the list a few moves and is capped.
constexpr std::size_t kLeastFileBytes = 128;
constexpr std::size_t kMostFilesReserved = 1 << 16;

class ManifestEvents {
 public:
  explicit ManifestEvents(std::size_t text_size) {
    manifest_.files.reserve(std::min(text_size / kLeastFileBytes, kMostFilesReserved));
  }

  bool Null() { return scalar(Value{Kind::Null}); }
  bool Bool(bool value) { return scalar(Value{Kind::Boolean, value}); }
  bool Int(int value) { return whole(value); }
  bool Int64(std::int64_t value) { return whole(value); }
  // A negative number never fits a size, but "-0" reads as 0 in the strict reader too.
  bool Uint(unsigned value) { return scalar(Value{Kind::Unsigned, false, value}); }
  bool Uint64(std::uint64_t value) { return scalar(Value{Kind::Unsigned, false, value}); }
  bool Double(double) { return scalar(Value{Kind::Other}); }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    return scalar(Value{Kind::Text, false, 0, std::string_view(text, length)});
  }

  bool StartObject() { return open(false); }
  bool StartArray() { return open(true); }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool EndArray(rapidjson::SizeType) { return close(); }

  bool Key(const char* text, rapidjson::SizeType length, bool) {
    if (skipping_ > 0) return true;
    Frame& frame = frames_.back();
    const std::string_view name(text, length);
    const auto keys = keys_of(frame.record);
    const auto known = std::ranges::find(keys, name);
    if (known != keys.end()) {
      const auto field = static_cast<std::size_t>(known - keys.begin());
      if ((frame.seen & (1U << field)) != 0) return false;  // a repeated key
      frame.seen |= 1U << field;
      frame.next = field_slot(frame.record, field);
      return true;
    }
    // Unknown keys are skipped, but a record may not repeat one either.
    if (std::ranges::find(frame.unknown, name) != frame.unknown.end()) return false;
    frame.unknown.emplace_back(name);
    frame.next = Slot::Skipped;
    return true;
  }

  [[nodiscard]] Manifest take() { return std::move(manifest_); }

 private:
  enum class Kind : std::uint8_t { Null, Boolean, Unsigned, Text, Other };
  struct Value {
    Kind kind;
    bool boolean = false;
    std::uint64_t number = 0;
    std::string_view text = {};
  };

  struct Frame {
    Record record = Record::Manifest;
    bool array = false;        // the record as its values in field order
    bool files = false;        // the list of files rather than a record
    std::size_t position = 0;  // of the next value in an array
    unsigned seen = 0;         // known keys met, one bit each
    Slot next = Slot::Skipped;
    std::vector<std::string> unknown;
  };

  bool whole(std::int64_t value) {
    if (value == 0) return scalar(Value{Kind::Unsigned});
    return scalar(Value{Kind::Other});
  }

  // The slot of the next value, moving an array record on to its next field.
  Slot next_slot() {
    if (frames_.empty()) return Slot::Root;
    Frame& frame = frames_.back();
    if (frame.files) return Slot::FilesElement;
    if (!frame.array) return frame.next;
    const std::size_t field = frame.position++;
    if (field >= keys_of(frame.record).size()) return Slot::Refused;  // more values than fields
    return field_slot(frame.record, field);
  }

  static bool text(const Value& value, std::string& out) {
    if (value.kind != Kind::Text) return false;
    out.assign(value.text);
    return true;
  }
  static bool optional_text(const Value& value, std::optional<std::string>& out) {
    if (value.kind == Kind::Null) {
      out.reset();
      return true;
    }
    if (value.kind != Kind::Text) return false;
    out.emplace(value.text);
    return true;
  }
  static bool boolean(const Value& value, bool& out) {
    out = value.boolean;
    return value.kind == Kind::Boolean;
  }
  static bool size(const Value& value, std::uint64_t& out) {
    out = value.number;
    return value.kind == Kind::Unsigned;
  }

  bool scalar(const Value& value) {
    if (skipping_ > 0) return true;
    ManifestFile* file = manifest_.files.empty() ? nullptr : &manifest_.files.back();
    switch (next_slot()) {
      case Slot::Skipped:
        return true;
      case Slot::Version:
        return optional_text(value, manifest_.version);
      case Slot::Platform:
        return optional_text(value, manifest_.platform);
      case Slot::Channel:
        return optional_text(value, manifest_.channel);
      case Slot::BaseUrl:
        return optional_text(value, manifest_.baseUrl);
      case Slot::Bootstrap:
        if (value.kind != Kind::Null) return false;
        manifest_.bootstrap.reset();
        return true;
      case Slot::ManagedExternalDependencies:
        return boolean(value, manifest_.managedExternalDependencies);
      case Slot::BootstrapUrl:
        return text(value, bootstrap_.url);
      case Slot::BootstrapSha256:
        return text(value, bootstrap_.sha256);
      case Slot::BootstrapSize:
        return size(value, bootstrap_.size);
      case Slot::FilePath:
        return text(value, file->path);
      case Slot::FileUrl:
        return text(value, file->url);
      case Slot::FileSha256:
        return text(value, file->sha256);
      case Slot::FileSize:
        return size(value, file->size);
      case Slot::FileExtractTo:
        return optional_text(value, file->extractTo);
      case Slot::FileExecutable:
        return boolean(value, file->executable);
      default:  // a record or a list where the value is a scalar
        return false;
    }
  }

  bool open(bool array) {
    if (skipping_ > 0) {
      ++skipping_;
      return true;
    }
    switch (next_slot()) {
      case Slot::Skipped:
        skipping_ = 1;
        return true;
      case Slot::Root:
        return push(Record::Manifest, array);
      case Slot::Bootstrap:
        bootstrap_ = {};
        return push(Record::Bootstrap, array);
      case Slot::Files:
        if (!array) return false;
        frames_.emplace_back().files = true;
        return true;
      case Slot::FilesElement:
        manifest_.files.emplace_back();
        return push(Record::File, array);
      default:
        return false;
    }
  }

  bool push(Record record, bool array) {
    Frame& frame = frames_.emplace_back();
    frame.record = record;
    frame.array = array;
    return true;
  }

  bool close() {
    if (skipping_ > 0) {
      --skipping_;
      return true;
    }
    if (!frames_.back().files && frames_.back().record == Record::Bootstrap)
      manifest_.bootstrap = std::move(bootstrap_);
    frames_.pop_back();
    return true;
  }

  Manifest manifest_;
  Bootstrap bootstrap_;  // the package while its record is open
  std::vector<Frame> frames_;
  std::size_t skipping_ = 0;  // levels open inside a skipped value
};

}  // namespace

std::optional<Manifest> read_manifest_events(std::string_view json) {
  std::string text(json);
  ManifestEvents events(text.size());
  if (!core::read_json_events(text, events)) return std::nullopt;
  return events.take();
}

}  // namespace tesk::game
