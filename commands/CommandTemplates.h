// Building blocks of the main application's command classes: a command whose one reply is
// decoded into the caller's record, and the shapes of request that many commands share (no
// payload, one byte). Built and run by the end point on the caller's thread (see Command).
#pragma once

#include <algorithm>
#include <cstdint>

#include "commands/Command.h"
#include "commands/MainAppRequests.h"

namespace Pelorvane {

inline DecodeAck_s& ackOf(DecodeAck_s& record) { return record; }
template <typename Record>
DecodeAck_s& ackOf(Record& record) {
  return record.ack;
}

// One reply, decoded by `Decode` into the caller's record; stamped when it decodes, and the
// command completes with the decoder's code or else the device's error.
template <typename Record, int32_t (*Decode)(const PeloBuf_s*, Record*)>
class ReplyCommand : public Command {
 public:
  ReplyCommand(Record* reply, Encrypt* cipher, uint32_t replyKey, uint32_t timeoutMs,
               uint32_t maxRetries)
      : Command(cipher, replyKey, timeoutMs, maxRetries), reply_(reply) {}

  // Without a record nothing is sent: -1998.
  int execute(std::shared_ptr<EndPoint> endPoint) override {
    return reply_ != nullptr ? Command::execute(std::move(endPoint)) : ZVR_MISSING_OBJECT;
  }

  void onResponse(const PeloBuf_s& frame) override {
    const int rc = Decode(&frame, reply_);
    if (rc == 0) stampReply(ackOf(*reply_));
    complete(rc, ackOf(*reply_).header);
  }

 protected:
  Record* reply_;
};

// The base time-out and retries of a command class, as the end point reads them.
template <uint32_t BaseMs, uint32_t Retries>
struct CommandPolicy {
  static constexpr uint32_t kBaseTimeoutMs = BaseMs;
  static constexpr uint32_t kRetries = Retries;
};

// A request without payload: A1 01 id.
template <uint8_t Id, typename Record, int32_t (*Decode)(const PeloBuf_s*, Record*),
          uint32_t BaseMs, uint32_t Retries>
class BareRequest : public ReplyCommand<Record, Decode>, public CommandPolicy<BaseMs, Retries> {
 public:
  BareRequest(Record* reply, Encrypt* cipher, uint32_t timeoutMs)
      : ReplyCommand<Record, Decode>(reply, cipher, mainAppReplyKey(Id), timeoutMs, Retries) {}
  int encode() override { return encodeMainAppRequest(this->request(), Id); }
};

// A request of one byte: A1 02 id value.
template <uint8_t Id, typename Record, int32_t (*Decode)(const PeloBuf_s*, Record*),
          uint32_t BaseMs, uint32_t Retries>
class U8Request : public ReplyCommand<Record, Decode>, public CommandPolicy<BaseMs, Retries> {
 public:
  U8Request(uint8_t value, Record* reply, Encrypt* cipher, uint32_t timeoutMs)
      : ReplyCommand<Record, Decode>(reply, cipher, mainAppReplyKey(Id), timeoutMs, Retries),
        value_(value) {}
  int encode() override { return encodeMainAppU8(this->request(), Id, value_); }

 private:
  uint8_t value_;
};

// A count and a copy of the caller's bytes (at most `Room` are kept; the encoder refuses a count
// above its limit, so nothing is cut).
template <uint8_t Id, typename Record, int32_t (*Decode)(const PeloBuf_s*, Record*),
          uint32_t BaseMs, uint32_t Retries,
          int32_t (*Encode)(PeloBuf_s*, uint32_t, const uint8_t*)>
class CountedRequest : public ReplyCommand<Record, Decode>, public CommandPolicy<BaseMs, Retries> {
 public:
  CountedRequest(uint32_t count, const uint8_t* bytes, Record* reply, Encrypt* cipher,
                 uint32_t timeoutMs)
      : ReplyCommand<Record, Decode>(reply, cipher, mainAppReplyKey(Id), timeoutMs, Retries),
        count_(count),
        missing_(bytes == nullptr && count != 0) {
    const uint32_t kept = std::min(count, kMaxCountedBytes);
    if (!missing_) std::copy(bytes, bytes + kept, bytes_);
  }
  int encode() override {
    if (missing_) return ZVR_MISSING_OBJECT;
    return Encode(this->request(), count_, bytes_);
  }

 private:
  uint32_t count_;
  bool missing_;
  uint8_t bytes_[kMaxCountedBytes] = {};
};

}  // namespace Pelorvane
