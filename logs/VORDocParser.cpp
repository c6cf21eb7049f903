/*
 * Turns the bytes of a loaded VOR file into document elements in one forward pass over a buffer
 * that is rewritten as it goes. The segmenter unescapes in place and hands parse one segment at a
 * time; tags move the clock, set the direction or become elements, while data is cut into frames,
 * sentences, CAN lines and raw runs. Elements take the clock's time when they are added, so a tag
 * or stamp must be applied before the element it dates. A frame cut by a tag waits in
 * pendingBytes_, and the time and direction tags met meanwhile wait in deferredTags_.
 */
#include "logs/VORDocParser.h"

#include <algorithm>
#include <cstring>

#include "foundation/DesktopErr.h"
#include "foundation/ILogger.h"
#include "foundation/ZVRErrorCode.h"
#include "logs/CanLogLine.h"
#include "logs/LogRecognition.h"
#include "logs/VORDocContents.h"
#include "logs/VorFile.h"
#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane {

namespace {

constexpr size_t kRawChunk = 1024;
// The largest length that the 16-bit length field of an element can hold.
constexpr size_t kMaxBorrowed = 65535;
constexpr size_t kLoggedSegments = 250;
constexpr size_t kProgressEvery = 2048;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
// The longest envelope a frame can take: every byte of a 1,785-byte message and its checksum
// doubled, plus DLE STX and DLE ETX.
constexpr size_t kMaxEnvelope = 4 + 2 * 1786;
// Shortest text CAN line and the most non-blank characters one can hold.
constexpr size_t kMinCanLine = 17;
constexpr size_t kMaxCanLineChars = 40;

// A tab or a byte above 0x7E is refused too, so either one ends the attempt to read a CAN line.
bool isPrintableLineChar(uint8_t c) { return c >= 0x20 && c <= 0x7E; }

}  // namespace

// ---- segmentation

bool VorSegmenter::emit(Segment& segment, bool isTag) {
  // The segment is whatever was written since the last emit, so its bounds are offsets in the
  // unescaped data and not file positions.
  const size_t length = write_ - segmentStart_;
  segment.start = static_cast<uint32_t>(segmentStart_);
  segment.length = static_cast<uint32_t>(length) & 0x7FFFFFFF;
  segment.isTag = isTag ? 1 : 0;
  segmentStart_ = write_;
  // An empty segment is neither counted nor handed out. This return must stay ahead of the switch,
  // which reads the segment's first byte.
  if (length == 0) return false;
  if (isTag) {
    ++counts_.tags;
    switch (buffer_[segment.start]) {
      case kVorTagVersion:
        ++counts_.versionTags;
        break;
      case kVorTagTimeUtc:
        ++counts_.timeTags;
        break;
      case kVorTagRuvFrame:
        ++counts_.ruvFrameTags;
        break;
      default:
        break;
    }
  } else {
    ++counts_.dataSegments;
  }
  return true;
}

// An escape takes two input bytes and writes at most one, so write_ never passes read_ and unread
// input stays intact. The position is kept in the fields, so each call goes on where the last one
// returned.
bool VorSegmenter::next(Segment& segment) {
  while (read_ < size_) {
    // Copy plain bytes up to the next escape in one go.
    const uint8_t* esc =
        static_cast<const uint8_t*>(std::memchr(buffer_ + read_, kVorEsc, size_ - read_));
    const size_t plainEnd = esc ? static_cast<size_t>(esc - buffer_) : size_;
    if (plainEnd > read_) {
      // Source and target can overlap, since one dropped escape puts them just two bytes apart;
      // memmove allows that. Until the first escape both offsets are equal and nothing is copied.
      if (write_ != read_) std::memmove(buffer_ + write_, buffer_ + read_, plainEnd - read_);
      write_ += plainEnd - read_;
      read_ = plainEnd;
    }
    if (read_ >= size_) break;
    if (read_ + 1 >= size_) {  // a lone ESC at the end is dropped
      read_ = size_;
      break;
    }
    const uint8_t code = buffer_[read_ + 1];
    read_ += 2;
    if (code == kVorEsc) {
      buffer_[write_++] = kVorEsc;
      ++counts_.doubleEscapes;
    } else if (code == kVorTagOpen) {
      // Whatever was collected, an abandoned tag included, is data.
      const bool produced = emit(segment, false);
      // Set before the return, because the next call must already know that it is collecting the
      // bytes of a tag.
      inTag_ = true;
      if (produced) return true;
    } else if (code == kVorTagClose) {
      // A close without an open tag is dropped and not counted, and the bytes on both sides of it
      // run on as one segment.
      if (inTag_) {
        inTag_ = false;
        if (emit(segment, true)) return true;
      }
    } else {
      ++counts_.unknownEscapes;
    }
  }
  // The input has run out, and a tag left open is handed out as data. emit moves segmentStart_ up
  // to write_, so a further call finds length 0 and returns false.
  inTag_ = false;
  return emit(segment, false);
}

