// One device as discovery knows it (a node behind the local gateway, the gateway itself, or an
// IP device): NAME and address, product, configuration and hardware information, PGN lists,
// engine-hours parameters, and a state byte with a tick stamp for every fetched item.
// Always held as a shared object. Every member is guarded by the record's own mutex: updates
// come from the receive and discovery threads while the UI, timer and web threads read, and
// every getter returns a copy taken under the lock. Lock order: this record, then its shared
// settings (a record never locks another record while holding its own).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commands/MainAppReplies.h"
#include "nmea/devices/DeviceParameter.h"
#include "nmea/devices/NMEAProductInfo_Deprecated.h"
#include "nmea/nmea2000/NMEAname.h"
#include "nmea/devices/PeloHardwareInfo.h"
#include "nmea/devices/SharedPhysicalSettings.h"

namespace Pelorvane {

struct N2KMsg_s;

// Item states.
enum : uint8_t {
  kItemUnknown = 0,
  kItemUnanswered = 1,
  kItemFailed = 2,
  kItemStale = 3,
  kItemRequested = 4,
  kItemValid = 5,
  kItemClaimRequested = 6,  // presence only: quiet for 55 s, asked to claim again
  kItemNotApplicable = 7,
};

inline constexpr uint8_t kNoAddress = 254;

// Queues an ISO Request (PGN, destination) with the owner of the record.
using IsoRequestQueue = std::function<void(uint32_t pgn, uint8_t destination)>;

class NMEADeviceInfo {
 public:
  // A node seen on the bus or the local gateway; address 254 = none claimed yet.
  NMEADeviceInfo(const NMEAname& name, uint8_t sourceAddress, bool isN2k, bool constructionFlag,
                 bool isLocal);
  // A device found over IP: NAME 0, nothing known.
  NMEADeviceInfo(bool isN2k, bool constructionFlag, bool isLocal);
  // Copies every field; the copy shares the same physical settings.
  NMEADeviceInfo(const NMEADeviceInfo& other);
  NMEADeviceInfo& operator=(const NMEADeviceInfo&) = delete;

  // ---- states
  uint8_t getN2kState() const;
  void setN2kState(uint8_t state);
  uint8_t getNameState() const;
  void setNameState(uint8_t state);
  uint8_t getConfigInfoState() const;
  void setConfigInfoState(uint8_t state);
  uint8_t getHardwareInfoState() const;
  void setHardwareInfoState(uint8_t state);  // also the hardware information's own state
  uint8_t getIpState() const;
  void setIpState(uint8_t state);
  uint8_t getOperatingModeState() const;
  uint8_t getBaudRateState() const;
  void setBaudRateState(uint8_t state);
  uint8_t getPortPCodesState() const;
  void setPortPCodesState(uint8_t state);
  uint8_t getTxPgnListState() const;
  uint8_t getRxPgnListState() const;
  uint8_t getProductInfoState() const;  // without ageing
  void setProductInfoState(uint8_t state);

  // ---- other accessors (copies)
  NMEAname getNmeaName() const;
  uint8_t getSourceAddress() const;
  std::string getIpAddress() const;
  void setIpAddress(const std::string& address);
  NMEAProductInfo_Deprecated getProductInfo() const;
  std::string getConfigText(uint32_t index) const;  // "" beyond 0..2
  PeloHardwareInfo getHardwareInfo() const;
  void setOperatingMode(uint16_t mode);
  std::vector<uint32_t> getTxPgnList() const;
  std::vector<uint32_t> getRxPgnList() const;
  std::string getNameText() const;
  std::string getSourceKind() const;
  std::string getDeviceKey() const;
  std::string getNetworkName() const;
  std::string getSourceText() const;
  void setSourceText(const std::string& text);
  uint32_t getLocalBaudRate() const;
  void setLocalBaudRate(uint32_t baud);
  std::vector<uint8_t> getPortPCodes() const;
  void setPortPCodes(const std::vector<uint8_t>& codes);
  std::vector<std::shared_ptr<DeviceParameter>> getParameters() const;
  bool hasNmea2000Address() const { return isN2k_; }
  bool isLocal() const { return isLocal_; }
  bool getConstructionFlag() const { return constructionFlag_; }
  void markChanged();
  bool isChanged() const;
  void clearChanged();
  bool isPhysicalSettingsChanged() const;
  void clearPhysicalSettingsChanged();
  struct ChangeFlags {
    bool changed = false;
    bool physicalSettingsChanged = false;
  };
  // Reads and clears both change flags at once, so a change made meanwhile is never lost.
  ChangeFlags takeChangeFlags();
  std::shared_ptr<SharedPhysicalSettings> getSharedSettings() const;
  void setSharedSettings(std::shared_ptr<SharedPhysicalSettings> settings);
  void markSeen();
  void markAddressSeen();
  uint32_t getLastSeenMs() const;

