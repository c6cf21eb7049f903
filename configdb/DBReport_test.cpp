/*
 * Checks the database report from both ends: whole reports made from images, and the writer and
 * matching rules beneath them. Images are either put together record by record, so that flags and
 * field order are known exactly, or come from a builder with its own defaults. Tests that write
 * files do so under a temporary home and read the result back as bytes, after closing the writer
 * or opening its next file, because text may still be in the buffer before that. The matching
 * fixture keeps its image as a member, since the views it sets up refer to those bytes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "configdb/DBBuilderFactory.h"
#include "configdb/DBBuilderTranslate.h"
#include "configdb/DBN183Sentences.h"
#include "configdb/DBRecordKeys.h"
#include "configdb/DBRecordWalkers.h"
#include "configdb/DBReportFile.h"
#include "configdb/DBReportLists.h"
#include "configdb/testing/BuilderSettings.h"
#include "configdb/testing/RecordWriter.h"
#include "foundation/AppFolders.h"
#include "foundation/testing/TempHome.h"
#include "nmea/nmea2000/ReposDataType.h"

namespace Pelorvane {
namespace {

namespace fs = std::filesystem;
using Testing::Bytes;

// The expected report lies in the source tree, not in the temporary home, so an update run changes
// the committed file.
const std::string kGolden = std::string(QUAYSET_CONFIGDB_TESTDATA) + "/report_fixture.csv";

std::string reportFolder() { return getLogFolder() + "Database/"; }

// A small gateway image: DBT under a blank talker, GGA received and filling 26 PGNs (so its row
// is longer than the report's line), HDT sent; the heading and depth PGNs received.
Bytes reportFixture() {
  using namespace Testing;
  auto sentenceField = [](uint8_t item) {
    // The fifth value is the item and the last the flags; 0x40 makes the field count towards a
    // definite match.
    return sentenceFieldRecord({0, 6, 0, 0xFF, item, 1, 0xFF, 0x40});
  };
  auto pgnField = [](uint8_t item) { return pgnFieldRecord({0, 2, 0, 32, 0, item}); };
  std::vector<Bytes> pgns, fields;
  // The first field's index is the number of fields collected so far, so the spec has to be built
  // before this PGN's own fields are appended.
  auto addPgn = [&](uint32_t pgn, uint8_t flags, uint16_t period, std::vector<uint8_t> items) {
    PgnRecordSpec spec{pgn, static_cast<int16_t>(fields.size()), static_cast<uint8_t>(items.size()),
                       8};
    spec.flags = flags;
    spec.period = period;
    pgns.push_back(pgnRecord(spec));
    for (uint8_t item : items) fields.push_back(pgnField(item));
  };
  const uint8_t lat = RD_LatitudeWGS84, lon = RD_LongitudeWGS84;
  for (uint32_t pgn :
       {126992u, 127237u, 127245u, 127250u, 127251u, 127257u, 127258u, 127488u, 127489u, 127493u,
        127497u, 127505u, 127508u, 128259u, 128267u, 128275u, 129025u, 129026u, 129029u, 129033u,
        129283u, 129284u, 129291u, 129539u, 129540u, 130306u, 130310u, 130312u}) {
    if (pgn == 127250) {
      // In the flags 0x80 stands for transmitted and 0x40 for received, so 0xC2 is both, 0x43 is
      // received only and 0x83 is transmitted only.
      addPgn(pgn, 0xC2, 100, {RD_HeadingSensor});
    } else if (pgn == 128267) {
      addPgn(pgn, 0x43, 1000, {RD_WaterDepth});
    } else {
      // These are the 26 PGNs that GGA fills. Their list alone takes 26 * 6 digits and 25 * 2
      // separator characters, 206 in all, which is more than the widest line of 200.
      addPgn(pgn, 0x83, 1000, {lat, lon});
    }
  }
  // The numbers after the talker are the first field and the field count, so they must follow the
  // order of sentenceFields below: DBT has field 0, GGA fields 1 and 2, HDT field 3.
  SentenceRecordSpec dbt{"DBT", "\0\0", 0, 1, 0xC0};
  dbt.period = 2000;
  SentenceRecordSpec hdt{"HDT", "HE", 3, 1, 0x80};
  hdt.period = 100;
  const Bytes sentences =
      block(kDbKeySentences,
            {sentenceRecord(dbt), sentenceRecord({"GGA", "GP", 1, 2, 0x40}), sentenceRecord(hdt)});
  const Bytes sentenceFields =
      block(kDbKeySentenceFields, {sentenceField(RD_WaterDepth), sentenceField(lat),
                                   sentenceField(lon), sentenceField(RD_HeadingSensor)});
  return image(
      kDbKindTranslate, "Report fixture",
      {sentences, sentenceFields, block(kDbKeyPgns, pgns), block(kDbKeyPgnFields, fields)});
}

TEST(DBReport, FixtureMatchesItsGoldenFile) {
  Testing::TempHome home;
  const Bytes image = reportFixture();
  DBReportFile file;
  file.setFolder(home.root().string() + "/");
  file.open("fixture.csv");
  writeImageReport(file, image.data(), image.size(), true);
  // Closing writes out the buffer; without it the end of the report would be missing from the file
  // read next.
  file.close();

  const std::string written = Testing::readFile(home.root() / "fixture.csv");
  // Setting the variable to any value, even an empty one, replaces the golden file first. The
  // comparison then passes by itself, and only the checks after it still judge the content.
  if (std::getenv("QUAYSET_UPDATE_GOLDENS") != nullptr) Testing::writeFile(kGolden, written);
  EXPECT_EQ(written, Testing::readFile(kGolden));
  // What the fixture is there to show.
  EXPECT_NE(written.find(" \\\r\n"), std::string::npos);
  // The blank talker of DBT, two NUL characters in the record.
  EXPECT_NE(written.find(",<0><0>,"), std::string::npos);
  // The heading PGN is both sent and received, and HDT needs nothing but the heading, so HDT
  // stands in the definite column.
  EXPECT_NE(written.find("\r\n127250 [1F112],true,true,\"Vessel Heading\",\"HDT\","),
            std::string::npos);
}

// The builder's default database supplies the content; false leaves out the two translation lists,
// so the sentence details follow the head lines directly.
TEST(DBReport, WithoutTranslationListsHasTheDetailsOnly) {
  Testing::TempHome home;
  const auto builder = DBBuilderFactory(8, {});
  builder->writeReport(false, "_read");
  const std::string text = Testing::readFile(reportFolder() + "Pelorvane DB_read.csv");
  EXPECT_TRUE(text.starts_with(
      "Database report\r\nDatabase type = 65537\r\nimage_size = 8192\r\nDatabase is valid\r\n"
      "Database NMEA 0183 Sentence details List\r\n"))
      << text;
  EXPECT_EQ(text.find("Rx Sentence to NMEA 2000"), std::string::npos);
  // The comma within the description shows why that column is quoted.
  EXPECT_NE(text.find("\r\nHDT,\"Heading, True\",100,HE,true,true"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n127250 [1F112],"), std::string::npos);
  // The last row gets its line end from writeReportLists, not from the list.
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST(DBReport, AnythingButADatabaseIsListedByteByByte) {
  Testing::TempHome home;
  DBReportFile file;
  file.setFolder(getLogFolder());
  // open does not create folders, so the log folder has to exist before it is called.
  createDirectoryTree(getLogFolder());
  file.open("dump.csv");
  // Three 0xFF bytes hold no top record of any kind, so the type stays 0x10000 (65536) and the
  // bytes are listed although the full report is asked for.
  const Bytes erased(3, 0xFF);
  writeImageReport(file, erased.data(), erased.size(), true);
  file.close();
  EXPECT_EQ(Testing::readFile(getLogFolder() + "dump.csv"),
            "Database report\r\nDatabase type = 65536\r\nimage_size = 3\r\nDatabase is invalid\r\n"
            "\r\nContents:\r\n---------\r\n0,255\r\n1,255\r\n2,255\r\n");
}

struct NameCase {
  std::string name;
  std::string file;
};

TEST(DBReport, FileNameStaysInItsFolder) {
  // Each replaced character gives one '_', so three times "../" becomes nine of them, while the
  // single dot of "v1.2" stays. The name with a NUL is built with its length, 9, as it would
  // otherwise end at "nul". An empty name leaves just the suffix and extension.
  const NameCase cases[] = {
      {"Saloon", "Saloon_read.csv"},
      {"a/b\\c", "a_b_c_read.csv"},
      {"../../../etc/passwd", "_________etc_passwd_read.csv"},
      {"..", "___read.csv"},
      {"v1.2", "v1.2_read.csv"},
      {std::string("tab\tnul\0x", 9), "tab_nul_x_read.csv"},
      {"", "_read.csv"},
  };
  for (const NameCase& c : cases) EXPECT_EQ(reportFileName(c.name, "_read"), c.file) << c.name;
}

// The name a report is filed under comes from the image a device sent.
TEST(DBReport, DeviceNameCannotLeaveTheReportFolder) {
  Testing::TempHome home;
  const auto device = DBBuilderFactory(8, {});
  // The name has to be set before serialiseImage so that the image carries it to the second
  // builder, which has no other source for it.
  device->setDatabaseName("../../../../outside");
  device->serialiseImage();
  const auto image = device->getImage(0);
  const auto builder = DBBuilderFactory(8, {});
  ASSERT_EQ(builder->loadFromImage(Bytes(image->data(), image->data() + image->size())), 0);
  builder->writeReport(false, "_read");

  // The walk covers the whole temporary home, not just the report folder. A report that landed
  // elsewhere in it would show up under another path, and one outside it would make the count 0.
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(home.root())) {
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  }
  ASSERT_EQ(files.size(), 1u);
  // Four times "../" is twelve characters, hence twelve underscores.
  EXPECT_EQ(files[0], reportFolder() + "____________outside_read.csv");
}

// Received: DPT with depth (A) and offset (B), VTG with speed (D). Sent: PGNs filled completely,
// in part by a missing critical field (before or after a match), by an uncounted field only, or
// not at all; and the other way, a received PGN with temperature (C) fills MTW completely and XDR
// through an uncounted field only.
class DBReportMatching : public ::testing::Test {
 protected:
  static constexpr uint8_t A = RD_WaterDepth, B = RD_WaterDepthOffset, C = RD_Temperature,
                           D = RD_SOG;

  void SetUp() override {
    using namespace Testing;
    // Flag 0x40 makes a sentence field count; XDR's field has 0x00 and can therefore give a
    // partial match at best.
    auto sentenceField = [](uint8_t item, uint8_t flags) {
      return sentenceFieldRecord({0, 6, 0, 0xFF, item, -1, 0xFF, flags});
    };
    auto pgnRec = [](uint32_t pgn, int16_t first, uint8_t count, uint8_t flags) {
      PgnRecordSpec spec{pgn, first, count, 8};
      spec.flags = flags;
      return pgnRecord(spec);
    };
    // The second value is the descriptor: 2 counts, 1 is critical, 3 is both, 8 marks a reference
    // and 16 an instance.
    auto pgnField = [](uint8_t item, uint8_t flags) {
      return pgnFieldRecord({0, flags, 0, 16, 0, item});
    };
    // First field and count index the list below: DPT has 0 and 1, MTW 2, VTG 3, XDR 4. Inserting
    // a field shifts every later record.
    const Bytes sentences = block(
        kDbKeySentences,
        {sentenceRecord({"DPT", "SD", 0, 2, 0x40}), sentenceRecord({"MTW", "II", 2, 1, 0x80}),
         sentenceRecord({"VTG", "GP", 3, 1, 0x40}), sentenceRecord({"XDR", "II", 4, 1, 0x80})});
    const Bytes sentenceFields =
        block(kDbKeySentenceFields,
              {sentenceField(A, 0x40), sentenceField(B, 0x40), sentenceField(C, 0x40),
               sentenceField(D, 0x40), sentenceField(C, 0x00)});
    // The second and third arguments are first field and count. They cover the 14 fields below
    // without gaps, ending with 11 to 13 for PGN 130316. The tests name PGNs by their position
    // here, so the order matters too.
    const Bytes pgns = block(kDbKeyPgns, {
                                             pgnRec(128267, 0, 2, 0x80),
                                             pgnRec(128259, 2, 2, 0x80),
                                             pgnRec(130310, 4, 2, 0x80),
                                             pgnRec(130311, 6, 2, 0x80),
                                             pgnRec(130312, 8, 1, 0x80),
                                             pgnRec(129026, 9, 1, 0x80),
                                             pgnRec(127250, 10, 1, 0x40),
                                             pgnRec(130316, 11, 3, 0x40),
                                         });
    const Bytes pgnFields =
        block(kDbKeyPgnFields, {pgnField(A, 2), pgnField(B, 2),  // definite
                                pgnField(A, 2), pgnField(C, 3),  // critical missing after
                                pgnField(C, 3), pgnField(A, 2),  // critical missing before
                                pgnField(A, 0), pgnField(A, 8),  // uncounted (and a reference)
                                pgnField(C, 2),                  // nothing received
                                pgnField(D, 0),                  // uncounted only
                                pgnField(A, 2),                  // received, not sent
                                pgnField(C, 2), pgnField(A, 8), pgnField(A, 16)});
    // The views are made from the member, not from a temporary, and image_ must not be reassigned
    // while they are in use.
    image_ = image(kDbKindTranslate, "Crafted", {sentences, sentenceFields, pgns, pgnFields});
    sentenceViewOf(sentences_, image_.data(), image_.size(), kDbKindTranslate);
    pgnViewOf(pgns_, image_.data(), image_.size(), kDbKindTranslate);
    // A fatal failure in SetUp keeps the test body from running on views that are not valid.
    ASSERT_TRUE(sentences_.valid && pgns_.valid);
  }

  Bytes image_;
  SentenceRecordView sentences_;
  PgnRecordView pgns_;
};

TEST_F(DBReportMatching, ReceivedSentenceFillsPgnsDefinitelyOrInPart) {
  const DBReportLists lists(sentences_, pgns_);
  std::set<int> definite, partial;
  // DPT brings depth and offset. Record 0 needs just these. Record 1 has depth and then lacks the
  // critical temperature, record 2 the same in reverse, and record 3 has depth only in a field
  // that does not count. Record 6 also holds depth but is not sent.
  lists.pgnsForSentence(*sentenceRecordAt(sentences_, 0), definite, partial);
  EXPECT_EQ(definite, (std::set<int>{0}));
  EXPECT_EQ(partial, (std::set<int>{1, 2, 3}));
  // The sets are only ever added to, so the earlier result would otherwise still be in them.
  definite.clear(), partial.clear();
  lists.pgnsForSentence(*sentenceRecordAt(sentences_, 1), definite, partial);  // not received
  EXPECT_TRUE(definite.empty() && partial.empty());

  // MTW and XDR are not received and have no row. VTG fills nothing completely, so a lone comma
  // keeps 129026 in the last column.
  EXPECT_EQ(lists.rxSentenceToTxPgn(),
            "Database NMEA 0183 Rx Sentence to NMEA 2000 Tx PGN List\r\n"
            "Received Sentence,Tx enable,Rx enable,Description,Definite,Partial"
            "\r\nDPT,false,true,\"Depth\",\"128267\",\"128259, 130310, 130311\","
            "\r\nVTG,false,true,\"Course Over Ground and Ground Speed\",,\"129026\",");
}

TEST_F(DBReportMatching, ReceivedPgnFillsSentencesDefinitelyOrInPart) {
  const DBReportLists lists(sentences_, pgns_);
  // PGN 130316 supplies temperature alone, because its two depth fields are a reference and an
  // instance. PGN 127250 is received with depth, but no transmitted sentence here uses it, so it
  // has no row.
  EXPECT_EQ(lists.rxPgnToTxSentence(),
            "Database NMEA 2000 Rx PGN to NMEA 0183 Tx Formatter List\r\n"
            "Received PGN,Tx enable,Rx enable,Description,Definite,Partial"
            "\r\n130316 [1FD0C],false,true,\"Temperature, Extended Range\",\"MTW\",\"XDR\",");
  EXPECT_EQ(lists.pgnCount(), 8);
  // Record 7 starts at field 11, so number 2 is entry 13, the last of 14, and number 3 falls past
  // the end and gives null.
  EXPECT_EQ(lists.pgnField(*pgnRecordAt(pgns_, 7), 2)->item, A);
  EXPECT_EQ(lists.pgnField(*pgnRecordAt(pgns_, 7), 3), nullptr);
}

struct WidthCase {
  int asked;
  int width;
};

TEST(DBReportFile, LineWidthIsKeptBetweenThirtyAndTwoHundred) {
  // Both limits are tried from outside, with 29 and 250; 30 itself is kept, and -1 asks for the
  // default.
  const WidthCase cases[] = {{-1, 90}, {10, 30}, {29, 30}, {30, 30}, {120, 120}, {250, 200}};
  for (const WidthCase& c : cases) {
    DBReportFile file;
    file.setLineWidth(c.asked);
    EXPECT_EQ(file.lineWidth(), c.width) << c.asked;
  }
}

// indent is in levels of four blanks, width is the value asked for, and name only labels a
// failure.
struct WriteCase {
  const char* name;
  int indent;
  int width;
  std::string text;
  bool raw;
  std::string expected;
};

// What the writer makes of a text, through a real file.
TEST(DBReportFile, WritesTextAsTheReportShowsIt) {
  Testing::TempHome home;
  // Three groups of eleven characters: at width 30 the blanks at 11 and 22 are still within the
  // line, and the one at 33 is the first past it, where the break must come.
  const std::string groups = "0123456789 0123456789 0123456789 ";
  // In the carriage return case the blank on the second line would be past 30 if the column went
  // on counting. The comment case continues with seven blanks, four of them for its indent level,
  // and no backslash. The last two cases outgrow the 1000-character buffer: 300 levels make 1200
  // blanks, and 700 NULs make 2100 characters.
  const WriteCase cases[] = {
      {"BreaksAtTheFirstBlankPastTheWidth", 0, 30, groups + "x y", false, groups + "\\\r\nx y"},
      {"CommentLineContinuesIndented", 1, 30, "// " + groups + "x", false,
       "// " + groups + "\r\n       x"},
      {"CarriageReturnStartsTheColumnAgain", 0, 30, "0123456789 0123456789\r\n0123456789 0", false,
       "0123456789 0123456789\r\n0123456789 0"},
      {"IndentsEveryLineStart", 2, 90, "a\r\nb\r\nc", false, "a\r\n        b\r\n        c"},
      {"ShowsANul", 0, 90, std::string("a\0b", 3), false, "a<0>b"},
      {"KeepsARawNul", 0, 90, std::string("a\0b", 3), true, std::string("a\0b", 3)},
      // Expansions past the buffer's 1000 characters reach the file whole.
      {"LongIndent", 300, 200, "x\r\ny", false, "x\r\n" + std::string(1200, ' ') + "y"},
      {"ManyNuls", 0, 200, std::string(700, '\0'), false,
       [] {
         std::string s;
         for (int i = 0; i < 700; ++i) s += "<0>";
         return s;
       }()},
  };
  for (const WriteCase& c : cases) {
    // A new writer for each case starts with fresh column, comment and indent state, and open
    // truncates the file of the case before.
    DBReportFile file;
    file.setFolder(home.root().string() + "/");
    file.open("out.csv");
    ASSERT_TRUE(file.isOpen());
    file.setIndent(c.indent);
    file.setLineWidth(c.width);
    file.writeBytes(c.text.data(), c.text.size(), c.raw);
    file.close();
    EXPECT_EQ(Testing::readFile(home.root() / "out.csv"), c.expected) << c.name;
  }
}

TEST(DBReportFile, FormatsAndDropsWhatItCannotWrite) {
  Testing::TempHome home;
  DBReportFile file;
  file.setFolder(home.root().string() + "/");
  file.open("printf.csv");
  // An empty result is refused with -1 and leaves no trace, so the file begins with the next line.
  EXPECT_EQ(file.printf("%s", ""), -1);
  EXPECT_EQ(file.printf("%u,%u\r\n", 7u, 255u), 0);
  file.writeLine("end");
  file.open("second.csv");  // the first is written out and closed
  EXPECT_EQ(Testing::readFile(home.root() / "printf.csv"), "7,255\r\nend\r\n");

  // The folder does not exist, so opening fails. The 5000 characters are several times the
  // buffer's size, which makes it fill up repeatedly with no file to write to.
  DBReportFile lost;
  lost.setFolder(home.root().string() + "/missing/");
  lost.open("x.csv");
  EXPECT_FALSE(lost.isOpen());
  lost.write(std::string(5000, 'x'));
  lost.close();
  // Neither opening nor writing may create the folder.
  EXPECT_FALSE(fs::exists(home.root() / "missing"));

  DBReportFile fallback;
  // Without a folder the path falls back to the log folder; the path is checked here, not whether
  // the file could be opened.
  fallback.open("here.csv");
  EXPECT_EQ(fallback.path(), getLogFolder() + "here.csv");
}

TEST(DBReportFile, ReplaceCharTurnsQuotesIntoApostrophes) {
  EXPECT_EQ(replaceChar("12\" display \"a\"", '"', '\''), "12' display 'a'");
  EXPECT_EQ(replaceChar("", '"', '\''), "");
}

}  // namespace
}  // namespace Pelorvane
