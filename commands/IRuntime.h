// The device link of one named connection as the upper layers hold it: the local gateway's end
// point, NMEA 2000 and raw RUV traffic of its current protocol, ISO requests, the device service
// and the connection itself. Made by createRuntime, released by destroyRuntime. Called from any
// thread; the connection, end points, protocols and active object guard their own state. The
// sub-interface operations return -1998 when the runtime has no connection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "commands/IDataLogControl.h"
#include "commands/IMDT.h"
#include "foundation/ILogger.h"
#include "link/INMEA183.h"
#include "link/INMEA2k.h"
#include "link/IRuv.h"

namespace Pelorvane {

class EndPoint;
class IActiveObjectObserver_s;
class IDeviceService_s;
class IFileConnection;
class ISerialConnection;

enum RuntimeKind : uint8_t {
  kRuntimeSerial = 0,
  kRuntimeNoConnection = 1,
  kRuntimeFile = 2,  // the replay of a recorded log
};

// The traffic faces share operation names; these route each clearObservers to its own list.
class RuntimeN2kPart : public INMEA2k {
 public:
  int clearObservers() final { return clearN2kObservers(); }

 protected:
  virtual int clearN2kObservers() = 0;
};

class RuntimeRuvPart : public IRuv {
 public:
  int clearObservers() final { return clearRuvObservers(); }

 protected:
  virtual int clearRuvObservers() = 0;
};

class RuntimeN183Part : public INMEA183 {
 public:
  int clearObservers() final { return clearN183Observers(); }

 protected:
  virtual int clearN183Observers() = 0;
};

class RuntimeMdtPart : public IMDT {
 public:
  int clearObservers() final { return clearMdtObservers(); }

 protected:
  virtual int clearMdtObservers() = 0;
};

// Reach a face through a reference of its type: `INMEA2k& n2k = *runtime; n2k.addObserver(o)`.
class IRuntime : public IDataLogControl,
                 public RuntimeN2kPart,
                 public RuntimeRuvPart,
                 public RuntimeN183Part,
                 public RuntimeMdtPart {
 public:
  ~IRuntime() override = default;

  // True while the connection's device is a serial port.
  virtual bool isOnSerialPort() = 0;
  // The end point of an NMEA 2000 node behind the gateway; empty while the runtime has no way to
  // reach such nodes.
  virtual std::shared_ptr<EndPoint> remoteEndPoint(uint8_t address) = 0;
  // The local gateway's end point (node address 254); empty without a connection.
  virtual std::shared_ptr<EndPoint> endPoint() = 0;
  // Switches the local gateway's protocol: kind 0 RUV (BDTP framing), 1 NMEA 0183. 0 when the
  // kind is current or the switch is done; -3 for any other kind; -1998 without a connection.
  virtual int setProtocol(uint32_t kind) = 0;
  virtual int useN183Protocol() = 0;
  virtual int useRuvProtocol() = 0;
  // An empty logger restores the built-in null logger; logger() is never empty.
  virtual void setLogger(std::shared_ptr<ILogger> logger) = 0;
  virtual std::shared_ptr<ILogger> logger() = 0;
  // ISO Request (PGN 59904, priority 7) for `pgn` to `destination`: 0..251, or 255 for PGN 60928
  // only, else -2988 and nothing is sent; otherwise what the send returned.
  virtual int sendIsoRequest(uint32_t pgn, uint8_t destination) = 0;
  virtual IDeviceService_s* deviceService() = 0;
  // Null unless the connection is a serial connection.
  virtual ISerialConnection* serialConnection() = 0;
  // Null unless the connection replays a recorded log.
  virtual IFileConnection* fileConnection() = 0;
  // Device events of the runtime's worker: true when the registration was queued.
  virtual bool registerObserver(IActiveObjectObserver_s* observer) = 0;
  virtual void unregisterObserver(IActiveObjectObserver_s* observer) = 0;
};

// The runtime and its threads (worker "RuntimeAO_" + name, task scheduler, tick). Returns only
// once the worker runs.
IRuntime* createRuntime(const std::string& name, uint8_t kind);
// Stops and joins every thread of the runtime, then frees it; null is allowed.
void destroyRuntime(IRuntime* runtime);

}  // namespace Pelorvane
