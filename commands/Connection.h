// A connection joins one device port to the end point that commands the gateway through it. It
// owns the port, the local end point and the two command time-out policies, and is the runtime's
// observer of device events: on the active object's worker it hands every block of received bytes
// to the current protocol of its end point. It also owns the two raw-traffic logs that its serial
// port feeds. Open, close, logging and the queries run on the caller's thread; the device mutex
// guards the port pointer.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/ActiveObject.h"
#include "link/CommandTimeout.h"
#include "link/IFileConnection.h"
#include "link/IProtocolConnection.h"
#include "logs/VorFile.h"

namespace Pelorvane {

class EndPoint;
class IDevice_s;
class RecordedPort;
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

  // Device data events go to the end point's protocol. The port's loss closes the command
  // streams of the local and the remote end points, so no command waits on or retries into a
  // port that is gone; every other event is ignored.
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

  // Logs every received and sent byte to base + "_" + name (+ "_%Y%m%d_%H%M%S" local time) +
  // ".rx.vor" and ".tx.vor". 0 (also when already logging, which keeps the files) or the log's
  // error: -1149 empty, -1148 too long, -1147 the folder or file cannot be made; on an error
  // neither file stays open.
  int startLogging(const std::string& baseName, bool withTimestamp);
  // Flushes and closes both files; 0.
  int stopLogging();
  const std::shared_ptr<VorFile>& rxLog() const { return rxLog_; }
  const std::shared_ptr<VorFile>& txLog() const { return txLog_; }

  // IProtocolConnection
  std::shared_ptr<IDevice_s> device() override;
  IActiveObject_s* activeObject() override { return activeObject_; }
  void onDeviceStatus(int32_t) override {}

 protected:
  void setDevice(std::shared_ptr<IDevice_s> device);
  void notifyObservers(bool opened);
  // The command streams of the local and every remote end point: waiting commands end with -2987
  // at their next time-out and new ones right after sending while closed.
  void setStreamsClosed(bool closed);

  std::string name_;
  ITaskScheduler* scheduler_;
  // Shared with the end points, which may outlive the connection.
  std::shared_ptr<LocalCommandTimeout> localTimeout_ = std::make_shared<LocalCommandTimeout>();
  std::shared_ptr<RemoteCommandTimeout> remoteTimeout_ = std::make_shared<RemoteCommandTimeout>();

 private:
  // Shared with the serial port, which a sending thread may briefly hold past the connection.
  const std::shared_ptr<VorFile> rxLog_;
  const std::shared_ptr<VorFile> txLog_;
  std::mutex loggingMutex_;
  bool logging_ = false;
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
  // scheduler: 0 or the port's error (-98 held by another program or already open in this
  // process, -1175 absent or not to be opened).
  virtual int open(const std::string& portName, uint32_t baud) = 0;
  // Closes the command stream, then opens the stored port at the new rate; -97 when none is.
  virtual int reopen(uint32_t baud) = 0;
  // Waiting commands, the remote end points' too, end with -2987. The port's close result (-1998
  // when it was not open).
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

// A recorded log replayed through the same protocol stack as a live gateway. Every operation but
// openLog throws std::runtime_error while no log was opened. openLog, play and stop come from one
// caller's thread at a time; the others may come from any thread, also during a replay.
class FileConnection : public IFileConnection, public Connection {
 public:
  using Connection::Connection;
  ~FileConnection() override;

  // A new recorded port replaces the device (a replay still running ends first); it keeps the
  // replay observers already added. 0 or the loader's code.
  int32_t openLog(const std::string& path) override;
  // Attaches the protocol, opens the command stream and starts the replay.
  int32_t play() override;
  // Ends the replay (within one element's wait), closes the command stream, detaches.
  int32_t stop() override;
  int32_t setSpeed(double factor) override;
  int32_t seek(uint32_t position) override;
  int32_t addReplayObserver(IReplayObserver* observer) override;
  int32_t removeReplayObserver(IReplayObserver* observer) override;

 private:
  std::shared_ptr<RecordedPort> port();
  void stopLocked(const std::shared_ptr<RecordedPort>& port);

  std::mutex replayMutex_;  // openLog, play and stop, and the observers below
  std::vector<IReplayObserver*> replayObservers_;
};

}  // namespace Pelorvane
