// Test support: a translation engine over images the test builds, on a clock the test sets, that
// keeps every PGN and sentence it emits.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "nmea/translate/TranslationEngine.h"
#include "nmea/translate/testing/FakeClock.h"
#include "nmea/translate/testing/ImageBuilder.h"

namespace Pelorvane::testing {

// The comma-separated fields of a sentence, the address first.
inline std::vector<std::string> splitFields(const std::string& sentence) {
  // Starting with one empty string keeps back() valid before the first comma. Empty fields are
  // kept: "A,,B" gives "A", "" and "B", and an empty sentence gives one empty field.
  std::vector<std::string> out(1);
  for (char c : sentence) {
    if (c == ',') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// Fill pgns and sentences before start(), which hands their views to the engine; adding records
// afterwards would invalidate those views. Once started, the engine holds pointers to time and to
// this object, so a TestEngine must not be copied or moved.
struct TestEngine {
  FakeClock time{5000};
  PgnImageBuilder pgns;
  SentenceImageBuilder sentences;
  TranslationEngine engine;
  std::vector<N2KMsg_s> sent;
  std::vector<std::string> sentencesSent;
  bool started = false;

  void start() {
    TranslationEngineSetup setup;
    setup.pgns = pgns.view();
    setup.sentences = sentences.view();
    setup.clock = [](void* c) { return static_cast<FakeClock*>(c)->ms; };
    setup.clockContext = &time;
    setup.emitPgn = [](void* c, const PgnMessage* m) {
      N2KMsg_s out;
      pgnMessageToN2k(m, &out);
      static_cast<TestEngine*>(c)->sent.push_back(out);
    };
    setup.emitSentence = [](void* c, const N183Output* s) {
      // Built from pointer and length, so the kept string needs no terminator and owns its
      // characters after the callback returns.
      static_cast<TestEngine*>(c)->sentencesSent.emplace_back(s->text, s->length);
    };
    setup.emitContext = this;
    translationEngineInit(&engine, setup);
    started = true;
  }
  ~TestEngine() {
    // A test that never called start() has an engine that was not initialised, so there is nothing
    // to release.
    if (started) translationEngineRelease(&engine);
  }

  int32_t feed(const std::string& sentence) {
    // Stamped with the test's clock. The text points into the caller's string, which lives until
    // the call returns.
    const N183Text text{time.ms, sentence.size(), sentence.size(), sentence.c_str()};
    return translateN183Input(&engine.n183Input, &text);
  }
  int32_t feed(const N2KMsg_s& message) { return translateN2kInput(&engine.n2kInput, &message); }

  // One forced pass of the PGN transmitter.
  void passN2k() {
    // The flag must stay set until the step function reports the pass finished, and is cleared
    // afterwards so that later steps are not forced.
    engine.n2kController.force = true;
    while (!n2kTransmitStep(&engine.n2kController)) {
    }
    engine.n2kController.force = false;
  }
  // One forced pass of the sentence transmitter.
  void passN183() {
    engine.n183Controller.force = true;
    while (!n183TransmitStep(&engine.n183Controller)) {
    }
    engine.n183Controller.force = false;
  }

  ReposValue_s read183(uint32_t position, uint8_t key = 0, uint8_t instance = 0,
                       bool staging = false) {
    ReposValue_s v;
    reposRead(&engine.n183Values, position, key, instance, staging, &v);
    return v;
  }
  ReposValue_s read2k(uint32_t position, uint8_t key = 0, uint8_t instance = 0) {
    ReposValue_s v;
    reposRead(&engine.n2kValues, position, key, instance, false, &v);
    return v;
  }
  void write2k(uint32_t position, int64_t mantissa, int8_t exponent = 0, uint8_t key = 0,
               uint8_t instance = 0) {
    const ReposValue_s v{mantissa, exponent, 1, 0};
    reposWrite(&engine.n2kValues, position, key, instance, &v, 10);
  }
};

}  // namespace Pelorvane::testing
