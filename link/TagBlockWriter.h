// Makes the tag block written before each outgoing NMEA 0183 sentence: the source name, the time
// and a line count, as the settings ask. Owns the line counter (1 to 999, then 1 again). One
// thread at a time (the serialiser's lock).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Pelorvane {

class ITagBlockErrorObserver;

struct TagBlockWriterSettings {
  bool enabled = false;
  int kind = 0;  // 1 IEC 61162-450, anything else plain NMEA 0183
  std::string source;
  bool writeTime = false;
  bool writeLineCount = false;
};

class TagBlockWriter {
 public:
  // Milliseconds since the epoch, or nothing while the time is unknown.
  using Clock = std::function<std::optional<uint64_t>()>;

  // The observer (not owned, may be null) hears why a block could not be made.
  TagBlockWriter(TagBlockWriterSettings settings, Clock clock,
                 ITagBlockErrorObserver* observer = nullptr);

  bool enabled() const { return settings_.enabled; }
  // The block for the next sentence, or "" when the fields do not make a valid block.
  std::string nextBlock();

 private:
  TagBlockWriterSettings settings_;
  Clock clock_;
  ITagBlockErrorObserver* observer_;
  uint32_t lineCounter_ = 1;
};

}  // namespace Pelorvane