// ---- parser

VORDocParser::VORDocParser(VORDoc& document, VORDoc::Contents& contents)
    : doc_(document), contents_(contents), buffer_(contents.buffer), size_(contents.size) {}

void VORDocParser::parse(const VORDoc::Progress& progress) {
  auto logger = doc_.getLogger();
  logger->logf(13, "Parsing VOR document '%s'", doc_.getFileName().c_str());
  VorSegmenter segmenter(buffer_, size_);
  Segment segment;
  size_t count = 0;
  for (; segmenter.next(segment); ++count) {
    if (count < kLoggedSegments) {
      if (count == 0) logger->logf(1, "Document elements:");
      logger->logf(segment.isTag ? 0 : 19, "  %s, Start: %u, End:%u, Length: %u",
                   segment.isTag ? vorTagName(buffer_[segment.start]) : "Non-VOR Segment",
                   segment.start, segment.start + segment.length,
                   static_cast<unsigned>(segment.length));
    }
    // The callback runs at segments 0, 2048, 4096 and so on, so a cancel can come before anything
    // is stored. The position is an unescaped offset set against the escaped size, so it may end
    // short of the total.
    if (count % kProgressEvery == 0 && progress && !progress(segment.start, size_)) {
      throw DesktopErr(ZVR_USER_CANCELLED, "User cancelled load", "VORDocParser::parse");
    }
    if (segment.isTag) {
      const uint8_t type = buffer_[segment.start];
      // These two tags may fall inside a frame. They are put aside so that the frame keeps the
      // time and direction in force where it began. Keeping only the offsets is enough, as the
      // segmenter leaves handed-out bytes alone.
      if (pending_ && (type == kVorTagTimeUtc || type == kVorTagDirectionMarker)) {
        deferredTags_.push_back(segment);
        continue;
      }
      // Another tag ends the wait, and the held bytes are added before it to keep file order.
      if (pending_) endPendingByFallback();
      handleTag(segment);
    } else if (pending_) {
      joinPending(segment);
    } else {
      scanRawSegment(segment.start, segment.start + segment.length, true);
    }
  }
  // The input may end while a frame is waiting; without this its bytes and the deferred tags would
  // be lost.
  if (pending_) endPendingByFallback();
  // Unescaping can only shorten the data, and the offsets of borrowed elements all lie below this
  // new size.
  contents_.size = segmenter.written();
  if (count == 0) logger->logf(1, "No VOR elements found in document");
  logStatistics(segmenter, count);
}

// Two lines carry the label "VOR elements": the first counts tags found by the segmenter, the
// second counts the entries in contents_.elements. "Total elements" counts segments, tags and data
// together.
void VORDocParser::logStatistics(const VorSegmenter& segmenter, size_t segments) {
  auto logger = doc_.getLogger();
  const auto& c = segmenter.counts();
  logger->logf(0, "Starting size = %zu bytes", static_cast<size_t>(contents_.fileSize));
  logger->logf(0, "Final size = %zu bytes", segmenter.written());
  logger->logf(0, "VOR double escapes = %zu ", c.doubleEscapes);
  logger->logf(0, "VOR unknown escape codes = %zu ", c.unknownEscapes);
  logger->logf(0, "VOR version tags = %zu ", c.versionTags);
  logger->logf(0, "VOR time tags = %zu ", c.timeTags);
  logger->logf(0, "VOR ruv frame tags = %zu ", c.ruvFrameTags);
  logger->logf(0, "VOR elements = %zu ", c.tags);
  logger->logf(0, "Non-VOR elements = %zu ", c.dataSegments);
  logger->logf(0, "Total elements = %zu ", segments);
  if (stats_.rejoins != 0 || stats_.fallbacks != 0) {
    logger->logf(0, "RUV mid-frame rejoins = %zu (fallbacks = %zu)", stats_.rejoins,
                 stats_.fallbacks);
  }
  logger->logf(0, "Fast packets = %zu", static_cast<size_t>(stats_.fastPackets));
  logger->logf(0, "Fast packet storage = %zu", static_cast<size_t>(stats_.fastPacketStorage));
  logger->logf(0, "VOR elements = %zu ", contents_.elements.size());
  if (stats_.timestampConflicts != 0) {
    logger->logf(1,
                 "VOR file \"%s\" read, there were %llu timestamp conflicts found. Possible "
                 "reason - two time sources on system",
                 doc_.getFileName().c_str(),
                 static_cast<unsigned long long>(stats_.timestampConflicts));
  }
}

