/*
 * Keeps one device's record current from decoded replies, received messages and other records of
 * the same device, and ages it when the device falls silent. Incoming data is stored with a state
 * and often a tick stamp; serviceTimeouts and expireIpDevice later compare stamps with the clock
 * and move the states on. Helpers ending in Locked expect the record's mutex to be held and must
 * not call the public getters, since that mutex is not recursive. Some updates also raise
 * changed_, which stays set until it is cleared or taken. Operating mode, baud rate and port codes
 * also pass through the shared physical settings, under their own mutex.
 */
#include "nmea/devices/NMEADeviceInfo.h"

#include <fmt/format.h>

#include <cstring>

#include "foundation/Tick.h"
#include "nmea/devices/EngineTime.h"
#include "nmea/nmea2000/N2KMsg.h"
#include "nmea/nmea2000/N2kFieldText.h"

namespace Pelorvane {
namespace {

constexpr uint32_t kAddressClaimPgn = 60928;
constexpr uint32_t kPgnListPgn = 126464;
constexpr uint32_t kConfigInfoPgn = 126998;
// A newly claimed address counts as valid once it has stood for 250 ms. A silent node is asked to
// claim again at 55 s and given up at 60 s, which leaves it about 5 s to answer, so kQuietAskMs
// must stay below kQuietGoneMs.
constexpr uint32_t kClaimSettleMs = 250;
constexpr uint32_t kQuietAskMs = 55000;
constexpr uint32_t kQuietGoneMs = 60000;
constexpr uint32_t kIpQuietMs = 25000;
constexpr uint32_t kTypeVariableText = 1;

uint32_t dataSize(const N2KMsg_s& msg) {
  return msg.length < kN2kMaxData ? msg.length : kN2kMaxData;
}

}  // namespace

NMEADeviceInfo::NMEADeviceInfo(const NMEAname& name, uint8_t sourceAddress, bool isN2k,
                               bool constructionFlag, bool isLocal)
    : isN2k_(isN2k), constructionFlag_(constructionFlag), isLocal_(isLocal) {
  const uint32_t now = getTickMs();
  // Must be set before setNameLocked, which appends it to the device key; otherwise the key would
  // end at the comma.
  sourceKind_ = isLocal ? "Local" : isN2k ? "N2K" : "IPV4";
  setNameLocked(name);
  // Comes after setNameLocked, which replaces the whole NAME object. The -1 stands until
  // takeProductInfoLocked enters the version from the product information.
  nmeaName_.setDatabaseVersion(-1);
  nameState_ = kItemValid;
  nameStampMs_ = lastSeenMs_ = now;
  // Without an address the presence state stays unknown. A bus node starts as requested, so
  // serviceTimeouts makes it valid only after the settle time; a record that is not N2K is valid
  // at once.
  if (sourceAddress != kNoAddress) {
    addressStampMs_ = now;
    sourceAddress_ = sourceAddress;
    n2kState_ = isN2k ? kItemRequested : kItemValid;
  }
  productInfoStampMs_ = configInfoStampMs_ = hardwareInfoStampMs_ = now;
}

NMEADeviceInfo::NMEADeviceInfo(bool isN2k, bool constructionFlag, bool isLocal)
    : isN2k_(isN2k), constructionFlag_(constructionFlag), isLocal_(isLocal) {
  sourceKind_ = isLocal ? "Local" : isN2k ? "N2K" : "IPV4";
  setNameLocked(NMEAname());
}

// Reads the other record under its lock; the three const flags need none because they cannot
// change. The fields are copied by hand since a mutex cannot be copied, so a new field must be
// added here too, or adoptPeerInfo and mergeFrom would see only its default value. The parameter
// objects are shared with the copy, not duplicated.
NMEADeviceInfo::NMEADeviceInfo(const NMEADeviceInfo& other)
    : isN2k_(other.isN2k_), constructionFlag_(other.constructionFlag_), isLocal_(other.isLocal_) {
  std::lock_guard lock(other.mutex_);
  n2kState_ = other.n2kState_;
  nameState_ = other.nameState_;
  configInfoState_ = other.configInfoState_;
  hardwareInfoState_ = other.hardwareInfoState_;
  ipState_ = other.ipState_;
  operatingModeState_ = other.operatingModeState_;
  baudRateState_ = other.baudRateState_;
  portPCodesState_ = other.portPCodesState_;
  txPgnListState_ = other.txPgnListState_;
  rxPgnListState_ = other.rxPgnListState_;
  lastSeenMs_ = other.lastSeenMs_;
  addressStampMs_ = other.addressStampMs_;
  nameStampMs_ = other.nameStampMs_;
  productInfoStampMs_ = other.productInfoStampMs_;
  configInfoStampMs_ = other.configInfoStampMs_;
  hardwareInfoStampMs_ = other.hardwareInfoStampMs_;
  txPgnListStampMs_ = other.txPgnListStampMs_;
  rxPgnListStampMs_ = other.rxPgnListStampMs_;
  networkName_ = other.networkName_;
  sourceText_ = other.sourceText_;
  nmeaName_ = other.nmeaName_;
  sourceAddress_ = other.sourceAddress_;
  ipAddress_ = other.ipAddress_;
  productInfo_ = other.productInfo_;
  for (int i = 0; i < 3; ++i) configTexts_[i] = other.configTexts_[i];
  hardwareInfo_ = other.hardwareInfo_;
  txPgnList_ = other.txPgnList_;
  rxPgnList_ = other.rxPgnList_;
  localBaudRate_ = other.localBaudRate_;
  portPCodes_ = other.portPCodes_;
  nameText_ = other.nameText_;
  sourceKind_ = other.sourceKind_;
  deviceKey_ = other.deviceKey_;
  parameters_ = other.parameters_;
  changed_ = other.changed_;
  physicalSettingsChanged_ = other.physicalSettingsChanged_;
  sharedSettings_ = other.sharedSettings_;
}

// ---- states

uint8_t NMEADeviceInfo::getN2kState() const { return read(n2kState_); }
void NMEADeviceInfo::setN2kState(uint8_t s) { write(n2kState_, s); }
uint8_t NMEADeviceInfo::getNameState() const { return read(nameState_); }
void NMEADeviceInfo::setNameState(uint8_t s) { write(nameState_, s); }
uint8_t NMEADeviceInfo::getConfigInfoState() const { return read(configInfoState_); }
void NMEADeviceInfo::setConfigInfoState(uint8_t s) { write(configInfoState_, s); }
uint8_t NMEADeviceInfo::getHardwareInfoState() const { return read(hardwareInfoState_); }
void NMEADeviceInfo::setHardwareInfoState(uint8_t s) {
  std::lock_guard lock(mutex_);
  hardwareInfoState_ = s;
  hardwareInfo_.setState(s);
}
uint8_t NMEADeviceInfo::getIpState() const { return read(ipState_); }
void NMEADeviceInfo::setIpState(uint8_t s) {
  std::lock_guard lock(mutex_);
  if (ipState_ != s) ipState_ = s;
}
uint8_t NMEADeviceInfo::getOperatingModeState() const { return read(operatingModeState_); }
uint8_t NMEADeviceInfo::getBaudRateState() const { return read(baudRateState_); }
void NMEADeviceInfo::setBaudRateState(uint8_t s) { write(baudRateState_, s); }
uint8_t NMEADeviceInfo::getPortPCodesState() const { return read(portPCodesState_); }
void NMEADeviceInfo::setPortPCodesState(uint8_t s) { write(portPCodesState_, s); }
uint8_t NMEADeviceInfo::getTxPgnListState() const { return read(txPgnListState_); }
uint8_t NMEADeviceInfo::getRxPgnListState() const { return read(rxPgnListState_); }
uint8_t NMEADeviceInfo::getProductInfoState() const {
  std::lock_guard lock(mutex_);
  return productInfo_.getState().state;
}
void NMEADeviceInfo::setProductInfoState(uint8_t s) {
  std::lock_guard lock(mutex_);
  productInfo_.setState(s);
}

// ---- other accessors

NMEAname NMEADeviceInfo::getNmeaName() const { return read(nmeaName_); }
uint8_t NMEADeviceInfo::getSourceAddress() const { return read(sourceAddress_); }
std::string NMEADeviceInfo::getIpAddress() const { return read(ipAddress_); }
void NMEADeviceInfo::setIpAddress(const std::string& a) { write(ipAddress_, a); }
NMEAProductInfo_Deprecated NMEADeviceInfo::getProductInfo() const { return read(productInfo_); }
std::string NMEADeviceInfo::getConfigText(uint32_t i) const {
  std::lock_guard lock(mutex_);
  return i < 3 ? configTexts_[i] : std::string();
}
PeloHardwareInfo NMEADeviceInfo::getHardwareInfo() const { return read(hardwareInfo_); }
void NMEADeviceInfo::setOperatingMode(uint16_t mode) {
  std::lock_guard lock(mutex_);
  hardwareInfo_.setOperatingMode(mode);
}
std::vector<uint32_t> NMEADeviceInfo::getTxPgnList() const { return read(txPgnList_); }
std::vector<uint32_t> NMEADeviceInfo::getRxPgnList() const { return read(rxPgnList_); }
std::string NMEADeviceInfo::getNameText() const { return read(nameText_); }
std::string NMEADeviceInfo::getSourceKind() const { return read(sourceKind_); }
std::string NMEADeviceInfo::getDeviceKey() const { return read(deviceKey_); }
std::string NMEADeviceInfo::getNetworkName() const { return read(networkName_); }
std::string NMEADeviceInfo::getSourceText() const { return read(sourceText_); }
void NMEADeviceInfo::setSourceText(const std::string& t) { write(sourceText_, t); }
uint32_t NMEADeviceInfo::getLocalBaudRate() const { return read(localBaudRate_); }
void NMEADeviceInfo::setLocalBaudRate(uint32_t b) { write(localBaudRate_, b); }
std::vector<uint8_t> NMEADeviceInfo::getPortPCodes() const { return read(portPCodes_); }
void NMEADeviceInfo::setPortPCodes(const std::vector<uint8_t>& c) { write(portPCodes_, c); }
std::vector<std::shared_ptr<DeviceParameter>> NMEADeviceInfo::getParameters() const {
  return read(parameters_);
}
void NMEADeviceInfo::markChanged() { write(changed_, true); }
bool NMEADeviceInfo::isChanged() const { return read(changed_); }
void NMEADeviceInfo::clearChanged() { write(changed_, false); }
bool NMEADeviceInfo::isPhysicalSettingsChanged() const { return read(physicalSettingsChanged_); }
void NMEADeviceInfo::clearPhysicalSettingsChanged() { write(physicalSettingsChanged_, false); }
NMEADeviceInfo::ChangeFlags NMEADeviceInfo::takeChangeFlags() {
  std::lock_guard lock(mutex_);
  const ChangeFlags flags{changed_, physicalSettingsChanged_};
  changed_ = physicalSettingsChanged_ = false;
  return flags;
}
std::shared_ptr<SharedPhysicalSettings> NMEADeviceInfo::getSharedSettings() const {
  return read(sharedSettings_);
}
void NMEADeviceInfo::setSharedSettings(std::shared_ptr<SharedPhysicalSettings> s) {
  std::lock_guard lock(mutex_);
  sharedSettings_ = std::move(s);
}
void NMEADeviceInfo::markSeen() {
  std::lock_guard lock(mutex_);
  lastSeenMs_ = getTickMs();
}
// Counts as a sign of life like markSeen, but also restarts the 250 ms settle time, which
// serviceTimeouts measures from the address stamp.
void NMEADeviceInfo::markAddressSeen() {
  std::lock_guard lock(mutex_);
  addressStampMs_ = getTickMs();
}
uint32_t NMEADeviceInfo::getLastSeenMs() const { return read(lastSeenMs_); }

// ---- predicates and texts

bool NMEADeviceInfo::isPelorvaneDevice() const {
  std::lock_guard lock(mutex_);
  return nmeaName_.isPelorvaneDevice();
}

// A bus node needs both a settled address and a valid NAME, so it drops out while it is being
// asked to claim again. For an IP device the order of the state values matters: unknown,
// unanswered and failed lie below kItemStale, so a stale one still counts.
bool NMEADeviceInfo::isIdentified() const {
  std::lock_guard lock(mutex_);
  if (isN2k_) return n2kState_ == kItemValid && nameState_ == kItemValid;
  return ipState_ >= kItemStale;
}

bool NMEADeviceInfo::hasBasicIdentity() const {
  std::lock_guard lock(mutex_);
  return n2kState_ >= kItemStale && nameState_ >= kItemStale &&
         productInfo_.getState().state >= kItemStale;
}

std::string NMEADeviceInfo::getDisplayName() const {
  std::lock_guard lock(mutex_);
  std::string text = nmeaName_.getManufacturerName() + " ";
  if (isN2k_) {
    text += getDeviceFunctionName(nmeaName_.getDeviceClass(), nmeaName_.getDeviceFunction(),
                                  productInfo_.getNmea2000Version());
  } else {
    text += productInfo_.getModelId();
  }
  return text +
         fmt::format(" ({}:{})", productInfo_.getModelSerialCode(), nmeaName_.getDeviceInstance());
}

std::string NMEADeviceInfo::getModelAndSerialText() const {
  std::lock_guard lock(mutex_);
  return productInfo_.getModelId() + " (SID " + productInfo_.getModelSerialCode() + ")";
}

// ---- NAME and address

void NMEADeviceInfo::setNameLocked(const NMEAname& name) {
  nmeaName_ = name;
  nameText_ = std::to_string(name.getName());
  deviceKey_ = nameText_ + "," + sourceKind_;
}

bool NMEADeviceInfo::updateAddressLocked(uint8_t address, bool claimed) {
  const uint32_t now = getTickMs();
  lastSeenMs_ = now;
  // The same address is only a sign of life: state and address stamp stay, so repeated claims do
  // not restart the settle time. A new address is set to requested after a claim, but is valid at
  // once otherwise.
  if (address == sourceAddress_) return false;
  addressStampMs_ = now;
  sourceAddress_ = address;
  n2kState_ = claimed ? kItemRequested : kItemValid;
  return true;
}

bool NMEADeviceInfo::updateAddress(uint8_t address, bool claimed) {
  std::lock_guard lock(mutex_);
  return updateAddressLocked(address, claimed);
}

// Handles a claim according to the presence state, after taking over a new NAME. The result is
// true when the NAME or address is new, and also when a stale node comes back with both unchanged.
bool NMEADeviceInfo::updateAddressClaim(uint8_t address, const NMEAname& claimed) {
  std::lock_guard lock(mutex_);
  nameStampMs_ = getTickMs();
  bool nameChanged = false;
  if (claimed.getName() != nmeaName_.getName()) {
    setNameLocked(claimed);
    nameChanged = true;
  }
  switch (n2kState_) {
    case kItemStale:
      updateAddressLocked(address, true);
      n2kState_ = kItemRequested;
      return true;
    case kItemRequested:
    case kItemValid:
      // The address update must stand first: with nameChanged in front, || would skip it whenever
      // the NAME is new.
      return updateAddressLocked(address, true) || nameChanged;
    case kItemClaimRequested:
      // A new address here means the node has moved, so what was fetched from it is marked stale.
      // The old address is just the awaited answer: the node is valid again, and only a new NAME
      // is reported.
      if (updateAddressLocked(address, true)) {
        n2kState_ = kItemRequested;
        productInfo_.setState(kItemStale);
        configInfoState_ = kItemStale;
        hardwareInfoState_ = kItemStale;
        return true;
      }
      n2kState_ = kItemValid;
      return nameChanged;
    default:
      return nameChanged;
  }
}

void NMEADeviceInfo::confirmName(const NMEAname& name) {
  std::lock_guard lock(mutex_);
  if (name.getName() != nmeaName_.getName()) return;
  nameState_ = kItemValid;
  nameStampMs_ = getTickMs();
}

// ---- liveness

uint32_t NMEADeviceInfo::quietMsLocked(uint32_t now) const {
  // Unsigned subtraction stays right when the tick counter wraps: a stamp of 0xFFFFFF00 and a
  // clock of 0x100 give 512 ms. The smaller age is returned, so either stamp alone keeps the
  // device alive.
  const uint32_t sinceAddress = now - addressStampMs_;
  const uint32_t sinceSeen = now - lastSeenMs_;
  return sinceSeen < sinceAddress ? sinceSeen : sinceAddress;
}

// Makes at most one state step per call. A valid node last heard 55 s ago becomes claim-requested
// and is asked once; heard again it returns to valid, otherwise it turns stale at 60 s, unless it
// is the local device. The result is true for a step to valid or stale, but false for the step
// that asks. With an empty queue no request goes out, though the state still moves on.
bool NMEADeviceInfo::serviceTimeouts(const IsoRequestQueue& queue) {
  uint8_t askAddress = 0;
  bool ask = false;
  {
    std::lock_guard lock(mutex_);
    const uint32_t now = getTickMs();
    const uint32_t sinceAddress = now - addressStampMs_;
    const uint32_t quiet = quietMsLocked(now);
    switch (n2kState_) {
      case kItemRequested:
        if (sinceAddress >= kClaimSettleMs) {
          n2kState_ = kItemValid;
          return true;
        }
        break;
      case kItemValid:
        if (quiet >= kQuietAskMs) {
          n2kState_ = kItemClaimRequested;
          ask = true;
          askAddress = sourceAddress_;
        }
        break;
      case kItemClaimRequested:
        if (quiet >= kQuietGoneMs && !isLocal_) {
          n2kState_ = kItemStale;
          return true;
        }
        if (quiet < kQuietAskMs) {
          n2kState_ = kItemValid;
          return true;
        }
        break;
      case kItemStale:
        if (quiet < kQuietAskMs) {
          n2kState_ = kItemValid;
          return true;
        }
        break;
      default:
        break;
    }
    if (!ask) {
      productInfo_.getAgedState();
      return false;
    }
  }
  // Outside the lock: the queue belongs to the record's owner.
  if (queue) queue(kAddressClaimPgn, askAddress);
  return false;
}

// Looks only at records whose IP state is valid. After 25 s without a sign of life the items keep
// their data but are marked stale; product and hardware information carry a state of their own,
// which is set as well.
bool NMEADeviceInfo::expireIpDevice() {
  std::lock_guard lock(mutex_);
  if (ipState_ != kItemValid || quietMsLocked(getTickMs()) < kIpQuietMs) return false;
  n2kState_ = nameState_ = configInfoState_ = hardwareInfoState_ = kItemStale;
  productInfo_.setState(kItemStale);
  hardwareInfo_.setState(kItemStale);
  return true;
}

// ---- PGN lists

void NMEADeviceInfo::markPgnListsRequested() {
  // Earlier lists stay readable while the request runs. Stamps and states are set together because
  // expirePgnListRequests measures its limit from these stamps.
  std::lock_guard lock(mutex_);
  txPgnListStampMs_ = rxPgnListStampMs_ = getTickMs();
  txPgnListState_ = rxPgnListState_ = kItemRequested;
  changed_ = true;
}

void NMEADeviceInfo::clearPgnLists() {
  std::lock_guard lock(mutex_);
  txPgnList_.clear();
  rxPgnList_.clear();
  txPgnListState_ = rxPgnListState_ = kItemUnknown;
  changed_ = true;
}

// Byte 0 selects the list, then each PGN takes three bytes, low byte first: 00 EE 00 gives 0xEE00
// = 60928. From 8 bytes, (8 - 1) / 3 = 2 PGNs are read and the odd byte is ignored. The size check
// also keeps size - 1 from wrapping at zero. A message with the code alone stores an empty but
// valid list.
bool NMEADeviceInfo::applyPgnList(const N2KMsg_s& msg) {
  const uint32_t size = dataSize(msg);
  if (msg.pgn != kPgnListPgn || size < 1) return false;
  const uint8_t code = msg.data[0];
  if (code > 1) return false;
  std::vector<uint32_t> pgns;
  for (uint32_t i = 0; i < (size - 1) / 3; ++i) {
    const uint8_t* p = msg.data + 1 + 3 * i;
    pgns.push_back(p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16));
  }
  std::lock_guard lock(mutex_);
  (code == 0 ? txPgnList_ : rxPgnList_) = std::move(pgns);
  (code == 0 ? txPgnListState_ : rxPgnListState_) = kItemValid;
  (code == 0 ? txPgnListStampMs_ : rxPgnListStampMs_) = getTickMs();
  changed_ = true;
  return true;
}

