// Turns the bytes of a VOR file into document elements. The file is unescaped in place and cut
// into tag and data segments; data segments are scanned for BDTP frames, NMEA 0183 sentences
// and text CAN log lines, with everything else kept as raw chunks. A frame that a tag cut in two
// is joined again; when that fails its bytes stay raw. Damaged input never stops the parse.
//
// One parser serves one parse of one document, on the loading thread. parse throws DesktopErr
// -485 when the progress callback cancels; the elements added so far stay.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "logs/FastPacketAssembler.h"
#include "logs/VORDoc.h"
#include "logs/VorClock.h"

namespace Pelorvane {

// Undoes the escaping of a VOR buffer in place and hands out its segments in file order.
class VorSegmenter {
 public:
  struct Segment {
    uint32_t start;  // in the unescaped buffer
    uint32_t length : 31;
    uint32_t isTag : 1;  // a tag: its first byte is the tag type
  };
  struct Counts {
    size_t doubleEscapes = 0;
    size_t unknownEscapes = 0;
    size_t versionTags = 0;
    size_t timeTags = 0;
    size_t ruvFrameTags = 0;
    size_t tags = 0;
    size_t dataSegments = 0;
  };

  VorSegmenter(uint8_t* buffer, size_t size) : buffer_(buffer), size_(size) {}
  // The next segment; false at the end. Bytes of segments already handed out are not touched.
  bool next(Segment& segment);
  // Bytes written so far (the unescaped size once next has returned false).
  size_t written() const { return write_; }
  const Counts& counts() const { return counts_; }

 private:
  bool emit(Segment& segment, bool isTag);

  uint8_t* buffer_;
  size_t size_;
  size_t read_ = 0;
  size_t write_ = 0;
  size_t segmentStart_ = 0;
  bool inTag_ = false;
  Counts counts_;
};

class VORDocParser {
 public:
  struct Stats {
    size_t rejoins = 0;
    size_t fallbacks = 0;
    uint64_t timestampConflicts = 0;
    uint64_t fastPackets = 0;
    uint64_t fastPacketStorage = 0;
  };

  VORDocParser(VORDoc& document, VORDoc::Contents& contents);
  void parse(const VORDoc::Progress& progress);
  const Stats& stats() const { return stats_; }

 private:
  using Segment = VorSegmenter::Segment;
  enum class TimeSource { kFrame, kLine };

  void handleTag(const Segment& segment);
  void handleTimeTag(const Segment& segment);
  void handleDirectionTag(const Segment& segment);
  void scanRawSegment(size_t start, size_t end, bool holdBackPartial);
  void joinPending(const Segment& segment);
  void endPendingByFallback();
  void handleDeferredTags();

  void addRaw(size_t start, size_t end, bool forced);
  void addRawBytes(const uint8_t* bytes, size_t length, bool forced, bool borrowed);
  void addSentence(size_t start, size_t length, bool badChecksum);
  void addRuvFrame(const uint8_t* bytes, size_t length, bool borrowed, bool checksumGood,
                   TimeSource source, uint32_t lineTime);
  void addElement(const MsgVariant& variant, const uint8_t* bytes, size_t length, bool borrowed,
                  uint8_t fastPacketFlags, uint8_t direction);
  void noteShown(uint32_t pgn, uint8_t source);
  void logStatistics(const VorSegmenter& segmenter, size_t segments);

  VORDoc& doc_;
  VORDoc::Contents& contents_;
  uint8_t* buffer_;
  size_t size_;
  VorClock clock_;
  uint8_t direction_ = kDirectionNone;
  FastPacketAssembler assembler_{100000, 255};
  Stats stats_;
  size_t timeTagsAdded_ = 0;

  // A frame start at the end of a data segment, waiting for the next data segment.
  bool pending_ = false;
  std::vector<uint8_t> pendingBytes_;
  std::vector<Segment> deferredTags_;

  std::bitset<1u << 18> shownPgns_;  // PGNs already added to the filters
  std::bitset<256> shownSources_;
};

}  // namespace Pelorvane
