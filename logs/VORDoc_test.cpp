/*
 * Loads small logs through one VORDoc and checks what its iterators, filters and columns give
 * back. A typical test writes a file into a temporary folder, with save or with a real VorFile,
 * calls load, and reads the result through indexed, which walks the filtered index rather than all
 * the stored elements. Filter changes take effect through rebuildIndex. Two tests keep iterators
 * in use while load replaces the contents, so they depend on the iterator keeping the old buffer
 * alive.
 */
#include "logs/VORDoc.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/DesktopErr.h"
#include "foundation/PeloBuf.h"
#include "logs/VorFile.h"
#include "logs/testing/CapturingLogger.h"
#include "logs/testing/TempFolder.h"
#include "logs/testing/VorBytes.h"
#include "nmea/nmea2000/N2KMsg.h"

namespace Pelorvane {
namespace vor_doc_test {

using namespace Pelorvane::testing;

// A FILETIME in 100-ns units, so a step of 10000 is one millisecond and 20000000 is two seconds.
constexpr uint64_t kT0 = 0x01DC6B0000000000ULL;

class VORDocTest : public ::testing::Test {
 protected:
  std::string save(const Bytes& bytes, const std::string& name = "log.vor") {
    return VorBuilder().raw(bytes).save(dir_.path() / name).string();
  }
  // Only a DesktopErr becomes a code; 0 means nothing was thrown, and any other exception still
  // fails the test.
  int loadCode(const std::string& path) {
    try {
      doc_.load(path);
      return 0;
    } catch (const DesktopErr& e) {
      return e.code();
    }
  }
  // The views outlive the iterator that made them, so their data pointers hold just until the
  // document is loaded again or cleared.
  std::vector<VORElementView> indexed() {
    std::vector<VORElementView> out;
    for (auto it = doc_.begin(); it != doc_.end(); ++it) out.push_back(it.getElement());
    return out;
  }
  std::vector<std::string> columnNames() {
    std::vector<std::string> names;
    const VorColumnSet set = doc_.listColumns();
    for (const auto& c : set.columns()) names.push_back(c.name);
    return names;
  }

  // Declared before doc_, so the document is destroyed before the folder.
  TempFolder dir_;
  VORDoc doc_;
};

// The writer's own output reads back: tags, frames, sentences and text lines, in order.
TEST_F(VORDocTest, ReadsWhatTheWriterWrote) {
  std::atomic<uint64_t> now{kT0};
  VorFile vor("VorRx test", [&] { return now += 10000; });  // 1 ms per reading
  // open appends ".vor" and reads the clock once for the header, hence the file name
  // session.rx.vor and a first tag of kT0 + 10000.
  ASSERT_EQ(vor.open((dir_.path() / "session.rx").string()), 0);
  const Bytes frame = envelope(ruv93(127250, 5, 4660, {0x1B, 2, 3, 4, 5, 6, 7, 8}));
  const std::string gga = sentence('$', "GPGGA,1");
  vor.write(frame.data(), frame.size());
  vor.write(textBytes(gga).data(), gga.size());
  vor.write(frame.data(), frame.size());
  // close joins the writer thread, so every buffered byte has been handed to the file before load
  // reads it.
  vor.close();

  auto logger = std::make_shared<CapturingLogger>();
  doc_.setLogger(logger);
  doc_.load((dir_.path() / "session.rx.vor").string());
  const auto elements = indexed();
  ASSERT_EQ(elements.size(), 4u);
  EXPECT_EQ(elements[0].variant.primary, kVariantInfoTag);  // Version: TimeUTC tags are hidden
  // A tag's data begin with its type byte: 1 is kVorTagVersion, while the version number 1002
  // would begin with 0xEA.
  EXPECT_EQ(elements[0].data[0], 1);
  EXPECT_EQ(elements[1].variant.primary, kVariantN2k);
  EXPECT_EQ(elements[1].pgn, 127250u);
  EXPECT_EQ(elements[1].source, 5);
  // 0x1B is the escape byte, which the writer doubles in the file; reading must fold the pair back
  // into one or the later offsets shift.
  EXPECT_EQ(elements[1].data[13], 0x1B);
  EXPECT_EQ(elements[2].variant.primary, kVariantSentence);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(elements[2].data), elements[2].length), gga);
  EXPECT_EQ(elements[3].variant.primary, kVariantN2k);
  EXPECT_EQ(doc_.timeTags().size(), 3u);  // the header's, the first byte's, after the frame end
  EXPECT_EQ(doc_.timeTags()[0], kT0 + 10000);
  EXPECT_EQ(doc_.predominantKind(), VORDoc::kN2k);
  EXPECT_TRUE(logger->has("Read VOR file \"session.rx.vor\""));
  // Three TimeUTC tags, one Version tag and three data elements make seven, of which the index
  // shows four.
  EXPECT_TRUE(logger->has("Number elements = 7"));
  EXPECT_FALSE(logger->has("No timestamps found in VOR file \"session.rx.vor\""));
}