// Each list times out by itself, so one may be valid and the other unanswered. A late reply is
// still accepted, since applyPgnList does not look at the state.
void NMEADeviceInfo::expirePgnListRequests(uint32_t limitMs) {
  std::lock_guard lock(mutex_);
  const uint32_t now = getTickMs();
  bool any = false;
  if (txPgnListState_ == kItemRequested && now - txPgnListStampMs_ >= limitMs) {
    txPgnListState_ = kItemUnanswered;
    any = true;
  }
  if (rxPgnListState_ == kItemRequested && now - rxPgnListStampMs_ >= limitMs) {
    rxPgnListState_ = kItemUnanswered;
    any = true;
  }
  if (any) changed_ = true;
}

// ---- product and configuration information

void NMEADeviceInfo::takeProductInfoLocked(const NMEAProductInfo_Deprecated& info) {
  // A device in its bootloader reports its bootloader identity as the model version.
  if (hardwareInfoState_ != kItemValid) {
    // Skipped once the hardware information is valid, so this text cannot replace the model
    // reported there.
    hardwareInfo_.setModelFromBootloaderText(info.getModelVersion());
  }
  nmeaName_.setDatabaseVersion(static_cast<int16_t>(info.getNmea2000Version()));
  productInfo_.setState(kItemValid);
  productInfoStampMs_ = getTickMs();
}

