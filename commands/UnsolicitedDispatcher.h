// Fans decoded unsolicited reports out to an end point's IUnsolicitedObserver list, and the
// per-key stream observers that decode them on the message front end. Owned by the end point.
// Observers are added and removed from any thread; dispatch runs on the runtime's worker with the
// dispatcher's mutex held (then the end point's mutex is taken to fill the record head; never the
// other way round).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "commands/IUnsolicitedObserver.h"
#include "link/IStreamObserver_s.h"

namespace Pelorvane {

class EndPoint;

inline constexpr uint32_t kReportKeyBootConfirmReset = 0xA5F0;

class UnsolicitedDispatcher {
 public:
  explicit UnsolicitedDispatcher(EndPoint& endPoint) : endPoint_(endPoint) {}

  // 0, or -2997 when already registered.
  int addObserver(IUnsolicitedObserver* observer);
  // Always 0. Waits for a dispatch in progress, so the observer may go right after.
  int removeObserver(IUnsolicitedObserver* observer);

  void notifyError(int code);
  void dispatchStartupStatus(DecodeStartupStatus_s& record);
  void dispatchErrorReport(DecodeErrorReport_s& record);
  void dispatchSystemStatus(DecodeSystemStatus_s& record);
  void dispatchAnalogueSample(DecodeAnalogueSampleReport_s& record);
  void dispatchNegativeAck(DecodeNegativeAck_s& record);
  void dispatchBootConfirmReset(DecodeAck_s& record);
  void dispatchBootCodecReport(DecodeBootEraseFlashV2Report_s& record);
  void touchEndPoint();

 private:
  template <typename Call>
  void forEach(DecodeAck_s* head, Call call);

  std::mutex mutex_;
  EndPoint& endPoint_;
  std::vector<IUnsolicitedObserver*> observers_;
};

// Decodes the frames of one report key and hands the record to the dispatcher.
class UnsolicitedMsgObserver : public StreamObserver {
 public:
  UnsolicitedMsgObserver(uint32_t key, UnsolicitedDispatcher& dispatcher)
      : key_(key), dispatcher_(dispatcher) {}
  uint32_t key() const { return key_; }

  void onCommandReply(PeloBuf_s& message) override { onFrame(message); }
  void onN183Message(PeloBuf_s& message) override { onFrame(message); }
  void onMdtData(PeloBuf_s& message) override { onFrame(message); }

 private:
  void onFrame(const PeloBuf_s& frame);

  const uint32_t key_;
  UnsolicitedDispatcher& dispatcher_;
};

}  // namespace Pelorvane
