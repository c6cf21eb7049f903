// The translation harness: a translation engine run inside the program over a configuration
// image. TranslateN183N2K_Using_HRB_c owns one engine and feeds it NMEA 2000 messages and NMEA
// 0183 sentences; TranslateN183N2KTest adds what a simulation needs: the two repositories over
// the engine's stores, an observer table through which the engine's outputs are delivered as
// message objects, the outputs as RUV buffers and a collector of the NMEA 2000 ones, a count of
// the NMEA 0183 bytes sent, and bounded runs of the two periodic transmitters. The transmit-load
// estimate of the configuration database runs it on a clock of its own, millisecond by
// millisecond, with collecting switched off.
//
// One thread owns a harness; the engine's outputs reach the observers on that thread, inside the
// call that caused them. Failures: a transmitter pass that does not end within 500 steps throws
// DesktopErr -879 ("N183Controller frozen" or "N2KController frozen"); a full output list makes
// the call that filled it throw std::length_error ("list too long") once the engine is done.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/PeloBuf.h"
#include "nmea/nmea0183/N183Msg.h"
#include "nmea/nmea2000/N2KMsg.h"
#include "nmea/translate/DBRecordView.h"
#include "nmea/translate/N2KMsgContainer.h"
#include "nmea/translate/Repository.h"
#include "nmea/translate/TranslationEngine.h"

namespace Pelorvane {

// Receives every message the harness's engine sends.
class IMessageObserver {
 public:
  virtual ~IMessageObserver() = default;
  virtual void onMessage(const IMessage& message) = 0;
};

// A sentence with its own time stamp.
struct N183TimedText {
  uint32_t timeStamp;
  const char* text;
  uint32_t length;
};

class TranslateN183N2K_Using_HRB_c {
 public:
  // An engine over the image's views; `clock` null: the process tick.
  TranslateN183N2K_Using_HRB_c(const IDBAccess& access, TranslateClockFn clock = nullptr,
                               void* clockContext = nullptr);
  virtual ~TranslateN183N2K_Using_HRB_c();
  TranslateN183N2K_Using_HRB_c(const TranslateN183N2K_Using_HRB_c&) = delete;
  TranslateN183N2K_Using_HRB_c& operator=(const TranslateN183N2K_Using_HRB_c&) = delete;

  // The engine's NMEA 2000 input: 0 or -995.
  virtual int32_t feedN2k(const N2KMsg_s& message);
  // The sentence's text, stamped now, into the engine's NMEA 0183 input: 0 or -894.
  virtual int32_t feedN183Message(const N183Msg& message);
  // At most 399 characters of the text, with the record's time stamp: 0 or -894.
  virtual int32_t feedN183Text(const N183TimedText& text);

  TranslationEngine& engine() { return *engine_; }
  uint32_t nowMs();

 protected:
  // The engine's outputs.
  virtual void onSentence(const N183Output& sentence) = 0;
  virtual void onPgn(const PgnMessage& message) = 0;

 private:
  int32_t feedText(uint32_t timeStamp, const char* text, size_t length);

  std::unique_ptr<TranslationEngine> engine_;
};

class ITranslateN183N2KTest {
 public:
  virtual ~ITranslateN183N2KTest() = default;
  virtual int32_t feedN2k(const N2KMsg_s& message) = 0;
  virtual int32_t feedN183String(const std::string& sentence) = 0;
  virtual int32_t feedN183Message(const N183Msg& message) = 0;
  virtual int32_t feedN183Text(const N183TimedText& text) = 0;
  virtual IRepository* getN183Repository() = 0;
  virtual IRepository* getN2kRepository() = 0;
};

class TranslateN183N2KTest : public TranslateN183N2K_Using_HRB_c,
                             public ITranslateN183N2KTest,
                             public IMessageObserver {
 public:
  static constexpr uint32_t kMaxObservers = 10;
  static constexpr uint32_t kStepLimit = 500;
  static constexpr size_t kListLimit = 65536;

  explicit TranslateN183N2KTest(const IDBAccess& access, TranslateClockFn clock = nullptr,
                                void* clockContext = nullptr);
  ~TranslateN183N2KTest() override;

  int32_t feedN2k(const N2KMsg_s& message) override;
  int32_t feedN183String(const std::string& sentence) override;
  int32_t feedN183Message(const N183Msg& message) override;
  int32_t feedN183Text(const N183TimedText& text) override;
  IRepository* getN183Repository() override { return n183Repository_.get(); }
  IRepository* getN2kRepository() override { return n2kRepository_.get(); }
  // A RUV 0x9D buffer: the sentence from byte 2 to the buffer's length. Others: 0, nothing fed.
  int32_t feedRuvN183(const PeloBuf& buffer);

  // The harness's own observer: keeps the outputs as RUV buffers and the NMEA 2000 messages.
  void onMessage(const IMessage& message) override;

  // False when the observer is registered already or the table is full.
  bool addObserver(IMessageObserver* observer);
  void removeObserver(IMessageObserver* observer);
  uint32_t observerCount() const { return observerCount_; }

  // One pass of a transmitter with the force flag set to `force`; DesktopErr -879 when it does
  // not end within 500 steps (the flag then stays as it was set).
  void runN183Test(bool force);
  void runN2kTest(bool force);

  ReposStore_s* getN2kStore() { return &engine().n2kValues; }
  ReposStore_s* getN183Store() { return &engine().n183Values; }
  // The sum of (length + 5) over every sentence sent.
  uint32_t getOutputBytes() const { return outputBytes_; }

  // Whether outputs are kept in the lists and the collector (on at construction); a long
  // simulation that only counts bytes switches it off.
  void setCollecting(bool on) { collecting_ = on; }
  // How many outputs each list keeps at most (65536 at construction).
  void setListLimit(size_t limit) { listLimit_ = limit; }
  const std::vector<std::shared_ptr<PeloBuf>>& n183Outputs() const { return n183Outputs_; }
  const std::vector<std::shared_ptr<PeloBuf>>& n2kOutputs() const { return n2kOutputs_; }
  const N2KMsgContainer& collector() const { return collector_; }

 protected:
  void onSentence(const N183Output& sentence) override;
  void onPgn(const PgnMessage& message) override;

 private:
  // Message objects are only made when someone other than the harness wants them, or it keeps
  // them: a run that only counts bytes allocates nothing.
  bool wantsObjects() const;
  void deliver(const IMessage& message);
  void append(std::vector<std::shared_ptr<PeloBuf>>* list, const std::shared_ptr<PeloBuf>& buffer);
  // Throws the length error a full list left behind.
  void checkLists();

  IMessageObserver* observers_[kMaxObservers] = {};
  uint32_t observerCount_ = 0;
  const IDBAccess& access_;
  uint32_t outputBytes_ = 0;
  bool collecting_ = true;
  bool listFull_ = false;
  size_t listLimit_ = kListLimit;
  std::vector<std::shared_ptr<PeloBuf>> n183Outputs_;
  std::vector<std::shared_ptr<PeloBuf>> n2kOutputs_;
  N2KMsgContainer collector_;
  std::unique_ptr<Repository> n183Repository_;
  std::unique_ptr<Repository> n2kRepository_;
};

}  // namespace Pelorvane
