// Tag blocks that may precede an NMEA 0183 sentence: "\" + fields + "*" + two hexadecimal digits
// + "\", at most 80 characters, fields "letter:value" separated by ",". `TagBlock` parses and
// builds one block and keeps its fields; the two kinds below add the rules of plain NMEA 0183 and
// of IEC 61162-450. One thread at a time per block. Failures are codes of `TagBlockError`, reported
// to the optional error observer as they are found.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Pelorvane {

class IEndpoint;

enum TagBlockError : int {
  kTagOk = 0,
  kTagTooLong = 1,
  kTagFraming = 2,  // also a sentence start or a line end inside a block
  kTagStarMisplaced = 3,
  kTagChecksumDigits = 4,
  kTagChecksumMismatch = 5,
  kTagFieldFormat = 6,  // a field without ":", or a character no block may hold
  kTagUnknownLetter = 7,
  kTagTooManyFields = 8,
  kTagWrittenTooLong = 9,
  kTagBadSource = 10,
  kTagBadDestination = 11,
  kTagMissingSource = 12,
  kTagBadTime = 13,
  kTagBadLineCount = 14,
  kTagLineCountTooHigh = 15,
  kTagBadGroup = 16,
  kTagGroupNotFirst = 17,
  kTagGroupSentenceAboveTotal = 18,
  kTagGroupZero = 19,
  kTagGroupIdTooHigh = 20,
  kTagBadRelativeTime = 21,
  kTagBadText = 22,
  kTagLetterNotPermitted = 23,
  kTagBadAuthentication = 24,
  kTagAuthenticationMissing = 25,
  kTagBadXZ = 26,
  kTagNotCountable = 28,
};

// Told of tag-block failures on the thread that reads or writes the block; must not throw.
class ITagBlockErrorObserver {
 public:
  virtual ~ITagBlockErrorObserver() = default;
  // `detail`: the field letter concerned, or 0.
  virtual void report(int code, char detail, IEndpoint* context) = 0;
};

class TagBlock {
 public:
  static constexpr size_t kMaxBlockChars = 80;
  static constexpr size_t kMaxFieldChars = 75;
  static constexpr size_t kMaxFields = 19;

  struct Field {
    char letter;
    uint8_t position;  // of the value in text()
    uint8_t length;
  };

  // Neither is owned; both may be null.
  explicit TagBlock(ITagBlockErrorObserver* observer = nullptr, IEndpoint* context = nullptr)
      : observer_(observer), context_(context) {}

  // 0 or the error of a value this kind does not accept; the base accepts every value.
  virtual int validateField(char letter, std::string_view value);
  // a, c, d, g, n, r, s, t, x and z.
  virtual bool isKnownField(char letter) const;
  virtual ~TagBlock() = default;
  // 0 when the block holds good fields by this kind's rules, else the first failure (reported).
  virtual int validateBlock();
  // Sets whether a letter may be used; the base counts no letter (kTagNotCountable).
  virtual int countField(char letter, int number);
  // Whether the time field "c" is in milliseconds rather than seconds.
  virtual bool usesMilliseconds() const { return false; }

  // Reads a whole block, both "\" included; true when it is well formed and every value passes
  // validateField. Every field is examined, and each failure reported, even after the first.
  bool parse(std::string_view block);
  // Appends a field for writing; 0, or kTagUnknownLetter, kTagTooManyFields or kTagTooLong
  // (then the block is marked invalid).
  int addField(char letter, std::string_view value);
  // The block as written after validateBlock passed; empty when it failed or would exceed 80
  // characters (kTagWrittenTooLong).
  std::string format();

  bool valid() const { return valid_; }
  size_t fieldCount() const { return fieldCount_; }
  const Field& field(size_t i) const { return fields_[i]; }
  std::string_view value(size_t i) const {
    return std::string_view(text_).substr(fields_[i].position, fields_[i].length);
  }
  // The fields as they stand between the opening "\" and the "*".
  std::string_view text() const { return text_; }

 protected:
  // Tells the observer; returns the code.
  int report(int code, char letter);
  // The first failure of parse(), or kTagFraming when nothing was parsed.
  int parseError() const { return firstError_ != kTagOk ? firstError_ : kTagFraming; }

 private:
  int fail(int code, char letter);

  ITagBlockErrorObserver* observer_;
  IEndpoint* context_;
  std::array<Field, kMaxFields> fields_{};
  size_t fieldCount_ = 0;
  std::string text_;
  bool valid_ = true;
  int firstError_ = kTagOk;
};

// Plain NMEA 0183 rules; the letters c, d, g, n, r, s and t may each be switched off.
class Nmea0183TagBlock : public TagBlock {
 public:
  using TagBlock::TagBlock;
  int validateField(char letter, std::string_view value) override;
  int validateBlock() override;
  // number 0 forbids the letter, any other number permits it.
  int countField(char letter, int number) override;

 private:
  bool permitted(char letter) const;

  std::array<bool, 7> permitted_{true, true, true, true, true, true, true};
};

// IEC 61162-450 rules: a source is always required, times are in milliseconds.
class Iec61162TagBlock : public TagBlock {
 public:
  explicit Iec61162TagBlock(ITagBlockErrorObserver* observer = nullptr,
                            IEndpoint* context = nullptr, bool authenticationRequired = false)
      : TagBlock(observer, context), authenticationRequired_(authenticationRequired) {}
  int validateField(char letter, std::string_view value) override;
  int validateBlock() override;
  int countField(char letter, int) override { return report(kTagNotCountable, letter); }
  bool usesMilliseconds() const override { return true; }

 private:
  bool authenticationRequired_;
};

// Value checks shared by the block kinds and the tag record of the sentence reader.
namespace TagValue {
bool isDigits(std::string_view v);                                  // non-empty, 0-9 only
bool isSourceName(std::string_view v);                              // 1 to 15 letters or digits
bool parseNumber(std::string_view v, uint64_t max, uint64_t& out);  // digits, value <= max
// "a-b-c": three non-empty decimal numbers, each at most `max`.
bool parseGroup(std::string_view v, uint64_t max, uint64_t out[3]);
}  // namespace TagValue

}  // namespace Pelorvane
