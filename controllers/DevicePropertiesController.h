// Builds the property grid of the device selected in the device list: one property table per
// aspect of the device, chosen by maker, kind and what discovery has read, with the tables'
// callbacks wired to the other controllers, handed to one grid observer. The tables read and write
// the device themselves.
// Every build runs under the controller's own lock, together with the selection it belongs to, so
// grids reach the observer in the order of the selections. A table's refresh (on the thread its
// write or fetch finished on) rebuilds the grid only while its device is still the selected one,
// and only while the controller lives. A DesktopErr in building the baud-rate, P-code or
// device-parameter table is emitted as "Desktop Error" on the application data controller's error
// signal; the other tables still come.
// Any thread. The observer is called under the lock: it must only copy the grid and post to its
// window (it may not call back into this controller from another thread and wait for it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "controllers/IController.h"
#include "datamodel/IDevicePropertiesController.h"

namespace Pelorvane {
class DelayedCalls;
class IGridObserver;
class NMEADeviceInfo;
class WaitClock;
namespace Discovery {
class SerialDeviceDiscovery;
}
namespace DIZozadAri {
class BaudRate_R;
}
}  // namespace Pelorvane

namespace Pelorvane::Quayset {

class DevicePropertiesController : public IController,
                                   public IDevicePropertiesController,
                                   public std::enable_shared_from_this<DevicePropertiesController> {
 public:
  // Where a successful baud-rate write of the local gateway is announced: the configuration
  // controller's baud-rate signal, once one is connected here.
  using BaudRateAnnouncer = std::function<void(uint32_t baud)>;

  // `clock` (may be null: the process's) times the baud-rate announcement; it must outlive this.
  DevicePropertiesController(const std::shared_ptr<RuntimeManager>& runtimeManager,
                             std::weak_ptr<RouteHandler> routeHandler, WaitClock* clock = nullptr);
  ~DevicePropertiesController() override;

  void setGridObserver(IGridObserver* observer);
  IGridObserver* getGridObserver() const;
  // Taken by the grids built afterwards; empty: no announcement.
  void setBaudRateAnnouncer(BaudRateAnnouncer announcer);

  // Stores the selection and publishes its grid, or the empty grid when the device is not found.
  void selectDevice(uint64_t name, const std::string& kind) override;
  // NAME 0, no kind, the empty grid.
  void clearSelection() override;
  // selectDevice with the stored selection; nothing while none is stored.
  void reselectDevice() override;
  // reselectDevice while the device of `name` is the one selected: its grid shows the record's
  // values again, in place of what was typed into it. Any thread.
  void reselectDevice(uint64_t name);
  // Tells the observer to show the live values again.
  void refreshPropertiesGrid() override;
  // Builds and publishes the grid of `device`; nothing without a device, route handler or
  // observer.
  void updatePropertiesGrid(const std::shared_ptr<NMEADeviceInfo>& device, uint64_t name,
                            const std::string& kind);
  // A grid named "Empty" without tables.
  void publishEmptyGrid();

  uint64_t selectedName() const;
  std::string selectedKind() const;

 protected:
  // The baud-rate table; a DesktopErr from here is reported and the grid goes on without it.
  virtual std::shared_ptr<DIZozadAri::BaudRate_R> makeBaudRateTable(
      const std::shared_ptr<NMEADeviceInfo>& device, std::weak_ptr<RuntimeManager> runtimeManager,
      Discovery::SerialDeviceDiscovery* serialDiscovery);

 private:
  void selectLocked(uint64_t name, const std::string& kind);
  void updateLocked(const std::shared_ptr<NMEADeviceInfo>& device, uint64_t name,
                    const std::string& kind);
  void publishEmptyLocked();
  // The refresh callback of a table of (name, kind).
  std::function<void()> makeRefresh(const std::shared_ptr<NMEADeviceInfo>& device, uint64_t name,
                                    const std::string& kind);

  // Recursive: an observer may ask for the observer or the selection on the building thread.
  mutable std::recursive_mutex mutex_;
  IGridObserver* observer_ = nullptr;
  uint64_t selectedName_ = 0;
  std::string selectedKind_;
  BaudRateAnnouncer announceBaudRate_;
  // Owned here so that an announcement due after this controller has gone is dropped.
  std::shared_ptr<DelayedCalls> delayedCalls_;
};

}  // namespace Pelorvane::Quayset