  // ---- predicates and texts
  bool isPelorvaneDevice() const;
  bool isIdentified() const;
  bool hasBasicIdentity() const;
  std::string getDisplayName() const;
  std::string getModelAndSerialText() const;

  // ---- updates; a bool result is true when something visible changed
  bool updateAddressClaim(uint8_t address, const NMEAname& claimed);
  bool updateAddress(uint8_t address, bool claimed);
  void confirmName(const NMEAname& name);
  // The maker's product-information reply; takes the information over like a PGN 126996.
  void applyProductInfo(const DecodeNMEAProductInfo_s& reply);
  // A received PGN 126996; false (and nothing beyond the product fields) when its load
  // equivalency is not valid.
  bool applyProductInfoMessage(const N2KMsg_s& msg);
  // A received PGN 126998.
  bool applyConfigInfoMessage(const N2KMsg_s& msg);
  // Installation description 1 or 2 or the manufacturer information (field 1..3) from a CAN
  // information field reply; other field numbers do nothing.
  void setConfigTextFromField(uint32_t field, const DecodeCANInfoField_s& reply);
  // The three texts of a configuration-information reply; states and stamps are the caller's.
  void applyConfigInfo(const DecodeNMEAConfigInfo_s& reply);
  // Copies the reply; only a reply without an error makes the information valid (the caller
  // sets the state it wants for a failure).
  void applyHardwareInfo(const DecodeHardwareInfo_s& reply);
  void copyHardwareInfoFrom(const PeloHardwareInfo& hardware);
  void enableOptionalItems();
  bool adoptPeerInfo(const NMEADeviceInfo& peer);
  bool mergeFrom(const NMEADeviceInfo& other);
  void markPgnListsRequested();
  void clearPgnLists();
  // A received PGN 126464 (function code 0 transmit, 1 receive).
  bool applyPgnList(const N2KMsg_s& msg);
  // A received PGN 127489; a message too short to hold the total engine hours is ignored.
  void updateEngineHours(const N2KMsg_s& msg);
  bool checkParameters();
  // One service pass of the bus liveness; a node quiet for 55 s is asked to claim again through
  // `queue`.
  bool serviceTimeouts(const IsoRequestQueue& queue);
  bool expireIpDevice();
  void expirePgnListRequests(uint32_t limitMs);

 private:
  void setNameLocked(const NMEAname& name);
  bool updateAddressLocked(uint8_t address, bool claimed);
  void takeProductInfoLocked(const NMEAProductInfo_Deprecated& info);
  void copyHardwareInfoLocked(const PeloHardwareInfo& hardware);
  void enableOptionalItemsLocked();
  uint32_t quietMsLocked(uint32_t now) const;

  template <class T>
  T read(const T& field) const {
    std::lock_guard lock(mutex_);
    return field;
  }
  template <class T>
  void write(T& field, const T& value) {
    std::lock_guard lock(mutex_);
    field = value;
  }

  mutable std::mutex mutex_;
  uint8_t n2kState_ = kItemUnknown;
  uint8_t nameState_ = kItemUnknown;
  uint8_t configInfoState_ = kItemUnknown;
  uint8_t hardwareInfoState_ = kItemUnknown;
  uint8_t ipState_ = kItemUnknown;
  uint8_t operatingModeState_ = kItemNotApplicable;
  uint8_t baudRateState_ = kItemNotApplicable;
  uint8_t portPCodesState_ = kItemNotApplicable;
  uint8_t txPgnListState_ = kItemUnknown;
  uint8_t rxPgnListState_ = kItemUnknown;
  uint32_t lastSeenMs_ = 0;
  uint32_t addressStampMs_ = 0;
  uint32_t nameStampMs_ = 0;
  uint32_t productInfoStampMs_ = 0;
  uint32_t configInfoStampMs_ = 0;
  uint32_t hardwareInfoStampMs_ = 0;
  uint32_t txPgnListStampMs_ = 0;
  uint32_t rxPgnListStampMs_ = 0;
  std::string networkName_ = "NMEA2000";
  std::string sourceText_;
  NMEAname nmeaName_;
  uint8_t sourceAddress_ = kNoAddress;
  std::string ipAddress_;
  NMEAProductInfo_Deprecated productInfo_;
  std::string configTexts_[3];
  PeloHardwareInfo hardwareInfo_;
  std::vector<uint32_t> txPgnList_;
  std::vector<uint32_t> rxPgnList_;
  uint32_t localBaudRate_ = 0;
  std::vector<uint8_t> portPCodes_;
  std::string nameText_;
  std::string sourceKind_;
  std::string deviceKey_;
  std::vector<std::shared_ptr<DeviceParameter>> parameters_;
  const bool isN2k_;
  const bool constructionFlag_;
  const bool isLocal_;
  bool changed_ = false;
  bool physicalSettingsChanged_ = false;
  std::shared_ptr<SharedPhysicalSettings> sharedSettings_;
};

}  // namespace Pelorvane
