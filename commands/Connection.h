// A connection joins one device port to the end point that commands the gateway through it. It
// owns the port, the local end point and the two command time-out policies, and is the runtime's
// observer of device events: on the active object's worker it hands every block of received bytes
// to the current protocol of its end point. Open, close and the queries run on the caller's
// thread; the device mutex guards the port pointer.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/ActiveObject.h"
#include "link/CommandTimeout.h"
#include "link/IProtocolConnection.h"

namespace Pelorvane {

class EndPoint;
class IDevice_s;
class ITaskScheduler;

class IConnectionObserver {
 public:
  virtual ~IConnectionObserver() = default;
  virtual void onConnectionOpened() = 0;
  virtual void onConnectionClosed() = 0;
};

class Connection : public IActiveObjectObserver_s, public IProtocolConnection {
 public:
  // Neither is owned; the runtime outlives the connection.
  Connection(std::string name, ITaskScheduler* scheduler, IActiveObject_s* activeObject);
  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Device data events go to the end point's protocol; every other event is ignored.
  void onEvent(ActiveObjectEvent* event) override;
  // True while the device is a serial port.
  bool isOnSerialPort();

  // -2997 when present.
  int addConnectionObserver(IConnectionObserver* observer);
  int removeConnectionObserver(IConnectionObserver* observer);

  // Binds (unbinds) the current protocols of the local and the remote end points to the port.
  void attachProtocol();
  void detachProtocol();
  std::shared_ptr<EndPoint> localEndPoint() const { return localEndPoint_; }
  // The end point of the node at `address` behind the gateway, made and bound on first use.
  std::shared_ptr<EndPoint> remoteEndPoint(uint8_t address);
  // Unbinds a remote end point and forgets it; 0.
  int releaseEndPoint(const std::shared_ptr<EndPoint>& endPoint);
  const std::string& name() const { return name_; }

  // IProtocolConnection
  std::shared_ptr<IDevice_s> device() override;
  IActiveObject_s* activeObject() override { return activeObject_; }
  void onDeviceStatus(int32_t) override {}

 protected:
  void setDevice(std::shared_ptr<IDevice_s> device);
  void notifyObservers(bool opened);

  std::string name_;
  ITaskScheduler* scheduler_;
  // Shared with the end points, which may outlive the connection.
  std::shared_ptr<LocalCommandTimeout> localTimeout_ = std::make_shared<LocalCommandTimeout>();
  std::shared_ptr<RemoteCommandTimeout> remoteTimeout_ = std::make_shared<RemoteCommandTimeout>();

 private:
  std::mutex deviceMutex_;
  std::shared_ptr<IDevice_s> device_;
  IActiveObject_s* activeObject_;
  std::mutex observersMutex_;
  std::vector<IConnectionObserver*> observers_;
  std::shared_ptr<EndPoint> localEndPoint_;
  // Guards the remote list; taken on the worker for every received block.
  std::mutex endPointMutex_;
  std::vector<std::shared_ptr<EndPoint>> remoteEndPoints_;
};

class ISerialConnection {
 public:
  virtual ~ISerialConnection() = default;
  // open() with "COM" + number: kept for callers that count ports.
  virtual int openComPort(int port, uint32_t baud) = 0;
  // Opens the port, attaches the protocol, opens the command stream and starts the task
  // scheduler: 0 or the port's error (-1175 absent or held, -98 cannot be made).
  virtual int open(const std::string& portName, uint32_t baud) = 0;
  // Closes the command stream, then opens the stored port at the new rate; -97 when none is.
  virtual int reopen(uint32_t baud) = 0;
  // Waiting commands end with -2987. The port's close result (-1998 when it was not open).
  virtual int close() = 0;
  virtual bool isOpen() = 0;
  virtual uint32_t baudRate() = 0;
  // -1998 without a device.
  virtual int rxLoadPercent(uint8_t* percent) = 0;
  virtual uint32_t localCommandTimeoutMs() = 0;
  virtual uint32_t remoteCommandTimeoutMs() = 0;
  virtual uint32_t timeoutBaudRate() = 0;
  virtual uint32_t baudFactor() = 0;
  virtual uint32_t busLoadPercent() = 0;
  virtual uint32_t busLoadAddition() = 0;
  virtual void setBusLoadPercent(uint32_t percent) = 0;
};

class SerialConnection : public ISerialConnection, public Connection {
 public:
  using Connection::Connection;

  int openComPort(int port, uint32_t baud) override;
  int open(const std::string& portName, uint32_t baud) override;
  int reopen(uint32_t baud) override;
  int close() override;
  bool isOpen() override;
  uint32_t baudRate() override;
  int rxLoadPercent(uint8_t* percent) override;
  uint32_t localCommandTimeoutMs() override { return localTimeout_->timeoutFor(300); }
  uint32_t remoteCommandTimeoutMs() override { return remoteTimeout_->timeoutFor(300); }
  uint32_t timeoutBaudRate() override { return localTimeout_->baudRate(); }
  uint32_t baudFactor() override { return localTimeout_->baudFactor(); }
  uint32_t busLoadPercent() override { return remoteTimeout_->busLoadPercent(); }
  uint32_t busLoadAddition() override { return remoteTimeout_->busLoadAddition(); }
  void setBusLoadPercent(uint32_t percent) override { remoteTimeout_->setBusLoadPercent(percent); }

 private:
  void setPort(const std::string& name, uint32_t baud);

  std::mutex portMutex_;  // port name and baud rate
  std::string portName_;
  uint32_t baud_ = 0;
};

}  // namespace Pelorvane