// ---- tags

void VORDocParser::handleTag(const Segment& segment) {
  const uint8_t* tag = buffer_ + segment.start;
  const size_t length = segment.length;
  const uint8_t type = tag[0];
  switch (type) {
    case kVorTagVersion:
    case kVorTagDescription:
      addElement({kVariantInfoTag, kVariantInfoTag, kVariantGood}, tag, length, true, 0,
                 direction_);
      break;
    case kVorTagTimeUtc:
      handleTimeTag(segment);
      break;
    case kVorTagDirectionMarker:
      handleDirectionTag(segment);
      break;
    case kVorTagRuvFrame:
      // A tag made of its type byte alone holds no frame, and addRuvFrame reads bytes[0] without a
      // test.
      if (length > 1) {
        // The tag's payload is used as it is, with no checksum to test, so it is passed as good
        // and only its length is validated.
        addRuvFrame(tag + 1, length - 1, true, true, TimeSource::kFrame, 0);
      }
      break;
    default:
      // Types without a meaning of their own carry traffic bytes.
      scanRawSegment(segment.start + 1, segment.start + length, false);
      break;
  }
}

// The tag is a type byte and eight bytes of FILETIME, low byte first, hence the minimum of 9; a
// shorter one leaves no trace. The clock moves before addElement, so the tag's own element carries
// the new time.
void VORDocParser::handleTimeTag(const Segment& segment) {
  if (segment.length < 9) return;
  const uint8_t* tag = buffer_ + segment.start;
  uint64_t fileTime = 0;
  for (int i = 7; i >= 0; --i) fileTime = fileTime << 8 | tag[1 + i];
  if (!clock_.updateFileTime(fileTime)) ++stats_.timestampConflicts;
  // The limit covers only the document's list of timestamps. Later tags still move the clock and
  // get an element.
  if (timeTagsAdded_ < VORDoc::kMaxTimeTags) {
    doc_.addTimestamp(fileTime);
    ++timeTagsAdded_;
  }
  addElement({kVariantInfoTag, kVariantInfoTag, kVariantGood}, tag, segment.length, true, 0,
             direction_);
}

// A marker makes no element. It sets the direction of what follows until the next marker: 0 is
// received, 1 is sent, and another value such as 7 goes back to none.
void VORDocParser::handleDirectionTag(const Segment& segment) {
  if (segment.length < 2) return;
  const uint8_t marker = buffer_[segment.start + 1];
  direction_ = marker == 0 ? kDirectionReceived : marker == 1 ? kDirectionSent : kDirectionNone;
}

// Must run after the waiting frame, or its raw bytes, has been added; otherwise those elements
// would take the later time and direction.
void VORDocParser::handleDeferredTags() {
  for (const Segment& tag : deferredTags_) {
    if (buffer_[tag.start] == kVorTagTimeUtc) {
      handleTimeTag(tag);
    } else {
      handleDirectionTag(tag);
    }
  }
  deferredTags_.clear();
}

// ---- frames split by tags

