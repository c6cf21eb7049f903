// Recording stand-ins for the controllers above the data model: a route handler whose device menu,
// device properties, field data and instance-writing controllers write each call they get, in
// order, into one call list ("menu <NAME> <connection>", "select ...", "reselect", "refresh",
// "put <request> <keys>", "instance system|device <value>"). Any thread; waitFor() lets a test
// wait for a call made on another thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "datamodel/IDeviceMenuController.h"
#include "datamodel/IDevicePropertiesController.h"
#include "datamodel/IFieldDataController.h"
#include "datamodel/IInstanceWriteService.h"
#include "datamodel/IRouteHandler.h"
#include "foundation/DesktopErr.h"

namespace Pelorvane::Testing {

class CallList {
 public:
  void add(std::string call) {
    std::lock_guard lock(mutex_);
    if (mustBeHeld_ && mustBeHeld_->expired()) call += " (let go)";
    calls_.push_back(std::move(call));
    changed_.notify_all();
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  size_t count(const std::string& call) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const std::string& c : calls_) n += c == call ? 1 : 0;
    return n;
  }
  // Waits until `count` calls in all were made; false after a minute (a hang, not a timing).
  bool waitFor(size_t count) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return calls_.size() >= count; });
  }
  void clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }
  // From now on a call made while `caller` is no longer held is marked " (let go)".
  void mustBeHeld(std::weak_ptr<const void> caller) {
    std::lock_guard lock(mutex_);
    mustBeHeld_ = std::move(caller);
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::weak_ptr<const void>> mustBeHeld_;
  mutable std::condition_variable changed_;
  std::vector<std::string> calls_;
};

class RecordingControllers : public IRouteHandler {
 public:
  class Menu : public IDeviceMenuController {
   public:
    explicit Menu(CallList& calls) : calls_(calls) {}
    void publishDeviceMenu(uint64_t name, const std::string& connection) override {
      calls_.add("menu " + std::to_string(name) + " " + connection);
    }
    void publishSelection(uint64_t name, const std::string& connection) override {
      calls_.add("menu " + std::to_string(name) + " " + connection);
    }

   private:
    CallList& calls_;
  };
  class Properties : public IDevicePropertiesController {
   public:
    explicit Properties(CallList& calls) : calls_(calls) {}
    void selectDevice(uint64_t name, const std::string& connection) override {
      calls_.add("select " + std::to_string(name) + " " + connection);
    }
    void reselectDevice() override { calls_.add("reselect"); }
    void clearSelection() override { calls_.add("clear"); }
    void refreshPropertiesGrid() override { calls_.add("refresh"); }

   private:
    CallList& calls_;
  };
  class FieldData : public IFieldDataController {
   public:
    explicit FieldData(CallList& calls) : calls_(calls) {}
    void putFieldData(std::string& fieldData, const std::vector<std::string>& keys) override {
      std::string call = "put " + fieldData;
      for (const std::string& key : keys) call += " " + key;
      calls_.add(call);
      if (keys.empty() || refuse) {
        throw DesktopErr(-4457,
                         "FieldDataController::putFieldData called without serial parameter");
      }
    }
    bool refuse = false;  // throw as if the keys were empty

   private:
    CallList& calls_;
  };
  class InstanceWriter : public IInstanceWriteService {
   public:
    explicit InstanceWriter(CallList& calls) : calls_(calls) {}
    int scheduleInstanceWrite(const std::shared_ptr<IRouteHandler>&,
                              const std::shared_ptr<RuntimeManager>&,
                              const std::shared_ptr<NMEADeviceInfo>&, bool isSystemInstance,
                              uint8_t value) override {
      calls_.add(std::string("instance ") + (isSystemInstance ? "system " : "device ") +
                 std::to_string(value));
      return kQueued;
    }

   private:
    CallList& calls_;
  };

  std::shared_ptr<IDeviceMenuController> getDeviceMenuController() const override { return menu; }
  std::shared_ptr<IDevicePropertiesController> getDevicePropertiesController() const override {
    return properties;
  }
  Discovery::SerialDeviceDiscovery* getSerialDeviceDiscovery() const override { return serial; }
  Discovery::IPDeviceDiscovery* getIPDeviceDiscovery() const override { return ip; }
  std::shared_ptr<IInstanceWriteService> getInstanceWriteService() const override {
    return instanceWriter;
  }

  CallList calls;
  std::shared_ptr<Menu> menu = std::make_shared<Menu>(calls);
  std::shared_ptr<Properties> properties = std::make_shared<Properties>(calls);
  std::shared_ptr<FieldData> fieldData = std::make_shared<FieldData>(calls);
  std::shared_ptr<InstanceWriter> instanceWriter = std::make_shared<InstanceWriter>(calls);
  Discovery::SerialDeviceDiscovery* serial = nullptr;
  Discovery::IPDeviceDiscovery* ip = nullptr;
};

}  // namespace Pelorvane::Testing
