// Reads NMEA 0183 sentences out of a byte stream and hands each on as a sentence message (RUV
// 0x9D: identifier, text length, the text from "$" or "!" up to, not including, the "*").
// The line carries noise, cut sentences and corrupted bytes, so the reader is a byte-driven state
// machine: a wrong checksum, a character no sentence may hold, an address too short or too long,
// a text above 254 characters or a line end the options forbid drops the sentence in progress
// silently; a "$" or "!" anywhere starts a sentence afresh, and bytes between sentences are
// skipped. With tag blocks enabled, a good block directly before a sentence gives it a tag record;
// tag-block failures go to the error observer.
//
// deserialise() runs on one thread at a time; the counters may be read from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "foundation/PeloBuf.h"
#include "link/IStreamDeserialiser.h"
#include "link/RuvMessage.h"
#include "link/TagBlock.h"

namespace Pelorvane {

struct N183ReaderOptions {
  // 1: a checksum must be followed by CR LF, and a sentence without checksum must end in CR LF.
  int32_t crLfMode = 0;
  // Non-zero: a line end inside the text drops the sentence, so every sentence needs a checksum.
  uint8_t checksumRequired = 0;
  // 0: "\" has no tag meaning; non-zero: "\" between sentences opens a tag block; 2: the block's
  // fields also fill the tag record of the sentence that follows.
  int32_t tagBlockMode = 0;
};

// Makes the delivered message in place of a plain RuvMessage; nullptr to fall back to one.
class IN183MessageFactory {
 public:
  virtual ~IN183MessageFactory() = default;
  virtual std::shared_ptr<Ruv::RuvMessage> make(const PeloBuf_s& bytes, IEndpoint* context) = 0;
};

class StreamDeserialiser_N183 : public IStreamDeserialiser {
 public:
  static constexpr size_t kMaxTextChars = 254;
  static constexpr size_t kMaxAddressChars = 31;

  // None is owned; the factory and observer may be null and must outlive the reader.
  StreamDeserialiser_N183(IN183MessageFactory* factory, const N183ReaderOptions& options,
                          ITagBlockErrorObserver* errorObserver);
  StreamDeserialiser_N183(const StreamDeserialiser_N183&) = delete;
  StreamDeserialiser_N183& operator=(const StreamDeserialiser_N183&) = delete;

  // The callback gets each sentence and the characters it took on the line (start character,
  // checksum and the line end it was delivered at included). Without a callback sentences are
  // read and dropped.
  void deserialise(const uint8_t* bytes, size_t count, IEndpoint* context,
                   IStreamDeserialiserCallback* callback) override;
  // Characters of delivered sentences, of the line ends after them and of good tag blocks.
  uint32_t deliveredByteCount() const override {
    return publishedDelivered_.load(std::memory_order_acquire);
  }
  // Characters of the sentence in progress once its address is complete, else 0.
  uint32_t pendingByteCount() const override {
    return publishedPending_.load(std::memory_order_acquire);
  }
  uint32_t lengthErrorCount() const override { return 0; }

 private:
  enum State : uint8_t {
    kIdle = 0,
    kAddress = 1,
    kBody = 2,
    kChecksumHigh = 3,
    kChecksumLow = 4,
    kWaitLf = 5,
    kWaitCr = 6,
    kTag = 7,
  };

  void step(uint8_t ch, IEndpoint* context, IStreamDeserialiserCallback* callback);
  void idleChar(uint8_t ch);
  void addressChar(uint8_t ch);
  void bodyChar(uint8_t ch, IEndpoint* context, IStreamDeserialiserCallback* callback);
  void tagChar(uint8_t ch);
  // Body characters that need no decision one by one; returns how many were taken.
  size_t takeRun(const uint8_t* p, const uint8_t* end);
  bool makeRoom(uint64_t n);
  void startSentence(uint8_t ch);
  void openBody();
  void dropSentence();
  void openTag();
  void closeTag();
  void tagError(int code);
  void fillTagRecord(const TagBlock& block);
  void deliver(IEndpoint* context, IStreamDeserialiserCallback* callback);
  void publish();

  IN183MessageFactory* factory_;
  N183ReaderOptions options_;
  ITagBlockErrorObserver* errorObserver_;

  State state_ = kIdle;
  char address_[kMaxAddressChars + 1] = {};
  uint8_t addressLength_ = 0;
  bool proprietaryDollar_ = false;
  uint8_t xorSum_ = 0;
  uint8_t checksumHigh_ = 0;
  uint32_t sentenceChars_ = 0;
  uint32_t deliveredChars_ = 0;
  bool bodyOpen_ = false;
  bool afterSentence_ = false;
  uint32_t startTick_ = 0;
  PeloBuf buffer_;
  std::string tagText_;
  Ruv::RuvTagRecord tagRecord_{};
  bool tagRecordValid_ = false;
  IEndpoint* tagContext_ = nullptr;
  std::atomic<uint32_t> publishedDelivered_{0};
  std::atomic<uint32_t> publishedPending_{0};
};

// A reader in its initial state, owned by the caller; all three arguments may be null (no options
// means all of them 0). nullptr when memory runs out.
std::unique_ptr<IStreamDeserialiser> makeN183Deserialiser(
    IN183MessageFactory* factory = nullptr, const N183ReaderOptions* options = nullptr,
    ITagBlockErrorObserver* errorObserver = nullptr);

}  // namespace Pelorvane
