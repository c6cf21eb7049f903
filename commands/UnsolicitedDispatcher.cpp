/*
 * Turns frames that the device sends unasked into typed records and passes them to the registered
 * observers. onFrame chooses a decoder and a dispatch method by key, handle decodes and stamps the
 * record, and the dispatch method hands it to forEach, which completes the header from the end
 * point and calls the observers in the order they were added. One mutex guards the list and is
 * held during the callbacks, so adding or removing an observer from another thread waits until a
 * delivery has finished.
 */
#include "commands/UnsolicitedDispatcher.h"

#include <algorithm>

#include "commands/EndPoint.h"
#include "foundation/Tick.h"

namespace Pelorvane {

// Compares pointers, so an object registered twice is refused and does not get its reports twice.
// The pointer must not be null, because forEach dereferences it, and the object must stay alive
// until it is removed.
int UnsolicitedDispatcher::addObserver(IUnsolicitedObserver* observer) {
  std::lock_guard lock(mutex_);
  if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) {
    return ZVR_OBSERVER_DUPLICATE;
  }
  observers_.push_back(observer);
  return ZVR_OK;
}

// Removing an observer that is not in the list also gives ZVR_OK. Once this returns to another
// thread, no delivery to the observer is still running, so it may then be destroyed.
int UnsolicitedDispatcher::removeObserver(IUnsolicitedObserver* observer) {
  std::lock_guard lock(mutex_);
  std::erase(observers_, observer);
  return ZVR_OK;
}

// Callbacks must not add or remove observers, since the list is locked and being walked. The head
// is null for errors, which have no record to complete.
template <typename Call>
void UnsolicitedDispatcher::forEach(DecodeAck_s* head, Call call) {
  std::lock_guard lock(mutex_);
  if (head != nullptr) endPoint_.fillUnsolicitedHeader(*head);
  for (IUnsolicitedObserver* observer : observers_) {
    try {
      call(*observer);
    } catch (...) {
      // One bad observer must not stop the others or the receive path.
    }
  }
}

void UnsolicitedDispatcher::notifyError(int code) {
  forEach(nullptr, [code](IUnsolicitedObserver& o) { o.onUnsolicitedError(code); });
}
void UnsolicitedDispatcher::dispatchStartupStatus(DecodeStartupStatus_s& r) {
  forEach(&r.ack, [&r](IUnsolicitedObserver& o) { o.onStartupStatus(&r); });
}
void UnsolicitedDispatcher::dispatchErrorReport(DecodeErrorReport_s& r) {
  forEach(&r.ack, [&r](IUnsolicitedObserver& o) { o.onErrorReport(&r); });
}
void UnsolicitedDispatcher::dispatchSystemStatus(DecodeSystemStatus_s& r) {
  forEach(&r.ack, [&r](IUnsolicitedObserver& o) { o.onSystemStatus(&r); });
}
void UnsolicitedDispatcher::dispatchAnalogueSample(DecodeAnalogueSampleReport_s& r) {
  forEach(&r.ack, [&r](IUnsolicitedObserver& o) { o.onAnalogueSample(&r); });
}
void UnsolicitedDispatcher::dispatchNegativeAck(DecodeNegativeAck_s& r) {
  forEach(&r.ack, [&r](IUnsolicitedObserver& o) { o.onNegativeAck(&r); });
}
// The record is itself the acknowledgement head, so it is passed directly and not through an ack
// member.
void UnsolicitedDispatcher::dispatchBootConfirmReset(DecodeAck_s& r) {
  forEach(&r, [&r](IUnsolicitedObserver& o) { o.onBootConfirmSoftwareReset(&r); });
}

void UnsolicitedDispatcher::dispatchBootCodecReport(DecodeBootEraseFlashV2Report_s& r) {
  forEach(&r.ack, [&r](IUnsolicitedObserver& o) { o.onBootEraseFlashV2Report(&r); });
}

void UnsolicitedDispatcher::touchEndPoint() { endPoint_.noteUnsolicitedReceived(); }

namespace {

// Overload resolution prefers this non-template for a plain DecodeAck_s, which the template below
// would search for an ack member.
DecodeAck_s& headOf(DecodeAck_s& ack) { return ack; }
template <typename Record>
DecodeAck_s& headOf(Record& record) {
  return record.ack;
}

// Decodes into a record on the stack, stamps it as unsolicited and dispatches it; a frame that
// does not decode reaches observers as an error only and leaves the activity time alone.
template <typename Record, typename Decoder, typename Dispatch>
void handle(UnsolicitedDispatcher& dispatcher, const PeloBuf_s& frame, Decoder decoder,
            Dispatch dispatch) {
  // Lives on this stack frame, so an observer that needs the data after its callback has to copy
  // it.
  Record record{};
  const int rc = decoder(&frame, &record);
  if (rc != ZVR_OK) {
    dispatcher.notifyError(rc);
    return;
  }
  DecodeAck_s& head = headOf(record);
  head.replyClockMs = static_cast<int32_t>(processClockMs());
  head.roundTripMs = -1;  // there was no request
  (dispatcher.*dispatch)(record);
  // Reached even if an observer threw, because forEach swallows the exception.
  dispatcher.touchEndPoint();
}

}  // namespace

void UnsolicitedMsgObserver::onFrame(const PeloBuf_s& frame) {
  UnsolicitedDispatcher& d = dispatcher_;
  switch (key_) {
    case kReportKeyStartupStatus:
      handle<DecodeStartupStatus_s>(d, frame, decodeStartupStatus,
                                    &UnsolicitedDispatcher::dispatchStartupStatus);
      break;
    case kReportKeyErrorReport:
      handle<DecodeErrorReport_s>(d, frame, decodeErrorReport,
                                  &UnsolicitedDispatcher::dispatchErrorReport);
      break;
    case kReportKeySystemStatus:
      handle<DecodeSystemStatus_s>(d, frame, decodeSystemStatus,
                                   &UnsolicitedDispatcher::dispatchSystemStatus);
      break;
    case kReportKeyAnalogueSample:
      handle<DecodeAnalogueSampleReport_s>(d, frame, decodeAnalogueSampleReport,
                                           &UnsolicitedDispatcher::dispatchAnalogueSample);
      break;
    case kReportKeyNegativeAck:
      handle<DecodeNegativeAck_s>(d, frame, decodeNegativeAck,
                                  &UnsolicitedDispatcher::dispatchNegativeAck);
      break;
    case kReportKeyBootConfirmReset:
      handle<DecodeAck_s>(d, frame, decodeAckResponse,
                          &UnsolicitedDispatcher::dispatchBootConfirmReset);
      break;
    case kKeyBootEraseReport:
      handle<DecodeBootEraseFlashV2Report_s>(d, frame, decodeBootCodecReport,
                                             &UnsolicitedDispatcher::dispatchBootCodecReport);
      break;
    // A key without a case is dropped: nothing is decoded, no error is reported and the activity
    // time stays as it was.
    default:
      break;
  }
}

}  // namespace Pelorvane