void NMEADeviceInfo::applyProductInfo(const DecodeNMEAProductInfo_s& reply) {
  std::lock_guard lock(mutex_);
  productInfo_.applyDecoded(reply);
  takeProductInfoLocked(productInfo_);
}

bool NMEADeviceInfo::applyProductInfoMessage(const N2KMsg_s& msg) {
  std::lock_guard lock(mutex_);
  if (!productInfo_.applyMessage(msg)) return false;
  takeProductInfoLocked(productInfo_);
  return true;
}

// Walks the fields the dictionary lists for this PGN. A text starts with its total length, which
// includes the two lead bytes, and its encoding: 05 01 41 42 43 gives a count of 3 and moves pos
// by 5. Encodings other than 1 store an empty text but still use up a slot. Texts the message does
// not reach keep their old content, and the result tells whether at least one was stored.
bool NMEADeviceInfo::applyConfigInfoMessage(const N2KMsg_s& msg) {
  const PgnEntry* entry = findPgnEntry(kConfigInfoPgn);
  const uint32_t size = dataSize(msg);
  std::string texts[3];
  uint32_t stored = 0;
  if (entry != nullptr && entry->pgn == kConfigInfoPgn) {
    uint32_t pos = 0;
    for (uint32_t i = 0; i < entry->fieldCount && stored < 3; ++i) {
      const DataDictionaryEntry* dd = getDictionaryEntry(entry->fields[i].dictionaryIndex);
      if (dd == nullptr || dd->dataType != kTypeVariableText) continue;
      // Each text carries its own length; stop where the message's data ends.
      if (pos + 2 > size) break;
      const uint32_t total = msg.data[pos];
      const uint8_t encoding = msg.data[pos + 1];
      if (encoding == 1 && total > 2) {
        uint32_t count = total - 2;
        // A text cut off by the end of the data is shortened: with size 10, pos 0 and total 20,
        // count falls from 18 to 8.
        if (count > size - pos - 2) count = size - pos - 2;
        appendFixedFieldText(texts[stored], msg.data + pos + 2, count);
      }
      ++stored;
      pos += total;
    }
  }
  std::lock_guard lock(mutex_);
  for (uint32_t i = 0; i < stored; ++i) configTexts_[i] = std::move(texts[i]);
  configInfoState_ = kItemValid;
  configInfoStampMs_ = getTickMs();
  return stored > 0;
}

