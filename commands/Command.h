// One BEM command for one end-point operation: owns the request buffer, the reply observer that
// waits under the command's reply key on the protocol's message front end, the result slot the
// reply completes, and the retry loop. execute() blocks the calling thread, never the runtime's
// worker (which delivers the reply); onResponse() runs on that worker. Returns 0, the device's
// error, a decoder or encoder code, -1998 (no protocol or message front end), -2987 (stream
// closed), -2990 (no reply after the retries) or -2991 (exception while sending or waiting).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "commands/DecodeAck.h"
#include "foundation/PeloBuf.h"
#include "foundation/ZVRErrorCode.h"
#include "link/IStreamObserver_s.h"

namespace Pelorvane {

class EndPoint;
class Encrypt;
class Protocol;

class Command {
 public:
  // `timeoutMs` is one attempt's wait, already scaled by the end point's time-out policy.
  Command(Encrypt* cipher, uint32_t replyKey, uint32_t timeoutMs, uint32_t maxRetries);
  virtual ~Command();
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // At most (maxRetries + 1) attempts of timeoutMs each; every attempt encodes anew.
  virtual int execute(std::shared_ptr<EndPoint> endPoint);
  // Writes the whole request into request(); a nonzero result fails the command unsent.
  virtual int encode() = 0;
  // One reply frame under the reply key, on the receive worker.
  virtual void onResponse(const PeloBuf_s& frame);

  uint32_t replyKey() const { return replyKey_; }
  uint32_t retryCount() const { return retryCount_; }

 protected:
  PeloBuf_s* request() { return &request_.body(); }
  // The result is rc, or the header's error when rc is 0. Only the first completion counts.
  void complete(int rc, const BemResponseHeader_s& header);
  // True once the current attempt has a result: later frames are dropped unread.
  bool isCompleted();
  // Reply clock := process clock, round trip := reply clock - send time.
  void stampReply(DecodeAck_s& ack) const;
  // The common reply handling: decode, stamp on success, complete.
  template <typename Record>
  void completeWith(int (*decoder)(const PeloBuf_s*, Record*), const PeloBuf_s& frame,
                    Record* record) {
    const int rc = decoder(&frame, record);
    if (rc == 0) stampReply(record->ack);
    complete(rc, record->ack.header);
  }

 private:
  class ReplyObserver : public StreamObserver {
   public:
    explicit ReplyObserver(Command& command) : command_(command) {}
    void onN2kMessage(PeloBuf_s& message) override { command_.deliver(message); }
    void onN183Message(PeloBuf_s& message) override { command_.deliver(message); }
    void onCommandReply(PeloBuf_s& message) override { command_.deliver(message); }
    void onStreamEvent(int code) override {
      if (code == ZVR_STREAM_CLOSED) command_.complete(code, BemResponseHeader_s{});
    }

   private:
    Command& command_;
  };

  int attempt(EndPoint& endPoint);
  void deliver(const PeloBuf_s& frame);
  void resetResult();
  // Waits for the result until `timeoutMs` passes on the process's wait clock; false on time-out.
  bool waitResult(int& result);
  void unregister();

  Encrypt* cipher_;
  ReplyObserver observer_{*this};
  PeloBuf request_;
  const uint32_t replyKey_;
  const uint32_t timeoutMs_;
  const uint32_t maxRetries_;
  uint32_t retryCount_ = 0;
  std::atomic<uint64_t> sendTimeMs_{0};
  std::shared_ptr<Protocol> protocol_;

  std::mutex resultMutex_;
  std::condition_variable_any resultReady_;
  bool hasResult_ = false;
  int result_ = 0;
};

}  // namespace Pelorvane