TEST_F(VORDocTest, FailuresCarryTheirCodes) {
  EXPECT_EQ(loadCode((dir_.path() / "missing.vor").string()), -198);
  EXPECT_EQ(loadCode(dir_.path().string()), -198);  // a folder is not a log
  // An empty file has a code of its own, distinct from that of a file that cannot be opened.
  EXPECT_EQ(loadCode(save({})), -193);
  const auto big = dir_.path() / "big.vor";
  save({}, "big.vor");
  std::filesystem::resize_file(big, VORDoc::kMaxFileSize + 1);  // sparse: nothing is written
  EXPECT_EQ(loadCode(big.string()), -180);
  EXPECT_EQ(doc_.getElementCount(), 0u);
}

TEST_F(VORDocTest, LogsWhenThereIsNoTimeTag) {
  auto logger = std::make_shared<CapturingLogger>();
  doc_.setLogger(logger);
  doc_.load(save(textBytes("hello")));
  EXPECT_TRUE(logger->has("No timestamps found in VOR file \"log.vor\""));
}

TEST_F(VORDocTest, PredominantKindChoosesColumns) {
  VorBuilder n2k;
  for (int i = 0; i < 6; ++i) n2k.data(envelope(ruv93(130306, 5, 0, {1})));
  for (int i = 0; i < 4; ++i) n2k.data(sentence('$', "GPGGA,1"));
  doc_.load(save(n2k.bytes()));
  EXPECT_EQ(doc_.predominantKind(), VORDoc::kN2k);
  EXPECT_EQ(columnNames(), (std::vector<std::string>{"Line", "Timestamp", "Type", "PGN", "Name",
                                                     "Src", "Dest", "Pri", "Size", "Data"}));

  // Three command replies and seven lines of text: 3 is a quarter of 10 / 2 + 1.
  VorBuilder commands;
  Bytes reply(14, 0);
  // A reply is its id, a length and the bytes that length counts: 14 in all, so the length byte is
  // 14 - 2 = 12.
  reply[0] = 0xA0;
  reply[1] = 12;
  for (int i = 0; i < 3; ++i) commands.data(envelope(reply));
  // Raw text is cut into elements of 1,024 bytes, so this single run counts as seven.
  commands.data(std::string(7 * 1024, 'x'));
  doc_.load(save(commands.bytes()));
  EXPECT_EQ(doc_.predominantKind(), VORDoc::kRuvCommands);
  // Line, Timestamp and Type lead the lists checked here, so index 3 is the first column that
  // depends on the kind.
  EXPECT_EQ(columnNames().at(3), "MsgSrc");

  doc_.load(save(textBytes("\x01\x02 mixed")));  // one element: no kind reaches a quarter
  EXPECT_EQ(doc_.predominantKind(), VORDoc::kMixed);
  EXPECT_EQ(columnNames(), (std::vector<std::string>{"Line", "Timestamp", "Type", "Data"}));

  VorBuilder can;
  can.data("12:00:00.000 R 09F80123 01\n12:00:00.000 R 09F80123 01\n");
  doc_.load(save(can.bytes()));
  EXPECT_EQ(doc_.predominantKind(), VORDoc::kCanFrames);
  EXPECT_EQ(columnNames().size(), 10u);  // the second "Data" is not added
}

