// A command that is a plain NMEA 2000 message answered by an NMEA 2000 message: sent through the
// protocol's NMEA 2000 front end, answered by the first message of the same PGN from the
// destination node. execute() blocks the caller (never the runtime's worker) for one time-out on
// the process's wait clock, without retries; replies arrive on the worker. The command observes the
// front end only while execute() runs: once it returns, no reply reaches the command or anything it
// writes to. Subclasses interpret the reply in onN2kReply() and end the wait with complete().
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "link/INMEA2k.h"

namespace Pelorvane {

class Encrypt;
class Protocol;

class N2kCommand : public INMEA2kObserver_s {
 public:
  // The data are copied.
  N2kCommand(std::shared_ptr<Protocol> protocol, Encrypt* cipher, uint32_t key, uint8_t priority,
             uint32_t pgn, uint8_t destination, uint32_t length, const uint8_t* data,
             uint32_t timeoutMs);
  ~N2kCommand() override = default;
  N2kCommand(const N2kCommand&) = delete;
  N2kCommand& operator=(const N2kCommand&) = delete;

  // Messages of another PGN or from another node are ignored.
  void onN2kMessage(const N2KMsg_s& message) override;
  // Kept as the result until the wait's outcome replaces it.
  void onN2kError(int code) override { resultCode_ = code; }
  // 0 or the subclass's result; -1998 without an NMEA 2000 front end; the send's error;
  // -2990 when no reply completed the command in time; -2991 for an exception.
  virtual int execute();

 protected:
  virtual void onN2kReply(const uint8_t* data, uint32_t length);
  // Ends the wait with this result; only the first call counts, and none after execute() gave up
  // waiting. `publish` runs only for the call that counts, before the caller wakes: what it
  // writes for the caller is never written once execute() returned.
  void complete(int result, const std::function<void()>& publish = {});
  const std::vector<uint8_t>& requestData() const { return data_; }

 private:
  Encrypt* cipher_;
  uint32_t timeoutMs_;
  uint32_t key_;
  uint8_t priority_;
  uint32_t pgn_;
  uint8_t destination_;
  std::vector<uint8_t> data_;
  std::atomic<int> resultCode_{0};
  std::shared_ptr<Protocol> protocol_;

  std::mutex resultMutex_;
  std::condition_variable_any resultReady_;
  bool hasResult_ = false;
  int result_ = 0;
};

}  // namespace Pelorvane
