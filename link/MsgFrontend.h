// Routes device replies and unsolicited reports, by reply key ((identifier << 8) | command
// identifier), to the observers registered under that key: the one-shot observers of running
// commands and the standing observers of unsolicited messages. Registrations are queued and
// applied before every dispatch, so a command that registers before it sends always finds its
// registration in place, and an observer whose unregistration is queued is never called again
// and may be destroyed at once. Any thread may register and send; replies are dispatched on the
// runtime's worker under the receive lock, sends are one at a time under the send lock.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "link/IStreamObserver_s.h"

namespace Pelorvane {

class Stream;

struct PendingRegistration {
  enum Operation : int { kRegister = 0, kUnregister = 1 };
  PendingRegistration(int operation, int replyKey, IStreamObserver_s* observer)
      : replyKey(replyKey), observer(observer), operation(operation) {}
  int replyKey;
  IStreamObserver_s* observer;
  int operation;
};

class MsgFrontend : public StreamObserver {
 public:
  // Reports of this model number their first part 0; they reach observers numbered 1.
  static constexpr uint32_t kModelNumberingFromZero = 50;

  explicit MsgFrontend(Stream* stream);
  ~MsgFrontend() override;
  MsgFrontend(const MsgFrontend&) = delete;
  MsgFrontend& operator=(const MsgFrontend&) = delete;

  // Queue the change for the next dispatch; always true. An observer registered twice under one
  // key is called twice per reply; one unregistration removes both.
  bool registerObserver(int replyKey, IStreamObserver_s* observer);
  bool unregisterObserver(int replyKey, IStreamObserver_s* observer);

  // -1998 for a null message; else the stream's send result.
  int send(const PeloBuf_s* message);

  // Closing tells every registered observer (-2987), so a command waiting for its reply ends.
  bool setStreamClosed();
  bool clearStreamClosed();
  bool isStreamClosed() const;

  void onCommandReply(PeloBuf_s& message) override;
  // Data blocks of mass data transfers (RUV 0xC0) have no reply key of their own: they go to the
  // observers registered under kMdtDataKey.
  static constexpr int kMdtDataKey = 0xC000;
  void onMdtData(PeloBuf_s& message) override;

 private:
  void applyPendingRegistrations();

  std::mutex receiveMutex_;
  std::mutex sendMutex_;
  Stream* stream_;
  std::atomic<bool> streamClosed_{false};
  std::map<int, std::vector<IStreamObserver_s*>> replyKeys_;
  std::deque<PendingRegistration> pending_;
};

}  // namespace Pelorvane
