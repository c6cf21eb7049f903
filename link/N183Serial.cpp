/*
 * Wires up the objects of two protocols. Each constructor makes the serialiser, then the stream
 * that writes through it, then both front ends, which it adds to the stream so that received
 * messages reach them. The two differ in where NMEA 2000 sends go: through the stream in
 * N183Serial, to the BDTP serialiser in RemoteViaSerial.
 */
#include "link/N183Serial.h"

#include "link/BDTPSerialiser.h"
#include "link/IDevice.h"
#include "link/IProtocolConnection.h"
#include "link/MsgFrontend.h"
#include "link/N183Serialiser.h"
#include "link/N183Stream.h"
#include "link/N2kFrontend.h"
#include "link/RemoteStream.h"
#include "link/SerialiserObserver.h"

namespace Pelorvane {

namespace {

// NMEA 2000 sends go to the stream, whose serialiser refuses anything but sentences.
MediumBinder bindStream(Stream& stream) {
  // The binder keeps a reference, so the stream must outlive it. The observer hooks only report
  // success, because the constructor adds the front end to the stream itself.
  return MediumBinder{[&stream](const PeloBuf_s& message) { return stream.send(&message); },
                      [](IStreamObserver_s*) { return true; },
                      [](IStreamObserver_s*) { return true; }};
}

}  // namespace

N183Serial::N183Serial(Encrypt* streamCipher) {
  serialiser_ = std::make_unique<RuntimeSync::N183Serialiser>(true);
  deserialiser_ = std::make_unique<RuntimeSync::N183Deserialiser>();
  stream_ = std::make_unique<N183Stream>(serialiser_.get(), streamCipher);
  n2kFrontend_ = std::make_unique<N2kFrontend>(bindStream(*stream_));
  stream_->addObserver(n2kFrontend_.get());
  msgFrontend_ = std::make_unique<MsgFrontend>(stream_.get());
  stream_->addObserver(msgFrontend_.get());
}

RemoteViaSerial::RemoteViaSerial(uint8_t nodeAddress, Encrypt* streamCipher) {
  auto serialiser = std::make_unique<RuntimeSync::BDTPSerialiser>();
  // Taken before the move, which empties the local pointer; the object stays where it is, so the
  // reference remains good.
  RuntimeSync::BDTPSerialiser& medium = *serialiser;
  serialiser_ = std::move(serialiser);
  deserialiser_ = std::make_unique<RuntimeSync::BDTPDeserialiser>();
  stream_ = std::make_unique<RemoteStream>(serialiser_.get(), nodeAddress, streamCipher);
  msgFrontend_ = std::make_unique<MsgFrontend>(stream_.get());
  stream_->addObserver(msgFrontend_.get());
  n2kFrontend_ = std::make_unique<N2kFrontend>(bindMedium(medium));
  stream_->addObserver(n2kFrontend_.get());
}

void RemoteViaSerial::attach(IProtocolConnection& connection, const std::string&) {
  if (const std::shared_ptr<IDevice_s> device = connection.device()) {
    // Takes off the observer of an earlier attach, so that attaching again does not leave the old
    // one on the serialiser.
    if (serialiserObserver_) serialiser_->removeObserver(serialiserObserver_);
    serialiserObserver_ = std::make_shared<SerialiserObserver>(device);
  }
  attachCommon();
}

}  // namespace Pelorvane
