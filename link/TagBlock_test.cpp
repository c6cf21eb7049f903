/*
 * Checks reading, validating and building of tag blocks, mostly through tables of field text and
 * expected codes. block() adds framing and a correct checksum, so that a case fails only for the
 * fields it holds, and Errors records what the observer hears, in order. Parse cases compare the
 * whole list of reports, block-rule cases the code that validateBlock() returns.
 */
#include "link/TagBlock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace Pelorvane {
namespace {

// The checksum is worked out here and not taken from TagBlock, so an error there cannot cancel
// itself out. digits holds two characters and the terminator.
std::string block(const std::string& fields) {
  uint8_t sum = 0;
  for (char c : fields) sum ^= static_cast<uint8_t>(c);
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", sum);
  return "\\" + fields + "*" + digits + "\\";
}

struct Errors : ITagBlockErrorObserver {
  std::vector<std::pair<int, char>> seen;
  void report(int code, char detail, IEndpoint*) override { seen.emplace_back(code, detail); }
};

using Reported = std::vector<std::pair<int, char>>;

TEST(TagBlock, ParseFailures) {
  const std::string good = block("s:GPS1,c:12");
  struct Case {
    const char* name;
    std::string text;
    Reported errors;
  };
  // "TooLong" is 2 + 76 characters of fields plus 5 of framing, 83 in all. The cases written out
  // by hand need framing or digits that block() would not produce.
  const std::vector<Case> cases = {
      {"Good", good, {}},
      {"TooLong", block("t:" + std::string(76, 'x')), {{kTagTooLong, 0}}},
      {"TooShort", "\\*\\", {{kTagFraming, 0}}},
      {"NoClosingBackslash", good.substr(0, good.size() - 1) + "x", {{kTagFraming, 0}}},
      {"NoStar", "\\s:GPS1\\", {{kTagStarMisplaced, 0}}},
      {"EmptyFields", "\\*00\\", {{kTagStarMisplaced, 0}}},
      {"OneDigit", "\\s:A*0\\", {{kTagStarMisplaced, 0}}},
      {"ThreeDigits", "\\s:A*000\\", {{kTagChecksumDigits, 0}}},
      {"NotHex", "\\s:A*0G\\", {{kTagChecksumDigits, 0}}},
      {"Mismatch", "\\s:A*00\\", {{kTagChecksumMismatch, 0}}},
      {"LowerCaseDigits", "\\s:GPS1*3c\\", {}},
      {"NoColon", block("s:A,cx"), {{kTagFieldFormat, 'c'}}},
      {"ColonLate", block("s:A,cc:1"), {{kTagUnknownLetter, 'c'}}},
      {"UnknownLetter", block("q:1,s:A"), {{kTagUnknownLetter, 'q'}}},
      {"EveryPartExamined",
       block("q:1,y,s:A-"),
       {{kTagUnknownLetter, 'q'}, {kTagFieldFormat, 'y'}, {kTagBadSource, 's'}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Errors errors;
    Nmea0183TagBlock b(&errors);
    EXPECT_EQ(b.parse(c.text), c.errors.empty());
    EXPECT_EQ(errors.seen, c.errors);
  }
  // 3 + 18 * 3 = 57 characters of fields, so the count is the only limit near. Parsing accepts "a"
  // in this kind because only validateBlock() asks which letters are permitted.
  std::string nineteen = "s:A";
  for (int i = 1; i < 19; ++i) nineteen += ",a:";  // empty values keep it within 80
  Errors errors;
  Nmea0183TagBlock b(&errors);
  EXPECT_TRUE(b.parse(block(nineteen)));
  EXPECT_EQ(b.fieldCount(), 19u);
  EXPECT_EQ(b.value(0), "A");
  // The same object is used again, so this also shows that parse() resets the field count.
  EXPECT_FALSE(b.parse(block(nineteen + ",a:")));
  EXPECT_EQ(errors.seen, (Reported{{kTagTooManyFields, 'a'}}));
}

TEST(TagBlock, Nmea0183BlockRules) {
  struct Case {
    const char* fields;
    int code;
    char letter;
  };
  const std::vector<Case> cases = {
      {"s:GPS1,c:1700000000,n:12,r:-5,t:short,d:AB", kTagOk, 0},
      {"g:1-2-3,s:A", kTagOk, 0},
      {"c:12", kTagMissingSource, 's'},
      {"s:,c:1", kTagBadSource, 's'},  // a parse failure already
      {"s:A,c:1x", kTagBadTime, 'c'},
      {"s:A,c:", kTagBadTime, 'c'},
      {"s:A,g:1-2", kTagBadGroup, 'g'},
      {"s:A,n:0", kTagBadLineCount, 'n'},
      {"s:A,n:x", kTagBadLineCount, 'n'},
      {"s:A,n:1000", kTagLineCountTooHigh, 'n'},
      {"s:A,r:-", kTagBadRelativeTime, 'r'},
      {"s:A,t:0123456789abcdef", kTagBadText, 't'},
      {"s:A,t:p0123456789abcdef", kTagOk, 0},
      {"s:A,x:abc", kTagLetterNotPermitted, 'x'},
      {"s:A,g:1-2-3", kTagGroupNotFirst, 'g'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    Errors errors;
    Nmea0183TagBlock b(&errors);
    const bool parsed = b.parse(block(c.fields));
    // Drops what parse() reported, so that only reports of validateBlock() are compared below.
    errors.seen.clear();
    EXPECT_EQ(b.validateBlock(), c.code);
    // After a failed parse validateBlock() returns the stored code without reporting it again, so
    // there is no report to compare.
    if (parsed && c.code != kTagOk) {
      EXPECT_EQ(errors.seen, (Reported{{c.code, c.letter}}));
    }
  }
  // Switching a letter off forbids it; "s" off drops the need for a source.
  Nmea0183TagBlock b;
  EXPECT_EQ(b.countField('s', 0), kTagOk);
  EXPECT_EQ(b.countField('x', 1), kTagNotCountable);
  ASSERT_TRUE(b.parse(block("c:12")));
  EXPECT_EQ(b.validateBlock(), kTagOk);
  // The switches outlast parse(), so "s" is still forbidden for this second block.
  ASSERT_TRUE(b.parse(block("c:12,s:A")));
  EXPECT_EQ(b.validateBlock(), kTagLetterNotPermitted);
}

TEST(TagBlock, Iec61162BlockRules) {
  // The letter 'a' is also a hexadecimal digit, so this is a well-formed value after "1-".
  const std::string key32(32, 'a');
  struct Case {
    std::string fields;
    bool authRequired;
    int code;
  };
  const std::vector<Case> cases = {
      {"s:GP0001,c:1700000000123", false, kTagOk},
      {"g:1-2-99,s:A", false, kTagOk},
      {"c:1", false, kTagMissingSource},
      {"s:A,g:3-2-1", false, kTagGroupSentenceAboveTotal},
      {"s:A,g:0-2-1", false, kTagGroupZero},
      {"s:A,g:1-2-100", false, kTagGroupIdTooHigh},
      {"s:A,x:abcd", false, kTagBadXZ},
      {"s:A,a:1-" + key32, true, kTagOk},
      {"s:A,a:P-key", true, kTagOk},
      {"s:A,a:1-abc", true, kTagBadAuthentication},
      {"s:A", true, kTagAuthenticationMissing},
      {"s:A,g:1-2-3", false, kTagGroupNotFirst},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    Iec61162TagBlock b(nullptr, nullptr, c.authRequired);
    // The result is ignored because some cases, such as "x:abcd", fail already here;
    // validateBlock() then returns that first code.
    b.parse(block(c.fields));
    EXPECT_EQ(b.validateBlock(), c.code);
  }
  Iec61162TagBlock b;
  EXPECT_TRUE(b.usesMilliseconds());
  EXPECT_EQ(b.countField('c', 1), kTagNotCountable);
}

TEST(TagBlock, BuiltBlocksStayWithinTheirLimits) {
  Errors errors;
  Nmea0183TagBlock b(&errors);
  EXPECT_EQ(b.addField('q', "1"), kTagUnknownLetter);
  EXPECT_EQ(b.format(), "");  // marked invalid

  Nmea0183TagBlock full;
  EXPECT_EQ(full.addField('s', "GPS1"), kTagOk);
  // The 7 is "s:GPS1," and the 3 is "t:p". The leading 'p' is needed because the value has 66
  // characters, more than the 15 allowed without it.
  EXPECT_EQ(full.addField('t', "p" + std::string(75 - 7 - 3, 'x')), kTagOk);  // 75 exactly
  EXPECT_EQ(full.format().size(), 80u);
  // Even an empty value needs a comma, a letter and a colon: 75 + 3 = 78.
  EXPECT_EQ(full.addField('n', ""), kTagTooLong);

  Nmea0183TagBlock many;
  many.addField('s', "A");
  for (int i = 1; i < 19; ++i) ASSERT_EQ(many.addField('n', "1"), kTagOk);
  // The text is also full by now, 3 + 18 * 4 = 75 characters, so this code shows that the field
  // count is tested before the length.
  EXPECT_EQ(many.addField('n', "1"), kTagTooManyFields);

  // What is written parses back to the same fields.
  Nmea0183TagBlock written;
  written.addField('s', "GPS1");
  written.addField('c', "1700000000");
  Nmea0183TagBlock read;
  // The string from format() is gone after this statement; read.text() below works because parse()
  // made its own copy.
  ASSERT_TRUE(read.parse(written.format()));
  EXPECT_EQ(read.text(), "s:GPS1,c:1700000000");
}

}  // namespace
}  // namespace Pelorvane
