// The runtime behind IRuntime: task scheduler, active object, connection (for serial kinds),
// device service and logger, built and torn down in a fixed order so that no thread can reach a
// part that is already gone. It keeps the process-wide tick on the steady clock, which is read
// when asked, so an idle runtime needs no thread of its own for it.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "commands/Connection.h"
#include "commands/IRuntime.h"
#include "commands/TaskScheduler.h"
#include "link/ActiveObject.h"
#include "link/DeviceService.h"

namespace Pelorvane {

class Protocol;

class Runtime : public IRuntime {
 public:
  Runtime(const std::string& name, uint8_t kind);
  ~Runtime() override;
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  bool isOnSerialPort() override;
  std::shared_ptr<EndPoint> remoteEndPoint(uint8_t address) override;
  std::shared_ptr<EndPoint> endPoint() override;
  int setProtocol(uint32_t kind) override;
  int useN183Protocol() override { return setProtocol(1); }
  int useRuvProtocol() override { return setProtocol(0); }
  void setLogger(std::shared_ptr<ILogger> logger) override;
  std::shared_ptr<ILogger> logger() override;
  int sendIsoRequest(uint32_t pgn, uint8_t destination) override;
  IDeviceService_s* deviceService() override { return deviceService_.get(); }
  ISerialConnection* serialConnection() override;
  IFileConnection* fileConnection() override;
  int startLogging(const std::string& baseName, bool withTimestamp) override;
  int stopLogging() override;
  bool registerObserver(IActiveObjectObserver_s* observer) override;
  void unregisterObserver(IActiveObjectObserver_s* observer) override;

  // INMEA2k, IRuv and INMEA183, on the local end point's current protocol.
  int addObserver(INMEA2kObserver_s* observer) override;
  int removeObserver(INMEA2kObserver_s* observer) override;
  int send(uint8_t priority, uint32_t pgn, uint8_t destination, uint32_t length,
           const uint8_t* data) override;
  int addObserver(IRuvObserver* observer) override;
  int removeObserver(IRuvObserver* observer) override;
  int send(uint8_t identifier, uint32_t length, const uint8_t* data) override;
  int addObserver(IN183Observer* observer) override;
  int removeObserver(IN183Observer* observer) override;
  int send(const char* sentence) override;
  // IMDT, on the local end point, which assembles the transfers.
  int addObserver(IMDT_MessageObserver_s* observer) override;
  int removeObserver(IMDT_MessageObserver_s* observer) override;

 protected:
  int clearN2kObservers() override;
  int clearRuvObservers() override;
  int clearN183Observers() override;
  int clearMdtObservers() override;

 private:
  std::shared_ptr<Protocol> currentProtocol();

  std::mutex loggerMutex_;
  std::string name_;
  TaskScheduler scheduler_;
  std::unique_ptr<ActiveObject> activeObject_;
  std::unique_ptr<Connection> connection_;
  std::unique_ptr<DeviceService> deviceService_;
  std::shared_ptr<ILogger> logger_;
  std::shared_ptr<ILogger> nullLogger_;
};

}  // namespace Pelorvane
