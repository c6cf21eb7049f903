/*
 * Splits a character stream into NMEA 0183 sentences and optional tag blocks, keeping its state
 * across calls. step() drives the machine from address through body and checksum to the line end,
 * while deserialise() skips characters between sentences and takeRun() copies plain body text in
 * bulk. buffer_ holds an identifier byte, a length byte and the text, and deliver() fills in the
 * length and makes the message. A tag block is parsed first and its record waits in tagRecord_ for
 * the sentence that follows directly; anything between them discards it.
 */
#include "link/StreamDeserialiser_N183.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/Tick.h"
#include "link/StreamSerialiser_N183.h"
#include "nmea/nmea0183/N183Hex.h"

namespace Pelorvane {

namespace {

constexpr uint64_t kFirstCapacity = 128;
// The 2 covers the identifier and length bytes that precede the text in buffer_.
constexpr uint64_t kFullCapacity = 2 + StreamDeserialiser_N183::kMaxTextChars;

bool isLineEnd(uint8_t ch) { return ch == '\r' || ch == '\n'; }
bool isStart(uint8_t ch) { return ch == '$' || ch == '!'; }
bool isAlnum(uint8_t ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}
// A body character that needs nothing but XOR and append.
bool isPlainBody(uint8_t ch) {
  // The characters excluded here may end, restart or spoil the sentence, so they are left to
  // step().
  return ch >= 0x20 && ch <= 0x7D && ch != '!' && ch != '$' && ch != '*' && ch != '\\';
}

}  // namespace

StreamDeserialiser_N183::StreamDeserialiser_N183(IN183MessageFactory* factory,
                                                 const N183ReaderOptions& options,
                                                 ITagBlockErrorObserver* errorObserver)
    : factory_(factory), options_(options), errorObserver_(errorObserver) {}

void StreamDeserialiser_N183::publish() {
  // Characters count as pending only once the address has been accepted; until then 0 is
  // published.
  publishedPending_.store(bodyOpen_ ? sentenceChars_ : 0, std::memory_order_release);
  publishedDelivered_.store(deliveredChars_, std::memory_order_release);
}

void StreamDeserialiser_N183::deserialise(const uint8_t* bytes, size_t count, IEndpoint* context,
                                          IStreamDeserialiserCallback* callback) {
  // Publishes the counters however the call ends, also when a callback throws.
  struct Publish {
    StreamDeserialiser_N183* self;
    ~Publish() { self->publish(); }
  } publishOnExit{this};
  if (bytes == nullptr) return;
  // Tag errors can arise deep in the parsing, where no context is passed, so it is kept for the
  // length of the call.
  tagContext_ = context;
  const uint8_t* p = bytes;
  const uint8_t* const end = bytes + count;
  while (p < end) {
    // Straight after a sentence the skip is held back, because the line ends that follow must
    // reach idleChar() to be counted.
    if (state_ == kIdle && !afterSentence_ && !isStart(*p) &&
        !(options_.tagBlockMode != 0 && *p == '\\')) {
      // Between sentences only a start character (or a tag block) matters.
      tagRecordValid_ = false;
      p = std::find_if(p, end, [this](uint8_t ch) {
        return isStart(ch) || (options_.tagBlockMode != 0 && ch == '\\');
      });
      continue;
    }
    if (state_ == kBody) {
      const size_t taken = takeRun(p, end);
      if (taken >= 2) {
        p += taken;
        continue;
      }
    }
    step(*p++, context, callback);
  }
}

size_t StreamDeserialiser_N183::takeRun(const uint8_t* p, const uint8_t* end) {
  // openBody() has already stored the two leading bytes, so the subtraction cannot wrap while in
  // kBody.
  const uint64_t textLength = buffer_.size() - 2;
  const size_t room = static_cast<size_t>(kMaxTextChars - textLength);
  const uint8_t* runEnd =
      std::find_if_not(p, p + std::min(room, static_cast<size_t>(end - p)), isPlainBody);
  const size_t n = static_cast<size_t>(runEnd - p);
  // Returning 0 sends the next character through step(), so the loop still advances.
  if (n < 2) return 0;
  if (!makeRoom(n)) return 0;  // the next character drops the sentence
  uint8_t sum = xorSum_;
  for (size_t i = 0; i < n; ++i) sum ^= p[i];
  xorSum_ = sum;
  buffer_.append(p, n);
  // step() counts the characters it handles itself; the bulk path has to add its own.
  sentenceChars_ += static_cast<uint32_t>(n);
  return n;
}

bool StreamDeserialiser_N183::makeRoom(uint64_t n) {
  const uint64_t needed = buffer_.size() + n;
  if (needed <= buffer_.capacity()) return true;
  // Doubles from the current size, at least 128, so 200 bytes needed give 256. The result is
  // capped at kFullCapacity.
  uint64_t capacity = std::max<uint64_t>(buffer_.capacity(), kFirstCapacity);
  while (capacity < needed) capacity *= 2;
  // The cap can leave the capacity below what was asked for, hence the second test after a
  // successful reserve.
  return buffer_.reserve(std::min(capacity, kFullCapacity)) == ZVR_OK &&
         needed <= buffer_.capacity();
}

void StreamDeserialiser_N183::step(uint8_t ch, IEndpoint* context,
                                   IStreamDeserialiserCallback* callback) {
  // A start character wins in every state. dropSentence() also discards the tag record, so the new
  // sentence does not inherit the interrupted one's; from kIdle the record is kept.
  if (isStart(ch)) {
    if (state_ == kTag) {
      tagError(kTagFraming);
    } else if (state_ != kIdle) {
      dropSentence();
    }
    startSentence(ch);
    return;
  }
  if (state_ == kIdle) {
    idleChar(ch);
    return;
  }
  if (state_ == kTag) {
    tagChar(ch);
    return;
  }
  // Without tag block support a backslash stays an ordinary character here, and the address and
  // body states refuse it themselves.
  if (ch == '\\' && options_.tagBlockMode != 0) {
    dropSentence();
    openTag();
    return;
  }
  ++sentenceChars_;
  switch (state_) {
    case kAddress:
      addressChar(ch);
      break;
    case kBody:
      bodyChar(ch, context, callback);
      break;
    case kChecksumHigh: {
      const int digit = n183HexDigit(static_cast<char>(ch));
      if (digit < 0) {
        dropSentence();
        break;
      }
      checksumHigh_ = static_cast<uint8_t>(digit);
      state_ = kChecksumLow;
      break;
    }
    case kChecksumLow: {
      const int digit = n183HexDigit(static_cast<char>(ch));
      // The two digits are joined high first: 4 and B give 0x4B. The sum leaves out the start
      // character and the asterisk.
      if (digit < 0 || ((checksumHigh_ << 4) | digit) != xorSum_) {
        dropSentence();
      } else if (options_.crLfMode == 1) {
        state_ = kWaitCr;
      } else {
        deliver(context, callback);
        // The line end has not been read yet; this flag lets idleChar() count it as part of the
        // delivered data.
        afterSentence_ = true;
      }
      break;
    }
    case kWaitCr:
      if (ch == '\r') {
        state_ = kWaitLf;
      } else {
        dropSentence();
      }
      break;
    case kWaitLf:
      if (ch == '\n') {
        // CR and LF have passed the counter in step(), so in this mode the raw count includes
        // them.
        deliver(context, callback);
      } else {
        dropSentence();
      }
      break;
    default:
      break;
  }
}

void StreamDeserialiser_N183::idleChar(uint8_t ch) {
  if (isLineEnd(ch) && afterSentence_) {
    tagRecordValid_ = false;
    // These characters enter the delivered total but not the raw count already passed to the
    // callback.
    ++deliveredChars_;
    return;
  }
  afterSentence_ = false;
  if (ch == '\\' && options_.tagBlockMode != 0) {
    openTag();
    return;
  }
  tagRecordValid_ = false;
}

void StreamDeserialiser_N183::addressChar(uint8_t ch) {
  // The checksum covers the separating comma as well, so this comes before the test for it.
  xorSum_ ^= ch;
  if (ch == ',') {
    // The length includes the start character, so at least four more must follow it: $GPGGA has 6
    // and passes, $ABC has 4 and is dropped.
    if (addressLength_ > 4) {
      openBody();
    } else {
      dropSentence();
    }
    return;
  }
  // An underscore is accepted only in an address starting with $P, and only after the start
  // character and four others.
  const bool underscore = ch == '_' && proprietaryDollar_ && addressLength_ >= 5;
  if (!isAlnum(ch) && !underscore) {
    dropSentence();
    return;
  }
  // The comparison is greater-than because the start character is counted too: kMaxAddressChars
  // may follow it.
  if (addressLength_ > kMaxAddressChars) {
    dropSentence();
    return;
  }
  address_[addressLength_++] = static_cast<char>(ch);
  if (addressLength_ == 2 && address_[0] == '$' && ch == 'P') proprietaryDollar_ = true;
}

void StreamDeserialiser_N183::bodyChar(uint8_t ch, IEndpoint* context,
                                       IStreamDeserialiserCallback* callback) {
  // A line end in the body means the sentence has no checksum, which is accepted only when the
  // options do not require one.
  if (isLineEnd(ch)) {
    if (options_.checksumRequired != 0) {
      dropSentence();
    } else if (options_.crLfMode == 1) {
      if (ch == '\r') {
        // The CR is already taken, so only the LF is still awaited before delivery.
        state_ = kWaitLf;
      } else {
        dropSentence();
      }
    } else {
      deliver(context, callback);
      afterSentence_ = true;
    }
    return;
  }
  if (ch == '*') {
    state_ = kChecksumHigh;
    return;
  }
  // makeRoom() stands last, so the buffer grows only for a character that will be stored.
  if (ch < 0x20 || ch > 0x7D || ch == '\\' || buffer_.size() - 2 >= kMaxTextChars || !makeRoom(1)) {
    dropSentence();
    return;
  }
  xorSum_ ^= ch;
  buffer_.appendByte(ch);
}

void StreamDeserialiser_N183::startSentence(uint8_t ch) {
  address_[0] = static_cast<char>(ch);
  addressLength_ = 1;
  xorSum_ = 0;
  proprietaryDollar_ = false;
  afterSentence_ = false;
  state_ = kAddress;
  sentenceChars_ = 1;
  startTick_ = getTickMs();
}

void StreamDeserialiser_N183::openBody() {
  buffer_.clear();
  if (!makeRoom(kFirstCapacity)) {
    dropSentence();
    return;
  }
  buffer_.appendByte(kSentenceIdentifier);
  buffer_.appendByte(0);  // the text length, written on delivery
  // The address was collected apart from the buffer, so candidates that fail in the address never
  // touch it. The comma was already added to the checksum.
  buffer_.append(address_, addressLength_);
  buffer_.appendByte(',');
  buffer_.setTimestamp(startTick_);
  bodyOpen_ = true;
  state_ = kBody;
}

void StreamDeserialiser_N183::dropSentence() {
  state_ = kIdle;
  sentenceChars_ = 0;
  bodyOpen_ = false;
  buffer_.clear();
  // The record belonged to the start character right after its block; that sentence is gone.
  tagRecordValid_ = false;
}

void StreamDeserialiser_N183::openTag() {
  tagRecordValid_ = false;
  // The text keeps its opening backslash, since the parser receives the whole block with both
  // delimiters.
  tagText_.assign(1, '\\');
  state_ = kTag;
}

void StreamDeserialiser_N183::tagError(int code) {
  if (errorObserver_ != nullptr) errorObserver_->report(code, 0, tagContext_);
  tagText_.clear();
  state_ = kIdle;
}

void StreamDeserialiser_N183::tagChar(uint8_t ch) {
  if (ch == '\\') {
    tagText_ += '\\';
    closeTag();
  } else if (ch >= 0x20 && ch <= 0x7D) {
    // The limit is tested against text that includes the opening backslash; the closing one is
    // appended without this test.
    if (tagText_.size() >= TagBlock::kMaxBlockChars) {
      tagError(kTagTooLong);
    } else {
      tagText_ += static_cast<char>(ch);
    }
  } else if (isLineEnd(ch)) {
    tagError(kTagFraming);
  } else {
    tagError(kTagFieldFormat);
  }
}

void StreamDeserialiser_N183::closeTag() {
  Nmea0183TagBlock block(errorObserver_, tagContext_);
  if (block.parse(tagText_)) {
    // A block adds to the delivered total only if it parses; the characters of a refused one are
    // not counted.
    deliveredChars_ += static_cast<uint32_t>(tagText_.size());
    afterSentence_ = true;
    // Other modes that read blocks consume them without attaching a record to the sentence.
    if (options_.tagBlockMode == 2) fillTagRecord(block);
  }
  tagText_.clear();
  state_ = kIdle;
}

void StreamDeserialiser_N183::fillTagRecord(const TagBlock& block) {
  // Clears flags and values of the previous block, so the flags show what this block supplied.
  tagRecord_ = {};
  for (size_t i = 0; i < block.fieldCount(); ++i) {
    const char letter = block.field(i).letter;
    const std::string_view v = block.value(i);
    uint64_t n = 0;
    if (letter == 'c') {
      // 19 digits always fit in 64 bits, and zero is treated as no time.
      if (v.size() <= 19 && TagValue::parseNumber(v, UINT64_MAX, n) && n != 0) {
        // Larger numbers are taken as milliseconds, others as seconds: 1700000000 becomes
        // 1700000000000, while 1700000000000 stays as it is. The threshold also keeps the
        // multiplication from overflowing.
        tagRecord_.timeMs = n > 99'999'999'999ULL ? n : n * 1000;
        tagRecord_.flags |= 0x10;
      }
    } else if (letter == 's' || letter == 'd') {
      char* target = letter == 's' ? tagRecord_.source : tagRecord_.destination;
      const uint8_t flag = letter == 's' ? 0x04 : 0x08;
      // A second destination sets 0x80 and the first is kept, whereas a second source overwrites
      // the first.
      if (letter == 'd' && (tagRecord_.flags & flag) != 0) {
        tagRecord_.flags |= 0x80;
      } else if (v.size() <= 15) {
        std::memcpy(target, v.data(), v.size());
        target[v.size()] = 0;
        tagRecord_.flags |= flag;
      }
    } else if (letter == 'g') {
      uint64_t g[3];
      // 65535 is the largest value the uint16_t casts below can hold.
      if (TagValue::parseGroup(v, 65535, g)) {
        tagRecord_.groupSentence = static_cast<uint16_t>(g[0]);
        tagRecord_.groupTotal = static_cast<uint16_t>(g[1]);
        tagRecord_.groupId = static_cast<uint16_t>(g[2]);
        tagRecord_.flags |= 0x20;
      } else if (errorObserver_ != nullptr) {
        errorObserver_->report(kTagBadGroup, 'g', tagContext_);
      }
    } else if (letter == 'n') {
      if (TagValue::parseNumber(v, 65535, n)) {
        tagRecord_.lineCount = static_cast<uint16_t>(n);
        tagRecord_.flags |= 0x40;
      }
    }
  }
  // Set even when no field was usable; the flags are then 0.
  tagRecordValid_ = true;
}

void StreamDeserialiser_N183::deliver(IEndpoint* context, IStreamDeserialiserCallback* callback) {
  const uint32_t raw = sentenceChars_;
  deliveredChars_ += raw;
  // The length byte counts the text alone, without the identifier and itself.
  buffer_.data()[1] = static_cast<uint8_t>(buffer_.size() - 2);
  // Read before the reset below, which keeps a record from being attached to a second sentence.
  const bool withTag = tagRecordValid_;
  // The reader is idle again before the factory or callback runs, so an exception from either does
  // not leave it inside a finished sentence.
  state_ = kIdle;
  sentenceChars_ = 0;
  bodyOpen_ = false;
  tagRecordValid_ = false;
  if (callback != nullptr) {
    std::shared_ptr<Ruv::RuvMessage> message;
    if (factory_ != nullptr) message = factory_->make(buffer_.body(), context);
    // Also covers a factory that returns no message, so with a callback the sentence is still
    // delivered.
    if (message == nullptr) message = std::make_shared<Ruv::RuvMessage>(buffer_.body(), context);
    if (withTag) message->tag() = tagRecord_;
    buffer_.clear();  // before the callback, which may throw
    callback->onMessage(message, raw);
    return;
  }
  buffer_.clear();
}

std::unique_ptr<IStreamDeserialiser> makeN183Deserialiser(IN183MessageFactory* factory,
                                                          const N183ReaderOptions* options,
                                                          ITagBlockErrorObserver* errorObserver) {
  // Null options select the defaults, and a failed allocation of the reader gives a null pointer.
  return std::unique_ptr<IStreamDeserialiser>(new (std::nothrow) StreamDeserialiser_N183(
      factory, options != nullptr ? *options : N183ReaderOptions{}, errorObserver));
}

}  // namespace Pelorvane
