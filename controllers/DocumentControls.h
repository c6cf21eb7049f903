// The controls model of one open configuration document: its database builder, the UI clients
// its view shows (registered while the control description is built), the device it is attached
// to, its description and synchronisation texts, and the image prepared for a write. Makes the
// JSON pieces of the control description and the controls data, applies the user's changes to a
// named control, and prepares and loads images. Only JQADocumentControls and
// HRBDocumentControls are ever made. No lock: the configuration controller serialises its use.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "configdb/IDBBuilder.h"
#include "programming/files/MemBlocks.h"

namespace Pelorvane {
class IGridObserver;
class IUiClient;
class NMEADeviceInfo;
struct PGNEnableList;
}  // namespace Pelorvane

namespace Pelorvane::Quayset {

// The PGN-table positions a document's translation database leaves out besides the builder's own.
const std::vector<int>& documentExcludedPgnPositions();

class DocumentControls {
 public:
  // The factory's DesktopErr -3 passes out for a translate type above 11.
  DocumentControls(std::string configName, std::string docName, int baseModelId,
                   std::shared_ptr<NMEADeviceInfo> device, bool inSync, int translateType);
  virtual ~DocumentControls();
  DocumentControls(const DocumentControls&) = delete;
  DocumentControls& operator=(const DocumentControls&) = delete;

  // What stops the configuration from being sent; empty when nothing does.
  virtual std::string getConfigWarnings() { return {}; }
  // True, or a DesktopErr saying why the configuration may not go to that device.
  virtual bool isSendToDeviceAllowed(const std::shared_ptr<NMEADeviceInfo>& target);
  // -1999: this kind of document has no device settings.
  virtual int loadDeviceSettings() { return -1999; }
  virtual int writeControlsConfig() { return -1999; }
  virtual void attachGrids(IGridObserver* pgnGrid, IGridObserver* sentenceGrid);

  std::string getDescription() const { return description_; }
  std::string getConfigName() const { return configName_; }
  void setConfigName(const std::string& name) { configName_ = name; }
  std::string getDocName() const { return docName_; }
  std::string getSyncText() const { return syncText_; }
  // In step with the device now: never while the device is away from the network.
  bool isInSync() const { return inSync_ && !deviceAway_; }
  // Changes nothing while no device is attached. While the device is away the flag is kept for
  // its return, and the document shows out of step.
  void setDocSync(bool inSync);
  void updateSyncText();
  // The attached device left the network (its port went, or it left the bus) or came back. The
  // description names it as gone and the document is out of step with it until it is back. True
  // when that changed; nothing changes while no device is attached.
  bool setDeviceAway(bool away);
  bool isDeviceAway() const { return deviceAway_; }
  std::shared_ptr<NMEADeviceInfo> getDevice() const { return device_; }
  uint64_t getDeviceNameKey() const;
  // A device attached is one just found on the network: it is not away.
  void attachToDevice(std::shared_ptr<NMEADeviceInfo> device, const std::string& deviceText);
  // The attached node under the NAME its instances now give it: it holds what it held, so the
  // layout known for the old NAME is its layout still.
  void followRenamedDevice(std::shared_ptr<NMEADeviceInfo> device);
  int getBaseModelId() const { return baseModelId_; }
  void setBaseModelId(int baseModelId);
  int getTranslateType() const;
  bool setTranslateType(int type);
  bool isDatabaseBlank() const;
  const DBVersionInfo& getDatabaseVersions() const;
  IDBBuilder& getBuilder() { return *builder_; }

  // The builder's image as blocks, after its "_written" report.
  MemBlocks& prepareWriteImage();
  // 0, or the builder's code (nothing reported then). An image read from the attached device
  // keeps the layout it came in while the document stays attached to that device.
  int loadImage(const std::vector<uint8_t>& bytes);
  // The layout (structure version) the configuration's own data names, as a file does: the
  // document keeps it while no device is attached. Empty forgets it.
  void setNamedLayout(std::optional<uint32_t> structureVersion);
  std::optional<uint32_t> namedLayout() const { return namedLayout_; }
  // The layout a device is known to hold: the document takes it once attached to that device.
  void setDeviceLayout(uint64_t deviceName, uint32_t structureVersion);
  void applyPgnEnables(const std::shared_ptr<PGNEnableList>& enables);

  // The first registered client of that control name, byte for byte; null when none.
  IUiClient* findControl(const std::string& controlName) const;
  const std::vector<IUiClient*>& registeredControls() const { return controls_; }
  // A new description registers every client again, so the old registrations go first.
  void clearControls() { controls_.clear(); }
  void appendLabelJson(IUiClient& client, nlohmann::json& out) const;
  void appendControlJson(IUiClient& client, nlohmann::json& out);
  void appendControlData(IUiClient* client, nlohmann::json& out) const;
  void appendAllControlsData(nlohmann::json& out) const;
  // The view changed a control: sets it, then appends the data items the view must redraw (the
  // control, its followers, every other control with warnings). False when nothing is to be
  // redrawn. DesktopErr -4449 for an unknown name, -4448 for a client of another kind.
  bool applyControlValue(const std::string& controlName, const std::string& value,
                         nlohmann::json& out, bool echo);

 protected:
  uint32_t structureVersion() const;

 private:
  void describeAttachment();
  // Gives the builder the structure version the document needs now, keeping the lists' settings
  // and the marks of what changed them: the builder alone would rebuild them from its preset.
  void applyStructureVersion();

  // The layout of the database a device held when the document was read from it.
  struct HeldLayout {
    uint64_t deviceName = 0;
    uint32_t structureVersion = 0;
  };
  std::optional<HeldLayout> heldLayout_;
  std::optional<uint32_t> namedLayout_;
  std::vector<IUiClient*> controls_;
  std::string docName_;
  std::string description_;
  std::optional<std::string> deviceText_;  // the attached device as attachToDevice named it
  bool deviceAway_ = false;
  std::string syncText_;
  MemBlocks image_;
  std::string configName_;
  bool inSync_;
  std::unique_ptr<IDBBuilder> builder_;
  std::shared_ptr<NMEADeviceInfo> device_;
  int baseModelId_;
};

}  // namespace Pelorvane::Quayset
