// The owner of device configuration: reads a device's configuration database into memory for the
// next document, writes a document's database to a device, pauses the discovery that watches the
// device around each transfer, owns the open configuration documents (one DocumentControls each,
// by document name) and reports to the views through signals.
// Threads: the read, write, send and document operations run on the user-interface side; the
// tasks, onEvent, the group callbacks and their emissions run on the task group's thread. One
// mutex guards the batch state, the read results, the document map and the grid registry; it is
// never held while a signal is emitted, a document is worked on or the task group is called.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "controllers/IController.h"
#include "controllers/SignalRecords.h"
#include "datamodel/DeviceDiscoveryTask.h"
#include "datamodel/ITaskGroupObserver.h"
#include "datamodel/TaskGroup.h"
#include "foundation/FSMEvent.h"
#include "foundation/Signal.h"
#include "nmea/nmea2000/ProductModel.h"
#include "programming/files/MemBlocks.h"

namespace Pelorvane {
class ILogger;
class IGridObserver;
struct PGNEnableList;
}  // namespace Pelorvane

namespace Pelorvane::Quayset {

class DocumentControls;

struct ConfigLoadedFromDeviceData {
  uint64_t deviceName = 0;  // the NMEA NAME of the device read
  std::string configName;   // the name record of the image read; empty when none
};

class ConfigController : public IController,
                         public IFSMEventObserver,
                         public BLLayer::ITaskGroupObserver {
 public:
  // Opens a URL with the desktop's default handler; true when it could be started.
  using UrlOpener = std::function<bool(const std::string& url)>;

  ConfigController(const std::shared_ptr<RuntimeManager>& runtimeManager,
                   std::weak_ptr<RouteHandler> routeHandler);
  ~ConfigController() override;

  void setProgressLogger(std::shared_ptr<ILogger> logger);
  void setProgressObserver(IFSMEventObserver* observer);
  // Tests open nothing; the default runs xdg-open.
  void setUrlOpener(UrlOpener opener);
  // The clock of "_saved_at"; the system clock by default.
  void setSaveClock(std::function<std::chrono::system_clock::time_point()> clock);

  // ---- read and write (DesktopErr on refusal)
  void loadConfigFromDevice(std::shared_ptr<NMEADeviceInfo> device, bool advanced);
  void readConfigFromDevice();
  // {"new_doc_name": name} of the document now attached to the device.
  std::string sendToDevice(std::shared_ptr<NMEADeviceInfo> device, bool advanced,
                           const std::string& docName, const std::string& configName);
  void writeConfigToDevice(const std::shared_ptr<DocumentControls>& document);

  void startProgDbBatch();
  void resumeDeviceDiscovery();

  void onEvent(std::shared_ptr<const FSMEvent> event) override;
  void onGroupCompleted() override;
  void onGroupError(const char* taskName, int code) override;
  // Drops the queued tasks and forgets the target device; a running task finishes.
  void stop() override;
  // A read or write of a configuration runs or waits to run.
  bool isTransferBusy() const { return progDbTasks_.isBusy(); }

  // ---- documents
  std::shared_ptr<DocumentControls> findDocControls(const std::string& docName) const;
  bool hasDocument(const std::string& docName) const;
  std::string composeDocName(const std::string& baseName) const;
  void renameDoc(std::string& docName, const std::shared_ptr<DocumentControls>& document,
                 std::string& json);
  void emitDocData(const std::string& docName, const std::string& json);
  void emitDocError(const std::string& docName, const std::string& caption,
                    const std::string& description);

  std::shared_ptr<DocumentControls> createDocument(const std::string& configName,
                                                   std::shared_ptr<NMEADeviceInfo> device,
                                                   int family, int translateType, bool inSync);
  void makeDocumentControls(const std::string& configName, const std::string& docName,
                            std::shared_ptr<NMEADeviceInfo> device, int family, int translateType,
                            bool inSync);
  bool isNewConfigNameUnique(const std::string& configName,
                             const std::shared_ptr<NMEADeviceInfo>& device) const;
  void attachToDevice(std::shared_ptr<NMEADeviceInfo> device, bool advanced,
                      const std::string& docName);
  // A document whose device's record went because an instance write gave the node a new NAME is
  // attached to the node's record under that NAME, once it is the only one and its firmware is
  // read (the document's layout stays as it is). True when the document followed it.
  bool followRenamedDevice(const std::string& docName);
  // Whether the document's device is on the network as the device list has it: a document whose
  // device went says so and is out of step with it until it is back. True when that changed.
  bool noteDevicePresence(const std::string& docName);
  void closeDoc(const std::string& docName);
  std::pair<std::string, std::string> getDocDescription(const std::string& docName) const;
  bool isDocSync(const std::string& docName) const;
  static ProductModel getDeviceModelIdForDevice(const std::shared_ptr<NMEADeviceInfo>& device);

  void createControls(nlohmann::json& out, DocumentControls& document);
  void publishDocControls(const std::string& docName);
  void buildControlsData(nlohmann::json& out, DocumentControls& document);
  void publishControlsData(const std::string& docName);
  void setDocControlsData(const std::string& docName, const std::string& json);
  void requestLoadDeviceSettings(const std::string& docName);
  void refreshJQADocuments();
  void applyControlSelection(const std::string& docName, const std::string& controlName,
                             const std::string& value);
  void changeControlValue(const std::string& docName, const std::string& controlName,
                          const std::string& value);
  void publishDocWarnings(const std::string& docName);

  void registerDocGrid(const std::string& docName, const std::string& gridName,
                       IGridObserver* grid);
  void unregisterDocGrids(const std::string& docName);
  IGridObserver* getDocGrid(const std::string& docName, const std::string& gridName);
  void refreshDocGrids(const std::string& docName);

  // ---- configuration files
  void getConfigData(nlohmann::json& out, DocumentControls& document);
  // Checks the whole text before it changes the document; a failure leaves it as it was. A text
  // of the wrong kind anywhere is refused with ConfigFileError naming the key and what was wrong.
  void setControlsData(const std::string& json, DocumentControls& document);
  // Applies the text to a document of its own, made for that family and translate type as a
  // document opened from a file is, with its controls registered and its lists attached as its
  // view has them, and kept nowhere: a text that cannot be applied whole is refused before any
  // document is opened, as setControlsData refuses it (ConfigFileError for a family this program
  // does not configure). Changes nothing of the controller.
  void checkControlsData(const std::string& configName, const std::string& json, int family,
                         int translateType);
  void getSelectedDataForDoc(const std::string& docName);
  void copyConfigToDoc(const std::string& sourceDocName, const std::string& targetDocName);

  // ---- device actions
  // Writes the document's baud rate and P-codes to the device; settings that do not get there
  // leave the document out of step with it.
  void applyControlsSettings(std::shared_ptr<NMEADeviceInfo> device, const std::string& docName);
  void setPreferredSourceAddress(std::shared_ptr<NMEADeviceInfo> device, uint8_t address);
  void openDeviceInBrowser(std::shared_ptr<NMEADeviceInfo> device);

  Signal<const ConfigLoadedFromDeviceData&> configLoadedSignal;
  Signal<const ErrorData&> errorSignal;
  // The gateway's new serial baud rate, emitted by the device properties controller after each
  // successful write of its "Baud Rate" table.
  Signal<unsigned> baudRateChangedSignal;
  Signal<const std::string&, std::string> docUpdateSignal;
  Signal<const std::string&, std::string> docErrorSignal;

 private:
  // A document's family and class must agree; -4486 "<context> - document controls type
  // mismatch" or "<context> - Unknown Model ID" otherwise.
  template <class Document>
  Document& requireKind(DocumentControls& document, const char* context);
  std::shared_ptr<NMEADeviceInfo> currentTarget() const;
  void switchDiscovery(const std::shared_ptr<NMEADeviceInfo>& device, bool on);
  void switchDiscovery(const std::shared_ptr<NMEADeviceInfo>& device, bool on,
                       const DiscoveryHandles& handles);
  void forwardToObserver(const std::shared_ptr<const FSMEvent>& event);
  // The transfer's result as the user is told it: a write whose port went away before it ended
  // did not complete, whatever its last command answered.
  int32_t onComplete(int32_t code);
  // Whether a document could be made from the image the read brought (true when it brought none).
  bool readImageLoads(const NMEADeviceInfo& device);
  void endBatch();
  // Writes a gateway document's baud rate and P-codes to its device.
  int writeDeviceSettings(const std::shared_ptr<NMEADeviceInfo>& device,
                          const std::string& baudRate, int32_t pCodeKey);
  static std::string composeName(const std::string& baseName,
                                 const std::shared_ptr<NMEADeviceInfo>& device);
  // A device's firmware does not say which layout its database is in; a read or a write of it
  // does, and a document attached to it takes that layout.
  void attachWithKnownLayout(DocumentControls& document,
                             const std::shared_ptr<NMEADeviceInfo>& device);

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<DocumentControls>> documents_;
  MemBlocks deviceImage_;                       // a successful read's image, for the next document
  std::shared_ptr<PGNEnableList> enableLists_;  // its enable lists, likewise
  MemBlocks readImage_;                         // filled by the read task alone
  std::shared_ptr<NMEADeviceInfo> targetDevice_;
  std::shared_ptr<NMEADeviceInfo> batchDevice_;  // taken at the batch's start; resumed with
  std::shared_ptr<DocumentControls> batchDoc_;   // kept alive while its image is written
  DiscoveryHandles batchHandles_;                // the batch's discovery, resumed at its end
  bool readMode_ = false;
  bool advancedMode_ = false;
  bool completeForwarded_ = false;
  std::string pendingWriteDoc_;
  std::map<uint64_t, uint32_t> knownLayouts_;  // device NAME to the layout it was last seen with
  BLLayer::DiscoveryFlag discoveryRunning_;
  std::shared_ptr<ILogger> progressLogger_;
  // Held while the observer is told, so that once it is cleared no call into it is left running
  // (a dialog clears it as it closes). Recursive: the observer may clear itself.
  std::recursive_mutex observerMutex_;
  IFSMEventObserver* progressObserver_ = nullptr;
  std::map<std::string, std::map<std::string, IGridObserver*>> docGrids_;
  UrlOpener urlOpener_;
  std::shared_ptr<void> alive_ = std::make_shared<int>(0);  // gone with the controller
  std::function<std::chrono::system_clock::time_point()> saveClock_;
  BLLayer::TaskGroup progDbTasks_;
};

}  // namespace Pelorvane::Quayset
