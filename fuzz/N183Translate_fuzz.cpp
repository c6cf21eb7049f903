// Arbitrary sentences, and arbitrary AIS payloads, through the translation engine's NMEA 0183
// input over a fixed gateway configuration, with both transmitters run over what that leaves in
// the stores. Device and log text is untrusted: nothing may read or write out of bounds, every
// stream must be closed again when an input returns, and no output may exceed its buffer.
//
// Input: a first byte of 0x01 makes the rest one AIS payload (also sent armoured as a VDM
// group); otherwise the input is lines of sentences.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "nmea/translate/N183Input.h"
#include "nmea/translate/TranslationEngine.h"
// The gateway's configuration is built the way the tests build theirs.
#include "nmea/translate/testing/ImageBuilder.cpp"

namespace {

using Pelorvane::Fuzz::require;

using namespace Pelorvane;

uint32_t gClockMs = 1;

struct Gateway {
  testing::PgnImageBuilder pgns;
  testing::SentenceImageBuilder sentences;
  DBPgnView pgnView;
  DBSentenceView sentenceView;

  Gateway() {
    const uint8_t both = kSentenceReceive | kSentenceTransmit;
    for (const char* f : {"DBT", "DPT", "DTM", "GGA", "GLL", "GNS", "GRS", "GSA", "GST",
                          "GSV", "HDG", "HDT", "MDA", "MTW", "MWV", "RMB", "RMC", "ROT",
                          "RPM", "RSA", "VDM", "VDO", "VHW", "VLW", "VTG", "XTE", "ZDA"}) {
      sentences.linkedSentence(f, both, 1000);
    }
    testing::addDscSentences(sentences, both);
    for (uint32_t pgn :
         {127245u, 127250u, 127488u, 128259u, 128267u, 129025u, 129026u, 129029u, 129038u, 129039u,
          129040u, 129041u, 129283u, 129284u, 129540u, 129547u, 129793u, 129794u, 129795u, 129797u,
          129798u, 129801u, 129802u, 129808u, 129809u, 129810u, 130306u, 130310u, 130312u}) {
      pgns.linkedPgn(pgn, kPgnReceive | kPgnTransmit | 3, 1000);
    }
    pgnView = pgns.view();
    sentenceView = sentences.view();
  }
};

// A fresh engine for every input, so a crash replays from its input alone.
struct Harness {
  TranslationEngine engine;

  explicit Harness(const Gateway& gateway) {
    TranslationEngineSetup setup;
    setup.pgns = gateway.pgnView;
    setup.sentences = gateway.sentenceView;
    setup.clock = [](void*) { return gClockMs; };
    setup.emitPgn = [](void*, const PgnMessage* m) {
      require(m->length <= kPgnCapacity, "a PGN longer than its buffer");
    };
    setup.emitSentence = [](void*, const N183Output* s) {
      require(s->length <= kOutputChars, "a sentence longer than its buffer");
      require(s->length > 0 && (s->text[0] == '$' || s->text[0] == '!'),
              "a sentence without start");
    };
    translationEngineInit(&engine, setup);
    engine.n183Input.options = kN183OptionProprietary;
  }
  ~Harness() { translationEngineRelease(&engine); }
};

void passes(TranslationEngine& e) {
  e.n183Controller.force = true;
  e.n2kController.force = true;
  uint32_t steps = 0;
  while (!n183TransmitStep(&e.n183Controller))
    require(++steps < 100000, "a sentence pass never ends");
  steps = 0;
  while (!n2kTransmitStep(&e.n2kController)) require(++steps < 100000, "a PGN pass never ends");
  e.n183Controller.force = false;
  e.n2kController.force = false;
}

void feed(TranslationEngine& e, std::string_view line) {
  const N183Text text{gClockMs, line.size(), line.size(), line.data()};
  const int32_t r = translateN183Input(&e.n183Input, &text);
  require(r == 0 || r == kErrSentenceText || r == kErrChecksum, "an unexpected result");
  require(!sinkIsOpen(&e.events), "a stream left open");
}

// A line as the port's reader hands it on, checked and without its checksum, and as it stands.
void feedLine(TranslationEngine& e, std::string_view line) {
  if (const size_t star = line.find('*'); star != std::string_view::npos) {
    feed(e, line.substr(0, star));
  }
  feed(e, line);
}

// The payload as the VDM group a transmitter would send.
void feedArmoured(TranslationEngine& e, const uint8_t* payload, size_t size) {
  std::string chars;
  const size_t bits = size * 8;
  for (size_t i = 0; i < bits; i += 6) {
    uint32_t v = 0;
    for (size_t k = 0; k < 6; ++k) {
      const size_t bit = i + k;
      v = v << 1 | (bit < bits ? (payload[bit / 8] >> (7 - bit % 8)) & 1 : 0);
    }
    chars += static_cast<char>(v < 40 ? v + 48 : v + 56);
  }
  const size_t total = (chars.size() + 59) / 60;
  for (size_t n = 0; n < total && total < 10; ++n) {
    const std::string s = "!AIVDM," + std::to_string(total) + "," + std::to_string(n + 1) +
                          ",3,B," + chars.substr(n * 60, 60) + ",0";
    feed(e, s);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Gateway* gateway = new Gateway;
  Harness harness(*gateway);
  TranslationEngine& e = harness.engine;
  gClockMs += 1000;
  if (size > 0 && data[0] == 0x01) {
    const size_t n = size - 1 < kAisPayloadBytes ? size - 1 : kAisPayloadBytes;
    decodeAisPayload(&e.n183Input, data + 1, static_cast<uint32_t>(n * 8));
    endConverterSession(&e.events);
    require(!sinkIsOpen(&e.events), "a stream left open");
    feedArmoured(e, data + 1, size - 1);
  } else {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      feedLine(e, text.substr(start, end - start));
      start = end + 1;
    }
  }
  passes(e);
  return 0;
}
