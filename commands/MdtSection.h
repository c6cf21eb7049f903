// The MDT section of a protocol's receive path: decodes MDT messages, assembles transfers in an
// MDT_Container and hands each finished transfer to every MDT observer as a message of its own.
// It is a stream observer: attach it to the stream for data blocks (RUV 0xC0) and register it
// with the message front end under 0xA900, 0xA901 and 0xA902 (before any command, so that MDT
// observers hear of an accepted request first). Handlers run on the runtime's worker; observers
// are called there under the section's mutex and must not add or remove MDT observers from
// inside. Registration: any thread.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "commands/MDTMessage.h"
#include "commands/MDT_Container.h"
#include "link/IStreamObserver_s.h"

namespace Pelorvane {

class IMDT_MessageObserver_s {
 public:
  // A finished transfer; the observer owns the message.
  virtual void onMdtMessage(std::unique_ptr<IMDT_Data> message) = 0;
  // The device accepted a transfer request.
  virtual void onTransferAccepted() = 0;
  // An MDT message that could not be decoded, or a transfer that ended without all its data.
  virtual void onMdtError(int code) = 0;

 protected:
  ~IMDT_MessageObserver_s() = default;
};

class MdtSection : public StreamObserver {
 public:
  // -2997 when the observer is already registered; else 0.
  int addMdtObserver(IMDT_MessageObserver_s* observer);
  int removeMdtObserver(IMDT_MessageObserver_s* observer);
  int clearMdtObservers();

  void onMdtData(PeloBuf_s& message) override;
  // Start-Of-Transfer, End-Of-Transfer and the request's reply; other keys are ignored, and so
  // are a Start or End of the reply header alone (the device's answers to a file sent to it).
  void onCommandReply(PeloBuf_s& message) override;

  void onMdtStartOfTransfer(const PeloBuf_s& frame);
  // Delivers the transfer only when every byte of it arrived and the announced totals agree;
  // otherwise the observers get onMdtError (-2599 data missing, -2594 totals differ).
  void onMdtEndOfTransfer(const PeloBuf_s& frame);
  void onMdtTransferAccepted(const PeloBuf_s& frame);

  // For tests and diagnostics: transfers in progress.
  size_t transferCount();

 private:
  void notifyError(int code);

  std::mutex mutex_;
  std::vector<IMDT_MessageObserver_s*> observers_;
  MDT_Container container_;
};

}  // namespace Pelorvane