// The text ends at the first zero byte or at the limited length, so no terminator is needed. Field
// 1 goes to index 0, and the range check keeps field - 1 from wrapping.
void NMEADeviceInfo::setConfigTextFromField(uint32_t field, const DecodeCANInfoField_s& reply) {
  if (field < 1 || field > 3) return;
  const uint32_t length = reply.textLength < kCanInfoTextMax ? reply.textLength : kCanInfoTextMax;
  const std::string text(reply.text, strnlen(reply.text, length));
  std::lock_guard lock(mutex_);
  configTexts_[field - 1] = text;
  configInfoState_ = kItemValid;
  configInfoStampMs_ = getTickMs();
}

void NMEADeviceInfo::applyConfigInfo(const DecodeNMEAConfigInfo_s& reply) {
  const char* const texts[3] = {reply.installation1, reply.installation2, reply.manufacturerInfo};
  std::lock_guard lock(mutex_);
  for (int i = 0; i < 3; ++i) configTexts_[i].assign(texts[i], strnlen(texts[i], kCanInfoTextMax));
}

// ---- hardware information

void NMEADeviceInfo::applyHardwareInfo(const DecodeHardwareInfo_s& reply) {
  std::lock_guard lock(mutex_);
  hardwareInfo_.apply(reply);
  if (reply.ack.header.error != 0) return;
  hardwareInfoState_ = kItemValid;
  hardwareInfo_.setState(kItemValid);
}

