/*
 * Wraps a translation engine in two layers. The base class routes the engine's output callbacks to
 * virtual functions and passes messages and text to its inputs. The derived harness turns outputs
 * into message objects and hands them to its observer table, where it is itself the first entry
 * and keeps what it receives. Outputs arrive while the engine is still running, so a full list is
 * only flagged at that point, and checkLists throws once the engine has returned.
 */
#include "nmea/translate/TranslateN183N2KTest.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "foundation/DesktopErr.h"

namespace Pelorvane {
namespace {

constexpr size_t kTextBuffer = 400;
constexpr uint32_t kSentenceOverhead = 5;  // start, checksum and line end
constexpr int32_t kFrozen = -879;
// First byte of a RUV buffer that holds an NMEA 2000 message; onMessage sorts the outputs by it.
constexpr uint8_t kRuvN2k = 0x94;

}  // namespace

// ---------------------------------------------------------------- the engine's owner

TranslateN183N2K_Using_HRB_c::TranslateN183N2K_Using_HRB_c(const IDBAccess& access,
                                                           TranslateClockFn clock,
                                                           void* clockContext)
    : engine_(std::make_unique<TranslationEngine>()) {
  TranslationEngineSetup setup;
  setup.pgns = access.pgnView();
  setup.sentences = access.sentenceView();
  setup.clock = clock;
  setup.clockContext = clockContext;
  // The callbacks capture nothing and find this object through the context pointer, so the harness
  // must stay at one address for as long as the engine lives.
  setup.emitContext = this;
  setup.emitSentence = [](void* c, const N183Output* s) {
    static_cast<TranslateN183N2K_Using_HRB_c*>(c)->onSentence(*s);
  };
  setup.emitPgn = [](void* c, const PgnMessage* m) {
    static_cast<TranslateN183N2K_Using_HRB_c*>(c)->onPgn(*m);
  };
  translationEngineInit(engine_.get(), setup);
}

TranslateN183N2K_Using_HRB_c::~TranslateN183N2K_Using_HRB_c() {
  translationEngineRelease(engine_.get());
}

uint32_t TranslateN183N2K_Using_HRB_c::nowMs() { return clockNowMs(&engine_->clock); }

int32_t TranslateN183N2K_Using_HRB_c::feedN2k(const N2KMsg_s& message) {
  return translateN2kInput(&engine_->n2kInput, &message);
}

int32_t TranslateN183N2K_Using_HRB_c::feedText(uint32_t timeStamp, const char* text,
                                               size_t length) {
  char copy[kTextBuffer] = {};
  // Longer text is cut to 399 characters. The copy starts zeroed, so a terminator follows the text
  // even at full length.
  const size_t n = std::min(length, kTextBuffer - 1);
  if (text != nullptr) std::memcpy(copy, text, n);
  const N183Text record{timeStamp, n, kTextBuffer, copy};
  return translateN183Input(&engine_->n183Input, &record);
}

int32_t TranslateN183N2K_Using_HRB_c::feedN183Message(const N183Msg& message) {
  const std::string_view text = message.getText();
  return feedText(nowMs(), text.data(), text.size());
}

int32_t TranslateN183N2K_Using_HRB_c::feedN183Text(const N183TimedText& text) {
  // Null text is fed as an empty record, whatever length it claims.
  return feedText(text.timeStamp, text.text, text.text != nullptr ? text.length : 0);
}

// ---------------------------------------------------------------- the harness

TranslateN183N2KTest::TranslateN183N2KTest(const IDBAccess& access, TranslateClockFn clock,
                                           void* clockContext)
    : TranslateN183N2K_Using_HRB_c(access, clock, clockContext),
      access_(access),
      collector_(kListLimit),
      n183Repository_(std::make_unique<Repository>("n183", &engine().n183Values)),
      n2kRepository_(std::make_unique<Repository>("n2k", &engine().n2kValues)) {
  addObserver(this);
}

TranslateN183N2KTest::~TranslateN183N2KTest() {
  // The repositories go first, then the lists and the collector; the engine last (the base).
  n183Repository_.reset();
  n2kRepository_.reset();
}

bool TranslateN183N2KTest::addObserver(IMessageObserver* observer) {
  if (observer == nullptr || observerCount_ >= kMaxObservers) return false;
  for (uint32_t i = 0; i < observerCount_; ++i) {
    if (observers_[i] == observer) return false;
  }
  observers_[observerCount_++] = observer;
  return true;
}

void TranslateN183N2KTest::removeObserver(IMessageObserver* observer) {
  for (uint32_t i = 0; i < observerCount_; ++i) {
    if (observers_[i] != observer) continue;
    // Closes the gap and keeps the order, so entries 0 to observerCount_ - 1 are never null and
    // the loops need no check. An observer that is not in the table changes nothing.
    for (uint32_t k = i + 1; k < observerCount_; ++k) observers_[k - 1] = observers_[k];
    observers_[--observerCount_] = nullptr;
    return;
  }
}

int32_t TranslateN183N2KTest::feedN2k(const N2KMsg_s& message) {
  const int32_t result = TranslateN183N2K_Using_HRB_c::feedN2k(message);
  checkLists();
  return result;
}

int32_t TranslateN183N2KTest::feedN183String(const std::string& sentence) {
  const N183TimedText text{nowMs(), sentence.c_str(), static_cast<uint32_t>(sentence.size())};
  // Goes through the virtual feedN183Text, which already checks the lists.
  return feedN183Text(text);
}

int32_t TranslateN183N2KTest::feedN183Message(const N183Msg& message) {
  // The base version goes straight to feedText and not through feedN183Text, so this override
  // needs its own list check.
  const int32_t result = TranslateN183N2K_Using_HRB_c::feedN183Message(message);
  checkLists();
  return result;
}

int32_t TranslateN183N2KTest::feedN183Text(const N183TimedText& text) {
  const int32_t result = TranslateN183N2K_Using_HRB_c::feedN183Text(text);
  checkLists();
  return result;
}

int32_t TranslateN183N2KTest::feedRuvN183(const PeloBuf& buffer) {
  const PeloBuf_s& b = buffer.body();
  if (b.data == nullptr || b.length < 1 || b.data[0] != N183Msg::kRuvId) return 0;
  // Two header bytes come before the sentence, so a 15-byte buffer gives 13 characters and a
  // one-byte buffer an empty sentence. The length comes from the buffer, not from header byte 1.
  const size_t length = b.length >= 2 ? static_cast<size_t>(b.length) - 2 : 0;
  return feedN183String(std::string(reinterpret_cast<const char*>(b.data) + 2, length));
}

bool TranslateN183N2KTest::wantsObjects() const {
  if (collecting_) return true;
  for (uint32_t i = 0; i < observerCount_; ++i) {
    // The harness's own entry does not count, because with collecting off its onMessage discards
    // everything.
    if (observers_[i] != this) return true;
  }
  return false;
}

void TranslateN183N2KTest::deliver(const IMessage& message) {
  for (uint32_t i = 0; i < observerCount_; ++i) observers_[i]->onMessage(message);
}

void TranslateN183N2KTest::onSentence(const N183Output& sentence) {
  const uint32_t length = std::min<uint32_t>(sentence.length, kTextBuffer - 1);
  // Counted before the early return, so the total stays right when no message objects are made. A
  // 60-character sentence adds 65.
  outputBytes_ += length + kSentenceOverhead;
  if (!wantsObjects()) return;
  const N183Msg message(N183TextRecord{sentence.tick, length, sentence.text});
  deliver(message);
}

void TranslateN183N2KTest::onPgn(const PgnMessage& message) {
  if (!wantsObjects()) return;
  N2KMsg_s record;
  pgnMessageToN2k(&message, &record);
  const N2KMsg n2k(record);  // empty when the engine's length reaches 224
  deliver(n2k);
}

void TranslateN183N2KTest::append(std::vector<std::shared_ptr<PeloBuf>>* list,
                                  const std::shared_ptr<PeloBuf>& buffer) {
  if (list->size() >= listLimit_) {
    // Drops the buffer and only sets the flag: the engine is still on the call stack here, and an
    // exception would unwind through it.
    listFull_ = true;
    return;
  }
  list->push_back(buffer);
}

void TranslateN183N2KTest::onMessage(const IMessage& message) {
  // The harness stays registered with collecting off, and another observer can still cause
  // deliveries, so the test is needed here too.
  if (!collecting_) return;
  const std::shared_ptr<PeloBuf> ruv = message.toRuvBuffer();
  // Without this, an empty buffer would have no id byte to read.
  if (ruv == nullptr || ruv->body().length == 0) return;
  const uint8_t id = ruv->body().data[0];
  if (id == kRuvN2k) {
    append(&n2kOutputs_, ruv);
    const auto* n2k = dynamic_cast<const N2KMsg*>(&message);
    // The collector was built with the fixed kListLimit, so a lower limit from setListLimit has to
    // be tested separately. The size test comes first, so nothing is added past it.
    if (n2k != nullptr && (collector_.size() >= listLimit_ || !collector_.add(*n2k))) {
      listFull_ = true;
    }
  } else if (id == N183Msg::kRuvId) {
    append(&n183Outputs_, ruv);
  }
}

void TranslateN183N2KTest::checkLists() {
  if (!listFull_) return;
  // Cleared before the throw, so the error is reported once. The lists keep their contents, and
  // the next dropped output sets the flag again.
  listFull_ = false;
  throw std::length_error("list too long");
}

namespace {

// One pass of a transmitter: its step until it reports the pass ended, at most 500 times.
template <class Controller, class Step>
void runPass(Controller& c, Step step, bool force, const char* frozen, const char* origin) {
  c.force = force;
  bool ended = false;
  // Stops at the first step that returns true; a pass that ends exactly on its 500th step still
  // counts as ended.
  for (uint32_t n = 0; n < TranslateN183N2KTest::kStepLimit && !ended; ++n) ended = step(&c);
  if (!ended) throw DesktopErr(kFrozen, frozen, origin);
  c.force = false;
}

}  // namespace

void TranslateN183N2KTest::runN183Test(bool force) {
  runPass(engine().n183Controller, n183TransmitStep, force, "N183Controller frozen",
          "HRB::runN183Test");
  checkLists();
}

void TranslateN183N2KTest::runN2kTest(bool force) {
  runPass(engine().n2kController, n2kTransmitStep, force, "N2KController frozen",
          "HRB::runN2kTest");
  checkLists();
}

}  // namespace Pelorvane