void VORDocParser::joinPending(const Segment& segment) {
  // Only the head of the segment can finish the frame.
  const size_t take = std::min<size_t>(segment.length, kMaxEnvelope);
  // Needed twice below: to work out how much of this segment the frame used, and to undo the
  // insert when the join fails.
  const size_t pendingLength = pendingBytes_.size();
  pendingBytes_.insert(pendingBytes_.end(), buffer_ + segment.start,
                       buffer_ + segment.start + take);
  const DecodedBdtpFrame frame = decodeBdtpFrameAt(pendingBytes_.data(), pendingBytes_.size(), 0);
  // A 0xD0 frame is accepted with a bad checksum and then stored as damaged. For other ids the
  // checksum has to confirm that the two parts belong together.
  if (frame.decoded && isLogFrameId(frame.bytes[0]) &&
      (frame.checksumGood || frame.bytes[0] == 0xD0)) {
    pending_ = false;
    pendingBytes_.clear();
    addRuvFrame(frame.bytes.data(), frame.bytes.size(), false, frame.checksumGood,
                TimeSource::kFrame, 0);
    // The rest of the segment follows these tags in the file, so they are applied before it is
    // scanned.
    handleDeferredTags();
    ++stats_.rejoins;
    // next counts from the start of pendingBytes_. With 9 bytes held and next at 31, the frame
    // took 22 bytes of this segment and scanning goes on at the 23rd.
    const size_t used = frame.next - pendingLength;
    if (used < segment.length) {
      scanRawSegment(segment.start + used, segment.start + segment.length, false);
    }
    return;
  }
  // A long frame that the writer's tags cut more than once: keep collecting while only the end
  // of the bytes stopped it. One that met a frame marker lost bytes and can never complete: it
  // ends here, and the segment is scanned as any other, so the frames from that marker on are
  // found.
  if (frame.ranOut && take == segment.length && pendingBytes_.size() < kMaxEnvelope) return;
  // Takes this segment's bytes out again, as the scan below adds them; left in, they would be
  // stored twice.
  pendingBytes_.resize(pendingLength);
  endPendingByFallback();
  scanRawSegment(segment.start, segment.start + segment.length, true);
}

// Gives up on the waiting frame. Its bytes are forced to binary and stored as owned, because they
// sit in pendingBytes_ and not in buffer_, and they must be added before that vector is cleared.
void VORDocParser::endPendingByFallback() {
  pending_ = false;
  addRawBytes(pendingBytes_.data(), pendingBytes_.size(), true, false);
  pendingBytes_.clear();
  handleDeferredTags();
  ++stats_.fallbacks;
}

// ---- scanning data

void VORDocParser::scanRawSegment(size_t start, size_t end, bool holdBackPartial) {
  uint8_t frameBytes[kMaxEnvelope];
  // run marks the first byte that no element has claimed, and p is the byte under test. A match
  // flushes run to p as raw data, adds its own element and moves both past it. A failed match
  // moves p by one, so a start within the same bytes is still found.
  size_t run = start;
  size_t p = start;
  while (p < end) {
    const uint8_t c = buffer_[p];
    if (c == kDle && p + 1 < end && buffer_[p + 1] == kStx) {
      size_t length, next;
      bool checksumGood;
      if (decodeBdtpFrameInto(buffer_, end, p, frameBytes, length, next, checksumGood)) {
        addRaw(run, p, false);
        // The frame without its envelope is shorter than the envelope: keep it in place.
        std::memcpy(buffer_ + p, frameBytes, length);
        addRuvFrame(buffer_ + p, length, true, checksumGood, TimeSource::kFrame, 0);
        p = run = next;
        continue;
      }
    } else if (c == '$' || c == '!') {
      const SentenceRecognition s = recogniseNmea0183Sentence(buffer_ + p, end - p);
      if (s.accepted()) {
        addRaw(run, p, false);
        addSentence(p, s.length, (s.flags & kSentenceBadChecksum) != 0);
        p = run = p + s.length;
        continue;
      }
    } else if ((c >= '0' && c <= '9') || ((c == 'R' || c == 'T') && p + 2 < end &&
                                          buffer_[p + 1] == 'x' && buffer_[p + 2] == ' ')) {
      const bool rxTx = c == 'R' || c == 'T';
      size_t e = p;
      size_t chars = 0;
      // Looks for the line end. An unprintable byte stops the search, and so does the 40th
      // non-blank character of a line starting with a digit; neither is a line end, so the line is
      // refused. "12:34:56.789 R 09F80123 01 02 03 04 05 06 07 08" has 37. The limit spares long
      // digit runs a full read from every digit.
      while (e < end && buffer_[e] != kCr && buffer_[e] != kLf) {
        if (!isPrintableLineChar(buffer_[e])) break;
        if (buffer_[e] != ' ' && ++chars >= kMaxCanLineChars && !rxTx) break;
        ++e;
      }
      const bool lineEnds = e == end || buffer_[e] == kCr || buffer_[e] == kLf;
      uint32_t lineTime = 0;
      if (lineEnds && e - p >= (rxTx ? 3 : kMinCanLine)) {
        const char* text = reinterpret_cast<const char*>(buffer_ + p);
        const int result =
            rxTx ? parseRxTxLogLine(text, e - p, frameBytes, kRuvCanFrameMax, &lineTime)
                 : parseRawLogLine(text, e - p, frameBytes, kRuvCanFrameMax, &lineTime);
        if (result == ZVR_OK) {
          addRaw(run, p, false);
          size_t next = e;
          // One CR and one LF at most go with the line, so that they do not turn up as raw
          // elements between CAN lines.
          if (next < end && buffer_[next] == kCr) ++next;
          if (next < end && buffer_[next] == kLf) ++next;
          // Byte 1 is the number of bytes after the first two. Eight data bytes with a 2-byte
          // stamp and a 4-byte id give 14, so 16 bytes are written over the text and the element
          // can borrow them.
          const size_t frameLength = 2 + frameBytes[1];
          std::memcpy(buffer_ + p, frameBytes, frameLength);
          addRuvFrame(buffer_ + p, frameLength, true, true, TimeSource::kLine, lineTime);
          p = run = next;
          continue;
        }
      }
    }
    ++p;
  }
  if (run == end) return;
  // In buffer_ the tag lies between the two parts of a cut frame, so the first part is copied out
  // to where the second can be appended to it.
  if (holdBackPartial && isPartialBdtpFrame(buffer_ + run, end - run)) {
    pending_ = true;
    pendingBytes_.assign(buffer_ + run, buffer_ + end);
    return;
  }
  addRaw(run, end, false);
}