// Only items still marked not applicable are switched to unknown, so a state already reached
// survives repeated calls. An unknown model changes nothing, since it cannot tell which items
// apply.
void NMEADeviceInfo::enableOptionalItemsLocked() {
  const ProductModel model = hardwareInfo_.getProductModel();
  if (!model.isKnown()) return;
  if (operatingModeState_ == kItemNotApplicable && model.hasOperatingModes()) {
    operatingModeState_ = kItemUnknown;
  }
  if (baudRateState_ == kItemNotApplicable && model.hasBaudRateSetting()) {
    baudRateState_ = kItemUnknown;
  }
  if (portPCodesState_ == kItemNotApplicable &&
      (model.hasBaudRateSetting() || model.getFamily() == 3)) {
    portPCodesState_ = kItemUnknown;
  }
}

void NMEADeviceInfo::enableOptionalItems() {
  std::lock_guard lock(mutex_);
  enableOptionalItemsLocked();
}

// Brings the operating mode of the record and the shared settings into line. When it is not held,
// the device's mode wins: shared 2 and reported 3 store 3 and raise both change flags. When a
// valid 2 is held, the record takes 2 and the settings stay as they are. The settings mutex is
// locked in here, so a caller must not hold it already.
void NMEADeviceInfo::copyHardwareInfoLocked(const PeloHardwareInfo& hardware) {
  const uint32_t now = getTickMs();
  hardwareInfo_ = hardware;
  hardwareInfo_.copyState(hardware.getState().state);
  hardwareInfoState_ = kItemValid;
  hardwareInfo_.setState(kItemValid);
  hardwareInfoStampMs_ = now;
  enableOptionalItemsLocked();
  if (!sharedSettings_) return;
  bool differs = false;
  {
    std::lock_guard settingsLock(sharedSettings_->mutex);
    SharedPhysicalSettings& s = *sharedSettings_;
    const bool held = s.isHeld(SharedPhysicalSettings::kOperatingMode);
    // A mode the user has just written wins over what the device still reports.
    if (s.operatingModeValid && held) hardwareInfo_.setOperatingMode(s.operatingMode);
    if (!held) {
      const uint16_t mode = hardwareInfo_.getOperatingMode();
      differs = !s.operatingModeValid || s.operatingMode != mode;
      s.operatingMode = mode;
      s.operatingModeValid = true;
    }
  }
  if (differs) changed_ = physicalSettingsChanged_ = true;
}