TEST_F(VORDocTest, IteratorsAtTheEdges) {
  EXPECT_TRUE(doc_.begin() == doc_.end());
  // With nothing loaded, an iterator at any position must still answer with defaults: time 0 and
  // source 255.
  const auto none = doc_.iteratorAt(3);
  EXPECT_EQ(none.getTimestamp(), 0u);
  EXPECT_EQ(none.getElement().source, 255);
  auto copy = none;
  ++copy;
  EXPECT_EQ(copy.position(), 3u);  // no document: the position stays

  VorBuilder file;
  file.timeUtc(kT0).data("first").timeUtc(kT0 + 20000000).data("second");
  doc_.load(save(file.bytes()));
  // Positions count the index, not the file: the two TimeUTC tags are hidden, so 1 is "second"
  // although it is the fourth item written.
  const auto at = doc_.iteratorAt(1);
  // The iterator's time is in 100-ns units and the message's below is in milliseconds; both stand
  // for the two seconds between the tags.
  EXPECT_EQ(at.getTimestamp(), 2000u * 10000);
  const auto message = at.getMessage();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(message->data()), message->size()), "second");
  EXPECT_EQ(message->timestamp(), 2000u);
  // The index holds two elements, so 7 lies past its end; getMessage must still return an object,
  // with no bytes in it.
  const auto past = doc_.iteratorAt(7);
  EXPECT_EQ(past.getTimestamp(), 0u);
  EXPECT_EQ(past.getMessage()->size(), 0u);
  EXPECT_EQ(past.getElement().data, nullptr);
}

TEST_F(VORDocTest, KeepsTheFirstTenTimeTags) {
  VorBuilder file;
  for (uint64_t i = 0; i < 12; ++i) file.timeUtc(kT0 + i * 10000);
  doc_.load(save(file.bytes()));
  const auto tags = doc_.timeTags();
  ASSERT_EQ(tags.size(), 10u);
  // The tenth tag is the one for i = 9, so it is the earliest tags that are kept, not the latest.
  EXPECT_EQ(tags[9], kT0 + 90000);
  EXPECT_EQ(doc_.getElementCount(), 12u);
  EXPECT_TRUE(doc_.begin() == doc_.end());  // TimeUTC tags are not shown by default
}

TEST_F(VORDocTest, FiltersSelectTheIndex) {
  VorBuilder file;
  // Tag 5 is the direction marker. Its payload is 0 for received and 1 for sent, which are not the
  // values of VorDirection.
  file.tag(5, {0}).data(envelope(ruv93(130306, 5, 0, {1})));
  file.tag(5, {1}).data(envelope(ruv93(127250, 6, 0, {1})));
  doc_.load(save(file.bytes()));
  ASSERT_EQ(indexed().size(), 2u);
  auto filters = doc_.getFilters();
  // Loading fills both sets with what the file contains, so everything is shown until a caller
  // narrows them.
  EXPECT_EQ(filters->shownPgns, (std::set<uint32_t>{127250, 130306}));
  EXPECT_EQ(filters->shownSources, (std::set<uint8_t>{5, 6}));

  filters->flags |= VORDocFilters::kHideSent;
  doc_.rebuildIndex();
  ASSERT_EQ(indexed().size(), 1u);
  EXPECT_EQ(indexed()[0].pgn, 130306u);

  // The frame from source 6 is the sent one, so kHideSent has to go first or the source filter
  // would leave nothing.
  filters->flags &= ~VORDocFilters::kHideSent;
  filters->shownSources = {6};
  doc_.rebuildIndex();
  ASSERT_EQ(indexed().size(), 1u);
  EXPECT_EQ(indexed()[0].source, 6);

  // An empty source set hides nothing: the frame that remains below comes from source 5.
  filters->shownSources.clear();
  filters->shownPgns = {130306};
  // One element is still expected with rangeLast at 0, so the end of the range is inclusive.
  filters->rangeLast = 0;
  filters->rangeLastEnabled = 1;
  doc_.rebuildIndex();
  EXPECT_EQ(indexed().size(), 1u);
}

// An iterator keeps handing out what it was made from while the document loads another file.
TEST_F(VORDocTest, ReloadDoesNotFreeWhatIteratorsHold) {
  doc_.load(save(textBytes(std::string(3000, 'a')), "a.vor"));
  // 3,000 bytes are stored as 1,024, 1,024 and 952, so position 2 is the short last piece.
  const auto it = doc_.iteratorAt(2);
  const VORElementView before = it.getElement();
  doc_.load(save(textBytes("b"), "b.vor"));
  doc_.clear();
  const VORElementView after = it.getElement();
  ASSERT_EQ(after.length, 3000 - 2048);
  // The same address shows that the iterator still refers to the first file's buffer and not to a
  // copy made on request.
  EXPECT_EQ(after.data, before.data);
  EXPECT_EQ(after.data[after.length - 1], 'a');
  EXPECT_EQ(doc_.getElementCount(), 0u);
}

