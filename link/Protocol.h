// One way of talking to a device through a connection, owning the whole chain of that protocol:
// serialiser and deserialiser, the stream that dispatches received messages, the message front
// end (command replies) and the NMEA 2000 front end. attach() binds the chain to the connection's
// device port, detach() unbinds it; both, and open/close, run on the thread that opens, closes or
// switches the connection. Forwarding operations run on any thread and rely on the locks of the
// stream and front ends. Received bytes reach deserialiser() on the runtime's worker.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "link/Deserialiser.h"
#include "link/INMEA2k.h"
#include "link/IRuv.h"
#include "link/Serialiser.h"

namespace Pelorvane {

class DeserialiserObserver;
class DeviceDataObserver;
class Encrypt;
class IN183Observer;
class INMEA183;
class IProtocolConnection;
class MsgFrontend;
class N2kFrontend;
class SerialiserObserver;
class Stream;

// Protocol kinds as end points report them.
enum ProtocolType_e : uint8_t { kProtocolRuv = 0, kProtocolN183 = 1, kProtocolN2kRemote = 2 };

class Protocol {
 public:
  virtual ~Protocol();
  Protocol(const Protocol&) = delete;
  Protocol& operator=(const Protocol&) = delete;

  // Opens the connection's device port: 0 or the port's error; -1998 without a device.
  virtual int open(IProtocolConnection& connection, const std::string& portName, uint32_t baud) = 0;
  virtual uint8_t type() const = 0;
  virtual std::string name() const = 0;
  // Leaves exactly one binding of each kind in place however often it is repeated.
  virtual void attach(IProtocolConnection& connection, const std::string& deviceName);
  virtual void detach(IProtocolConnection& connection) = 0;
  // The port's close result; -1998 when it is absent or not open.
  virtual int close(IProtocolConnection& connection) = 0;
  virtual bool isOpen(IProtocolConnection& connection) = 0;

  RuntimeSync::IDeserialiser* deserialiser() const { return deserialiser_.get(); }
  MsgFrontend* msgFrontend() const { return msgFrontend_.get(); }
  N2kFrontend* n2kFrontend() const { return n2kFrontend_.get(); }
  Stream* stream() const { return stream_.get(); }

  // RUV observers and sending: -1998 when the stream carries no raw RUV traffic.
  int addRuvObserver(IRuvObserver* observer);
  int removeRuvObserver(IRuvObserver* observer);
  int clearRuvObservers();
  int sendRuv(uint8_t identifier, uint32_t length, const uint8_t* data);
  // Sentence observers and sending: -1998 when the stream carries no sentences.
  int addN183Observer(IN183Observer* observer);
  int removeN183Observer(IN183Observer* observer);
  int clearN183Observers();
  int sendN183(const char* text);
  // NMEA 2000 observers and sending: -2993 without an NMEA 2000 front end.
  int addN2kObserver(INMEA2kObserver_s* observer);
  int removeN2kObserver(INMEA2kObserver_s* observer);
  int clearN2kObservers();
  int sendN2k(uint8_t priority, uint32_t pgn, uint8_t destination, uint32_t length,
              const uint8_t* data);

 protected:
  Protocol() = default;
  // Binds the deserialiser to the stream and the serialiser to the port, replacing old bindings.
  void attachCommon();
  void detachCommon();
  IRuv* ruv() const;
  INMEA183* n183() const;

  std::unique_ptr<Stream> stream_;
  std::unique_ptr<N2kFrontend> n2kFrontend_;
  std::unique_ptr<MsgFrontend> msgFrontend_;
  std::unique_ptr<RuntimeSync::ISerialiser> serialiser_;
  std::unique_ptr<RuntimeSync::IDeserialiser> deserialiser_;
  std::shared_ptr<SerialiserObserver> serialiserObserver_;
  std::shared_ptr<DeserialiserObserver> deserialiserObserver_;
};

// A protocol on the connection's own serial device port.
class Serial : public Protocol {
 public:
  ~Serial() override;
  int open(IProtocolConnection& connection, const std::string& portName, uint32_t baud) override;
  void attach(IProtocolConnection& connection, const std::string& deviceName) override;
  void detach(IProtocolConnection& connection) override;
  int close(IProtocolConnection& connection) override;
  bool isOpen(IProtocolConnection& connection) override;

 protected:
  Serial() = default;

  std::shared_ptr<DeviceDataObserver> deviceObserver_;
};

// The maker's serial framing: RUV messages in the BDTP envelope to and from the local gateway.
class BDTPSerial : public Serial {
 public:
  // The cipher is the end point's stream cipher; it outlives the protocol.
  explicit BDTPSerial(Encrypt* streamCipher);
  uint8_t type() const override { return kProtocolRuv; }
  std::string name() const override { return "RUV"; }
};

}  // namespace Pelorvane