void NMEADeviceInfo::copyHardwareInfoFrom(const PeloHardwareInfo& hardware) {
  std::lock_guard lock(mutex_);
  copyHardwareInfoLocked(hardware);
}

// ---- information of the same physical device

bool NMEADeviceInfo::adoptPeerInfo(const NMEADeviceInfo& peerRecord) {
  // Fills gaps only: product and hardware information are each taken over when this record's own
  // is unknown, unanswered or failed and the peer's is valid. Data already held here, even if
  // stale, stays. Hardware information must also name a known model.
  if (&peerRecord == this) return false;
  const NMEADeviceInfo peer(peerRecord);  // snapshot: never two record locks at once
  std::lock_guard lock(mutex_);
  bool result = false;
  if (productInfo_.getState().state < kItemStale &&
      peer.productInfo_.getState().state == kItemValid) {
    productInfo_.copyFrom(peer.productInfo_);
    takeProductInfoLocked(productInfo_);
    result = true;
  }
  if (hardwareInfoState_ <= kItemFailed && peer.hardwareInfoState_ == kItemValid &&
      peer.hardwareInfo_.getProductModel().isKnown()) {
    copyHardwareInfoLocked(peer.hardwareInfo_);
    result = true;
  }
  return result;
}

// Unlike adoptPeerInfo, this lets valid items of the other record replace those held here. The
// NAME itself is not copied, only its state, so the record keeps its own. The result is true when
// something was taken over, even if the values were equal.
bool NMEADeviceInfo::mergeFrom(const NMEADeviceInfo& otherRecord) {
  if (&otherRecord == this) return false;
  const NMEADeviceInfo other(otherRecord);
  std::lock_guard lock(mutex_);
  const uint32_t now = getTickMs();
  bool result = false;
  if (other.nameState_ == kItemValid) {
    nameState_ = kItemValid;
    nameStampMs_ = now;
    if (other.sourceAddress_ != sourceAddress_) {
      sourceAddress_ = other.sourceAddress_;
      n2kState_ = other.n2kState_;
      addressStampMs_ = now;
    }
    lastSeenMs_ = now;
    result = true;
  }
  if (other.productInfo_.getState().state == kItemValid) {
    productInfo_.copyFrom(other.productInfo_);
    takeProductInfoLocked(productInfo_);
    result = true;
  }
  if (other.configInfoState_ == kItemValid) {
    for (int i = 0; i < 3; ++i) configTexts_[i] = other.configTexts_[i];
    configInfoState_ = kItemValid;
    configInfoStampMs_ = now;
    result = true;
  }
  if (other.hardwareInfoState_ == kItemValid && other.hardwareInfo_.getProductModel().isKnown()) {
    copyHardwareInfoLocked(other.hardwareInfo_);
    result = true;
  }
  // What follows goes into the shared settings, not into localBaudRate_ or portPCodes_, so a
  // record without them is finished here. Do not call copyHardwareInfoLocked inside the scopes
  // below: it locks the same settings mutex.
  if (!sharedSettings_) return result;
  bool differs = false;
  if (other.baudRateState_ == kItemValid) {
    std::lock_guard settingsLock(sharedSettings_->mutex);
    SharedPhysicalSettings& s = *sharedSettings_;
    if (!s.isHeld(SharedPhysicalSettings::kBaudRate)) {
      differs = !s.baudRateValid || s.baudRate != other.localBaudRate_;
      s.baudRate = other.localBaudRate_;
      s.baudRateValid = true;
    }
    result = true;
  }
  if (other.portPCodesState_ == kItemValid) {
    std::lock_guard settingsLock(sharedSettings_->mutex);
    SharedPhysicalSettings& s = *sharedSettings_;
    // While the codes are held, && skips setPortPCodes and they are not overwritten.
    if (!s.isHeld(SharedPhysicalSettings::kPortPCodes) && s.setPortPCodes(other.portPCodes_)) {
      differs = true;
    }
    result = true;
  }
  if (differs) changed_ = physicalSettingsChanged_ = true;
  return result;
}