// A fast-packet message carried one frame per $MXPGN sentence is attached to the sentence that
// completes it.
TEST_F(VORDocTest, WrappedFastPacketIsAttachedToItsLastSentence) {
  auto mxpgn = [](const Bytes& frame) {
    std::string hex;
    // The sentence carries the frame's bytes last to first, hence the reverse walk. The word
    // before them packs priority 3, a length of 8 and source 7 as 0x3807.
    for (auto it = frame.rbegin(); it != frame.rend(); ++it) hex += fmt::format("{:02X}", *it);
    return sentence('$', fmt::format("MXPGN,01F805,{:04X},{}", (3 << 12) | (8 << 8) | 7, hex));
  };
  VorBuilder file;
  file.data(sentence('$', "GPGGA,1"));
  // The low five bits of the first byte number the frames 0, 1 and 2, and the 20 is the message
  // length. The frames bring 6 + 7 + 7 = 20 bytes, so the third one completes it.
  file.data(mxpgn({0x40, 20, 1, 2, 3, 4, 5, 6}));
  file.data(mxpgn({0x41, 7, 8, 9, 10, 11, 12, 13}));
  file.data(mxpgn({0x42, 14, 15, 16, 17, 18, 19, 20}));
  file.data(sentence('$', "PCDIN,01F805,000C72EA,09,0102"));  // whole: nothing to attach
  doc_.load(save(file.bytes()));
  const auto elements = indexed();
  ASSERT_EQ(elements.size(), 5u);
  for (size_t i : {0, 1, 2, 4}) EXPECT_EQ(elements[i].wrappedMessage, nullptr) << i;
  const auto& message = elements[3].wrappedMessage;
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->pgn, 129029u);
  EXPECT_EQ(message->source, 7);
  ASSERT_EQ(message->length, 20u);
  EXPECT_EQ(message->data[19], 20);
}

// A replay thread walks the document while the user loads other files. Each load waits for the
// reader to finish a pass begun after the previous load, so walks and loads overlap however the
// threads are scheduled.
TEST_F(VORDocTest, IteratingWhileReloadingIsSafe) {
  const std::string a = save(textBytes(std::string(5000, 'a')), "a.vor");
  VorBuilder frames;
  for (int i = 0; i < 50; ++i) frames.data(envelope(ruv93(130306, 5, i, {1, 2, 3})));
  const std::string b = save(frames.bytes(), "b.vor");
  doc_.load(a);
  std::atomic<bool> done{false};
  std::atomic<uint64_t> passes{0};
  auto pass = [&] {
    uint64_t sum = 0;
    // end() is asked for at each step and may come from a newer load than the iterator; the walk
    // has to finish all the same.
    for (auto it = doc_.begin(); it != doc_.end(); ++it) {
      const VORElementView e = it.getElement();
      // Every byte is read, so a buffer released too early would actually be touched.
      for (uint16_t i = 0; i < e.length; ++i) sum += e.data[i];
    }
    return sum;
  };
  std::thread reader([&] {
    while (!done) {
      pass();
      ++passes;
      passes.notify_all();
    }
  });
  for (int i = 0; i < 20; ++i) {
    const uint64_t target = passes.load() + 2;  // the one in progress may have begun before
    // wait returns once the count differs from seen, which may be one pass short of the target, so
    // the loop reads it again.
    for (uint64_t seen = passes.load(); seen < target; seen = passes.load()) passes.wait(seen);
    doc_.load(i % 2 ? a : b);
  }
  done = true;
  // The reader uses done, passes and pass by reference, so it must end before they go out of
  // scope.
  reader.join();
  // Each of the 20 loads waited for two more passes, which makes at least 40.
  EXPECT_GE(passes.load(), 40u);
  EXPECT_GT(pass(), 0u) << "the last document, whole";
}

TEST_F(VORDocTest, ObserversAreListedOnce) {
  struct Observer : IVORDocObserver {
  } a, b;
  // A repeated add, a null observer and the removal of one already removed all return 0, like the
  // plain calls.
  EXPECT_EQ(doc_.addObserver(&a), 0);
  EXPECT_EQ(doc_.addObserver(&a), 0);
  EXPECT_EQ(doc_.addObserver(nullptr), 0);
  EXPECT_EQ(doc_.addObserver(&b), 0);
  EXPECT_EQ(doc_.removeObserver(&a), 0);
  EXPECT_EQ(doc_.removeObserver(&a), 0);
}

}  // namespace
}  // namespace Pelorvane
