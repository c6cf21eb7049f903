// Recorded logs as regression tests: every testdata/*.vor loads into exactly the element list of
// its .golden file. QUAYSET_UPDATE_GOLDENS=1 rewrites the goldens (review the diff);
// QUAYSET_WRITE_FIXTURES=1 records the logs again with the writer and a frozen clock. Without it
// the logs are recorded into a throw-away folder and must be the committed ones.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/testing/CommittedFiles.h"
#include "logs/VORDoc.h"
#include "logs/VorFile.h"
#include "logs/testing/TempFolder.h"
#include "logs/testing/VorBytes.h"
#include "nmea/nmea2000/N2KMsg.h"

namespace Pelorvane {
namespace {

using namespace Pelorvane::testing;
namespace fs = std::filesystem;

const fs::path kTestData = QUAYSET_LOGS_TESTDATA;

std::string dumpElement(size_t number, const VORElementView& e) {
  std::string line =
      fmt::format("{:4} t={:>7} v={:02X}/{:02X} s={} d={} fp={} pgn={} src={} len={} ", number,
                  e.time, e.variant.primary, e.variant.secondary, e.variant.status, e.direction,
                  e.fastPacketFlags, e.pgn, e.source, e.length);
  const bool text = e.variant.primary == kVariantSentence || e.variant.primary == kVariantRawText;
  for (uint16_t i = 0; i < e.length && i < 80; ++i) {
    const uint8_t c = e.data[i];
    if (!text) {
      line += fmt::format("{:02X}", c);
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\n') {
      line += "\\n";
    } else {
      line += static_cast<char>(c);
    }
  }
  if (e.wrappedMessage) {
    line += fmt::format(" wrapped pgn={} src={} len={}", e.wrappedMessage->pgn,
                        e.wrappedMessage->source, e.wrappedMessage->length);
  }
  return line + "\n";
}

std::string dumpLog(const fs::path& path) {
  VORDoc doc;
  doc.load(path.string());
  doc.getFilters()->flags |= VORDocFilters::kShowTimeTags | VORDocFilters::kShowFastPacketParts;
  doc.rebuildIndex();
  std::string out =
      fmt::format("kind={} elements={}\n", doc.predominantKind(), doc.getElementCount());
  size_t number = 0;
  for (auto it = doc.begin(); it != doc.end(); ++it) out += dumpElement(number++, it.getElement());
  return out;
}

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(VorFixtures, LoadAsTheirGoldens) {
  const bool update = std::getenv("QUAYSET_UPDATE_GOLDENS") != nullptr;
  size_t logs = 0;
  for (const auto& entry : fs::directory_iterator(kTestData)) {
    if (entry.path().extension() != ".vor") continue;
    ++logs;
    const std::string dump = dumpLog(entry.path());
    fs::path golden = entry.path();
    golden.replace_extension(".golden");
    if (update) {
      std::ofstream(golden, std::ios::binary) << dump;
      continue;
    }
    EXPECT_EQ(dump, readText(golden)) << entry.path().filename();
  }
  EXPECT_GE(logs, 4u);
}

// ---- recording the fixtures

// The bytes a gateway sends for one NMEA 2000 message of the given data, as a 0x93 frame.
Bytes gatewayFrame(uint32_t pgn, uint8_t source, uint32_t timeMs, const Bytes& data) {
  return envelope(ruv93(pgn, source, timeMs, data));
}

void record(const fs::path& folder, const std::string& name, const std::vector<Bytes>& blocks) {
  uint64_t now = 0x01DC6B0000000000ULL;
  VorFile vor("VorRx fixture", [&] { return now += 10000; });  // 1 ms per reading
  ASSERT_EQ(vor.open((folder / name).string()), 0);
  for (const Bytes& block : blocks) vor.write(block.data(), block.size());
  vor.close();
}

Bytes text(const std::string& s) { return textBytes(s); }

std::string mxpgn(uint32_t pgn, uint8_t source, const Bytes& frame) {
  std::string hex;
  for (auto it = frame.rbegin(); it != frame.rend(); ++it) hex += fmt::format("{:02X}", *it);
  const unsigned attributes = (3u << 12) | static_cast<unsigned>(frame.size() << 8) | source;
  return sentence('$', fmt::format("MXPGN,{:06X},{:04X},{}", pgn, attributes, hex));
}

// The committed logs are what the writer makes of these blocks today: a change to the writer or
// to the format fails here until the logs are recorded again (and their goldens reviewed).
TEST(VorFixtures, Record) {
  const bool write = std::getenv("QUAYSET_WRITE_FIXTURES") != nullptr;
  TempFolder scratch;
  const fs::path folder = write ? kTestData : scratch.path();
  Bytes fastPacket = {0xD0, 0, 0, 0xFF, 0x23, 0x05, 0xF8, 0x0D, 0x41, 0x10, 0x27, 0x00, 0x00};
  for (uint8_t i = 0; i < 43; ++i) fastPacket.push_back(static_cast<uint8_t>(i * 13));
  fastPacket[1] = static_cast<uint8_t>(fastPacket.size());
  Bytes noisy = {0x00, 0xFF, 0x10, 0x02, 0x93};  // noise and a frame start that never ends
  record(folder, "n2k_frames.rx",
         {gatewayFrame(127250, 5, 1000, {0x00, 0x1B, 0x10, 0xFF, 0x7F, 0, 0, 0xFD}),
          gatewayFrame(130306, 5, 1100, {0x00, 0x10, 0x27, 0x20, 0x4E, 0xFA, 0xFF, 0xFF}),
          envelope(fastPacket), noisy,
          gatewayFrame(127250, 5, 1200, {0x01, 0x1B, 0x10, 0xFF, 0x7F, 0, 0, 0xFD}),
          envelope(ruv93(126720, 5, 1300, {0x11, 0x99, 0xA0, 0x01})),
          envelope(ruv93(126720, 5, 1400, {0x11, 0x99, 0xA3, 0x01}))});
  record(folder, "sentences.rx",
         {text(sentence('$', "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")),
          text(sentence('$', "GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W")),
          text("$GPHDT,274.07,T*00\r\n"),  // a wrong checksum
          text(sentence('!', "AIVDM,1,1,,A,15M67FC000G?ufbE`FepT@3n00Sa,0")),
          text("free text between sentences\r\n"),
          text(sentence('!', "PZVRB,1,1," + armour({0xA0, 0x01, 0x02}))),
          text("$GPGLL,4916.45,N,12311.12,W,225444,A")});  // cut off at the end
  Bytes frame0 = {0x40, 20, 1, 2, 3, 4, 5, 6}, frame1 = {0x41, 7, 8, 9, 10, 11, 12, 13},
        frame2 = {0x42, 14, 15, 16, 17, 18, 19, 20};
  record(folder, "wrapped_n2k.rx",
         {text(mxpgn(129029, 7, frame0)), text(mxpgn(129029, 7, frame1)),
          text(mxpgn(129029, 7, frame2)),
          text(sentence('$', "PCDIN,01F801,000C72EA,09,0102030405060708"))});
  record(folder, "can_text.rx",
         {text("12:00:00.000 R 09F80123 01 02 03 04 05 06 07 08\r\n"),
          text("12:00:00.100 R 09F80523 40 14 01 02 03 04 05 06\r\n"),
          text("12:00:00.110 R 09F80523 41 07 08 09 0A 0B 0C 0D\r\n"),
          text("12:00:00.120 R 09F80523 42 0E 0F 10 11 12 13 14\r\n"),
          text("12:00:00.200 T 09F80123 01 02 03 04 05 06 07 0G\r\n"),  // not hexadecimal
          text("Rx 1300 09 F8 01 23 01 02 03 04 05 06 07 08\r\n"),
          text("Tx 1400 09 F8 01 23 01 02 03 04 05 06 07 08\r\n")});
  if (!write) {
    EXPECT_EQ(Testing::differencesFromCommitted(folder, kTestData), "");
  }
}

}  // namespace
}  // namespace Pelorvane
