// Base of a protocol's stream: takes each received message from the deserialiser, decides what it
// is and calls its stream observers (the protocol's front ends); sends messages through the
// protocol's serialiser. The observer list changes only while the protocol object is built and
// destroyed, so it takes no lock; receiving runs on the runtime's worker, sending on any thread.
#pragma once

#include <vector>

#include "foundation/PeloBuf.h"
#include "link/IStreamObserver_s.h"

namespace RuntimeSync {
class ISerialiser;
}

namespace Pelorvane {

class Encrypt;

class Stream {
 public:
  // Neither is owned; the protocol object and the end point outlive the stream.
  Stream(RuntimeSync::ISerialiser* serialiser, Encrypt* cipher);
  virtual ~Stream() = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // False when the observer is already listed.
  virtual bool addObserver(IStreamObserver_s* observer);
  // Removes every entry equal to it; true.
  virtual bool removeObserver(IStreamObserver_s* observer);
  // 0 when the frame was written, -1998 when no frame could be made or nothing is bound to
  // write it, else the device port's write error.
  virtual int send(const PeloBuf_s* message);
  virtual void onMessage(PeloBuf_s& message) = 0;
  virtual void onStreamEvent(int) {}
  virtual void onError(int) {}

 protected:
  const std::vector<IStreamObserver_s*>& streamObservers() const { return observers_; }
  Encrypt* cipher() const { return cipher_; }
  // Deciphers a bootloader codec reply in place while the end point's stream cipher is active.
  void decipherReply(PeloBuf_s& reply);

 private:
  RuntimeSync::ISerialiser* serialiser_;
  std::vector<IStreamObserver_s*> observers_;
  Encrypt* cipher_;
};

}  // namespace Pelorvane