// ---- adding elements

void VORDocParser::addRaw(size_t start, size_t end, bool forced) {
  if (end > start) addRawBytes(buffer_ + start, end - start, forced, true);
}

// Each chunk is classified by itself, so one run can give both text and binary elements: 2500
// bytes make chunks of 1024, 1024 and 452. With forced set the text test is skipped and the chunks
// are binary.
void VORDocParser::addRawBytes(const uint8_t* bytes, size_t length, bool forced, bool borrowed) {
  for (size_t at = 0; at < length; at += kRawChunk) {
    const size_t n = std::min(kRawChunk, length - at);
    const uint8_t variant =
        (!forced && classifyText(bytes + at, n) == 0) ? kVariantRawText : kVariantRawBinary;
    addElement({variant, variant, kVariantGood}, bytes + at, n, borrowed, 0, direction_);
  }
}

void VORDocParser::addSentence(size_t start, size_t length, bool badChecksum) {
  const uint8_t* text = buffer_ + start;
  const MsgVariant variant =
      badChecksum ? MsgVariant{kVariantSentence, kVariantSentence, kVariantBadChecksum}
                  : classifyMessage(text, length, false);
  addElement(variant, text, length, true, 0, direction_);
}

// Needs at least one byte. borrowed may be true only for bytes inside buffer_, since addElement
// turns the pointer into an offset from it.
void VORDocParser::addRuvFrame(const uint8_t* bytes, size_t length, bool borrowed,
                               bool checksumGood, TimeSource source, uint32_t lineTime) {
  MsgVariant variant{kVariantRuvBadChecksum, kVariantRuvBadChecksum, kVariantGood};
  if (checksumGood) {
    const int valid = validateRuvFrameLength(bytes, length);
    variant = (valid != ZVR_OK && valid != ZVR_BEM_REPLY_ERROR)
                  ? MsgVariant{kVariantRuvBadLength, kVariantRuvBadLength, kVariantGood}
                  : classifyMessage(bytes, length, true);
  }
  const bool canFrame = variant.secondary == kVariantCanFrame;
  if (canFrame) {
    // A text line brings a 32-bit time of its own, while other CAN frames have just the 16-bit
    // stamp in bytes 2 and 3, low byte first.
    if (source == TimeSource::kLine) {
      clock_.update32(lineTime);
    } else if (length >= 4) {
      clock_.update16(static_cast<uint16_t>(bytes[2] | bytes[3] << 8));
    }
  }
  // A damaged frame got its variant above without being classified, so it is not dropped here. A
  // hidden one leaves no element and no filter entry.
  if (variant.secondary == kVariantHidden) return;

  const uint8_t id = bytes[0];
  const uint32_t pgn = ruvFramePgn(bytes, length);
  const uint8_t sourceAddress = ruvFrameSource(bytes, length);
  noteShown(pgn, sourceAddress);
  // Both stamps are 32 bits, low byte first: E8 03 00 00 is 1000. The length tests keep the reads
  // inside the frame, and the cast keeps the top byte out of the sign bit of an int.
  if (id == 0x93 && length >= 12) {
    clock_.update32(bytes[8] | bytes[9] << 8 | bytes[10] << 16 |
                    static_cast<uint32_t>(bytes[11]) << 24);
  } else if (id == 0xD0 && length >= 13) {
    clock_.update32(bytes[9] | bytes[10] << 8 | bytes[11] << 16 |
                    static_cast<uint32_t>(bytes[12]) << 24);
  }

  std::vector<uint8_t> assembled;
  uint8_t fastPacket = 0;
  if (id == 0x95 && !isEntrySingleFrame(findPgnEntry(pgn))) {
    // Log time, not the reading process's clock, decides when a message has waited too long.
    assembler_.feed(ruvFrameToCanFrame(bytes, length, clock_.now()));
    fastPacket = kFastPacketPart;
    assembled = assembler_.takeCompleted();
  }
  uint8_t direction = kDirectionNone;
  // The top bit of byte 7 lies above the 29-bit CAN id and marks a sent frame: 0x09 there is
  // received, 0x89 is sent. A direction marker in force overrides it.
  if (canFrame) direction = (length > 7 && (bytes[7] & 0x80)) ? kDirectionSent : kDirectionReceived;
  if (direction_ != kDirectionNone) direction = direction_;

  // The last part goes in before the message it completes. That message lives in a local vector,
  // so it cannot be borrowed.
  addElement(variant, bytes, length, borrowed, fastPacket, direction);
  if (!assembled.empty()) {
    addElement(classifyMessage(assembled.data(), assembled.size(), true), assembled.data(),
               assembled.size(), false, kFastPacketAssembled, direction);
    ++stats_.fastPackets;
    stats_.fastPacketStorage += assembled.size();
  }
}