// ---- engine hours

void NMEADeviceInfo::updateEngineHours(const N2KMsg_s& msg) {
  // The total engine hours sit in bytes 11 to 14; a shorter message has none.
  if (dataSize(msg) < 15) return;
  // The four bytes are joined low byte first: 10 0E 00 00 gives 3600, which EngineTime shows as
  // 01:00:00, so the value counts seconds despite its name. The top byte is widened before the
  // shift because moving it up by 24 bits could overflow an int.
  const uint8_t* d = msg.data;
  const uint32_t hours =
      d[11] | (d[12] << 8) | (d[13] << 16) | (static_cast<uint32_t>(d[14]) << 24);
  // All bits set is how NMEA 2000 marks a value as not available.
  if (hours == 0xFFFFFFFF) return;
  const std::string instance = std::to_string(d[0]);
  const std::string value = std::to_string(hours);
  std::lock_guard lock(mutex_);
  bool matched = false;
  // Byte 0 serves as the parameter's name, so each instance gets an entry on its first usable
  // message. Later messages refresh that entry, and changed_ is raised only when refresh reports a
  // change.
  for (const auto& p : parameters_) {
    if (p->getName() != instance) continue;
    matched = true;
    if (p->refresh(value)) changed_ = true;
  }
  if (!matched) {
    parameters_.push_back(std::make_shared<EngineTime>(
        static_cast<int32_t>(nmeaName_.getIdentityNumber()), instance, value));
    changed_ = true;
  }
}

bool NMEADeviceInfo::checkParameters() {
  std::lock_guard lock(mutex_);
  bool any = false;
  // checkStale stands first so that it runs for every parameter; behind `any` it would be skipped
  // once one had gone stale.
  for (const auto& p : parameters_) any = p->checkStale() || any;
  if (any) changed_ = true;
  return any;
}

}  // namespace Pelorvane