// Over-long input is treated in two ways: borrowed bytes are cut to 65535 in the element, while
// owned bytes throw.
void VORDocParser::addElement(const MsgVariant& variant, const uint8_t* bytes, size_t length,
                              bool borrowed, uint8_t fastPacketFlags, uint8_t direction) {
  VORElement e;
  e.time = clock_.now();
  e.variant = variant;
  if (borrowed) {
    e.offset = static_cast<uint32_t>(bytes - buffer_);
    e.length = static_cast<uint16_t>(std::min(length, kMaxBorrowed));
  } else {
    if (length > kMaxBorrowed) {
      throw DesktopErr(ZVR_BUFFER_TOO_LARGE, "Buffer size too large", "VORElement::VORElement");
    }
    e.length = static_cast<uint16_t>(length);
    if (variant.secondary == kVariantHidden) {
      doc_.addElement(contents_, e);  // counted, never stored: no need to keep the bytes
      return;
    }
    e.offset = contents_.owned.store(bytes, length);
    e.flags |= VORElement::kOwned;
  }
  e.setFastPacketFlags(fastPacketFlags);
  e.setDirection(direction);
  doc_.addElement(contents_, e);
}

// Passes a PGN or source on when it is first seen; 0 and 255 mean nothing new. A PGN of 262144 or
// more does not fit the bitset, so it cannot be remembered and is passed on each time.
void VORDocParser::noteShown(uint32_t pgn, uint8_t source) {
  const bool newPgn = pgn != 0 && (pgn >= shownPgns_.size() || !shownPgns_.test(pgn));
  const bool newSource = source != 255 && !shownSources_.test(source);
  if (!newPgn && !newSource) return;
  if (newPgn && pgn < shownPgns_.size()) shownPgns_.set(pgn);
  if (newSource) shownSources_.set(source);
  doc_.noteShown(newPgn ? pgn : 0, newSource ? source : 255);
}

}  // namespace Pelorvane
