/*
 * Simulates a gateway with a bus of nodes behind it, so that PC software can be run against
 * answers, silences, restarts and bootloaders chosen in advance. Messages from the PC enter at
 * onMessage, which offers them in turn to the gateway bootloader, the addressed node, the program
 * store and the bus, and leaves the rest to CatalogGateway. mutex_ guards the nodes, their
 * settings and the request logs; storeMutex_ guards the program stores and bootMutex_ the
 * bootloaders with their timer. Answers are gathered under a lock and sent after it is released.
 */
#include "simulator/NetworkGateway.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include "simulator/BemReplyFrames.h"
#include "simulator/GroupFunctionAnswer.h"
#include "simulator/LeBytes.h"

namespace Pelorvane::Simulator {
namespace {

constexpr uint32_t kIsoRequestPgn = 59904;
// The firmware version a restarted gateway reports.
constexpr uint16_t kRestartedFirmware = 1315;
constexpr uint32_t kIsoAckPgn = 59392;
constexpr uint32_t kAddressClaimPgn = 60928;
constexpr uint32_t kPgnListPgn = 126464;
constexpr uint32_t kProductInfoPgn = 126996;
constexpr uint32_t kConfigInfoPgn = 126998;
constexpr uint32_t kEngineDynamicPgn = 127489;
constexpr uint32_t kGroupFunctionPgn = 126208;
constexpr size_t kDataStart = 8;  // 0x94, length, priority, PGN, destination, data length
constexpr uint8_t kGlobal = 255;
constexpr size_t kProductText = 32;

// The PGN of a message the PC asks the gateway to put on the bus (RUV 0x94): priority, PGN in
// three bytes, destination, length, data.
uint32_t pgnOf(const Message& m) { return m[3] | m[4] << 8 | static_cast<uint32_t>(m[5]) << 16; }

}  // namespace

NetworkGateway::NetworkGateway()
    : clock_([] {
        // The cast keeps the low 32 bits, so the count starts again from zero after about 49.7
        // days.
        return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
      }) {}

// The order matters: a thread waiting in onMessage is let go first, then the timer ends so that
// onTimer sends nothing more, and only then does shutdown run. The members those threads use are
// destroyed after this body.
NetworkGateway::~NetworkGateway() {
  holdRestarts(false);  // a held request must not keep the device thread from ending
  std::unique_ptr<Timer> timer;
  {
    std::lock_guard lock(bootMutex_);
    timer = std::move(bootTimer_);
  }
  timer.reset();  // joined outside the lock its callback takes
  shutdown();
}

// The clock is called with mutex_ held, so a replacement must not call back into a method that
// takes that lock.
void NetworkGateway::setClock(std::function<uint32_t()> clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
}

// The node is stored here with all its settings, then announced to the base class with its
// identity only. The base call is made after mutex_ is released.
void NetworkGateway::addBusNode(const BusNode& node) {
  {
    std::lock_guard lock(mutex_);
    nodes_.push_back(node);
  }
  addNode({node.address, node.name, node.modelId, node.serialId, false});
}

// Without an entry for the pair of address and PGN, answerIsoRequest uses kAnswer. The entry
// follows the node when it moves to another address.
void NetworkGateway::setIsoAnswer(uint8_t address, uint32_t pgn, IsoAnswer answer) {
  std::lock_guard lock(mutex_);
  isoAnswers_[{address, pgn}] = answer;
}

// Gives the next count operating-mode replies another model id; replyTo counts them down, and a
// count of 0 turns this off.
void NetworkGateway::answerOperatingModeAs(uint16_t modelId, size_t count) {
  std::lock_guard lock(mutex_);
  bootModelId_ = modelId;
  bootAnswers_ = count;
}

// A node without an entry acknowledges the command, as kAcknowledge does.
void NetworkGateway::setInstanceAnswer(uint8_t address, InstanceAnswer answer) {
  std::lock_guard lock(mutex_);
  instanceAnswers_[address] = answer;
}

// Decides whether the address claim that follows a changed NAME goes before the answer, after it,
// or waits for a request. Without an entry it follows the answer.
void NetworkGateway::setInstanceClaim(uint8_t address, InstanceClaim claim) {
  std::lock_guard lock(mutex_);
  instanceClaims_[address] = claim;
}

void NetworkGateway::setWriteFieldsAnswer(uint8_t address, WriteFieldsAnswer answer) {
  std::lock_guard lock(mutex_);
  writeFieldsAnswers_[address] = answer;
}

// Returns 0 for an address no node has as well as for an instance with no hours stored, so the two
// cannot be told apart.
uint32_t NetworkGateway::nodeEngineHours(uint8_t address, uint8_t instance) const {
  std::lock_guard lock(mutex_);
  for (const BusNode& node : nodes_) {
    if (node.address != address) continue;
    const auto hours = node.engineHours.find(instance);
    return hours == node.engineHours.end() ? 0 : hours->second;
  }
  return 0;
}

uint64_t NetworkGateway::nodeName(uint8_t address) const {
  std::lock_guard lock(mutex_);
  for (const BusNode& node : nodes_) {
    if (node.address == address) return node.name;
  }
  return 0;
}

// The flag is checked when answering ISO requests, group functions and CAN configuration requests.
// It is kept by address and moves along in takeDueMoveLocked.
void NetworkGateway::setNodeSilent(uint8_t address, bool silent) {
  std::lock_guard lock(mutex_);
  if (silent) {
    silentNodes_.insert(address);
  } else {
    silentNodes_.erase(address);
  }
}

bool NetworkGateway::isNodeSilent(uint8_t address) const {
  std::lock_guard lock(mutex_);
  return silentNodes_.count(address) != 0;
}

std::vector<uint8_t> NetworkGateway::nodeAddresses() const {
  std::lock_guard lock(mutex_);
  std::vector<uint8_t> addresses;
  for (const BusNode& node : nodes_) addresses.push_back(node.address);
  return addresses;
}

void NetworkGateway::setRestartSilence(uint32_t ms) {
  std::lock_guard lock(mutex_);
  restartSilenceMs_ = ms;
}

// While the hold is on, a restart request waits inside onMessage. The wait uses logged_, the same
// condition variable as the logs, so clearing the flag must also notify it.
void NetworkGateway::holdRestarts(bool hold) {
  {
    std::lock_guard lock(mutex_);
    holdRestarts_ = hold;
  }
  logged_.notify_all();
}

bool NetworkGateway::isRestarting() const {
  std::lock_guard lock(mutex_);
  // With a restart at 1000 and a silence of 500, a clock of 1499 still counts as restarting and
  // 1500 does not. The stored time itself stays set until endRestart clears it.
  return restartedAtMs_ && clock_() - *restartedAtMs_ < restartSilenceMs_;
}

// Testing and clearing the time under one lock means that one restart gives one start-up report,
// even if two callers arrive together. Without a restart pending this does nothing.
void NetworkGateway::endRestart() {
  {
    std::lock_guard lock(mutex_);
    if (!restartedAtMs_) return;
    restartedAtMs_.reset();
  }
  sendStartupStatus(kRestartedFirmware, 0);
}

// No timer ends the silence: the first message to arrive after it has passed triggers the start-up
// report and is then handled normally. Messages that arrive earlier are dropped by onMessage.
bool NetworkGateway::silentAfterRestart() {
  {
    std::lock_guard lock(mutex_);
    if (!restartedAtMs_) return false;
    if (clock_() - *restartedAtMs_ < restartSilenceMs_) return true;
  }
  // Called outside the block above because endRestart takes mutex_ itself.
  endRestart();
  return false;
}

// This and the other log getters return a copy, so the caller can read it while the device thread
// goes on logging.
std::vector<RestartSeen> NetworkGateway::restartRequests() const {
  std::lock_guard lock(mutex_);
  return restarts_;
}

std::vector<IsoRequestSeen> NetworkGateway::isoRequests() const {
  std::lock_guard lock(mutex_);
  return isoLog_;
}

// The count is the total logged so far, not the number of new requests, so a caller waiting for
// one more must ask for the present size plus one. Returns at once if the total is already
// reached, and false on timeout.
bool NetworkGateway::waitForIsoRequests(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return logged_.wait_for(lock, timeout, [&] { return isoLog_.size() >= count; });
}

std::vector<GroupFunctionSeen> NetworkGateway::groupFunctions() const {
  std::lock_guard lock(mutex_);
  return groupFunctions_;
}

bool NetworkGateway::waitForGroupFunctions(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // logged_ is notified for other events too, so the condition looks at this log's own size and a
  // wake-up for something else just waits on.
  return logged_.wait_for(lock, timeout, [&] { return groupFunctions_.size() >= count; });
}

std::array<std::string, 3> NetworkGateway::nodeConfigTexts(uint8_t address) const {
  std::lock_guard lock(mutex_);
  for (const BusNode& node : nodes_) {
    if (node.address == address) return node.configTexts;
  }
  return {};
}

// Returns false without sending when the operating mode does not pass NMEA 2000 or while the
// gateway's bootloader is running.
bool NetworkGateway::sendBusFrames(const std::vector<N2kFrame>& frames) {
  if (!passesNmea2000(operatingMode()) || inGatewayBootloader()) return false;
  return sendN2k(stamped(frames));
}

// A timestamp of 0 means the frame has none yet and gets the present uptime; a caller that sets
// another value keeps it.
std::vector<N2kFrame> NetworkGateway::stamped(std::vector<N2kFrame> frames) const {
  const uint32_t now = uptimeMs();
  for (N2kFrame& frame : frames) {
    if (frame.timestampMs == 0) frame.timestampMs = now;
  }
  return frames;
}

bool NetworkGateway::sendEngineHours(uint8_t address, uint8_t instance, uint32_t seconds) {
  LeBytes b;
  b.u8(instance);
  // One instance byte and these five 16-bit fields put the running time at offset 11. With the
  // fields after it the payload is 26 bytes long, the length of this PGN.
  for (int i = 0; i < 5; ++i) b.u16(0xFFFF);
  b.u32(seconds).u16(0xFFFF).u16(0xFFFF).u8(0xFF).u16(0).u16(0).u8(0xFF).u8(0xFF);
  return sendBusFrames({{2, kEngineDynamicPgn, kGlobal, address, 0, b.bytes}});
}

// The store is made on first use with the model and serial the gateway has at that moment. Until
// then onMessage passes program requests on. The callback runs with storeMutex_ held, so it must
// not call a method that takes that lock.
void NetworkGateway::withStore(const std::function<void(ProgramStore&)>& use) {
  std::lock_guard lock(storeMutex_);
  if (!store_) store_ = std::make_unique<ProgramStore>(modelId(), serialId());
  use(*store_);
}

// Only PGNs 127488 and 127505 carry the instance; any other PGN goes out as eight bytes of 0xFF.
// For 127505 just the low four bits fit, so instance 0x12 is sent as 2.
bool NetworkGateway::sendInstancedPgn(uint8_t address, uint32_t pgn, uint8_t instance) {
  std::vector<uint8_t> data(8, 0xFF);
  if (pgn == 127488) data[0] = instance;
  if (pgn == 127505) data[0] = instance & 0x0F;  // fluid type 0 (fuel) in the high half
  return sendBusFrames({{2, pgn, kGlobal, address, 0, data}});
}

// Sets the serial that replyTo writes into each reply to this command, until another call replaces
// it.
void NetworkGateway::answerWithSerial(uint8_t command, uint32_t serialId) {
  std::lock_guard lock(mutex_);
  answerSerials_[command] = serialId;
}

std::vector<AnalogueRequestSeen> NetworkGateway::analogueRequests() const {
  std::lock_guard lock(mutex_);
  return analogueRequests_;
}

bool NetworkGateway::waitForAnalogueRequests(size_t count,
                                             std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return logged_.wait_for(lock, timeout, [&] { return analogueRequests_.size() >= count; });
}

// The transfers are fetched under the lock and sent after it, and the result is false when there
// is no store or nothing is armed.
bool NetworkGateway::sendArmedTransfers() {
  std::vector<Message> transfers;
  {
    std::lock_guard lock(storeMutex_);
    if (store_) transfers = store_->armedTransfers();
  }
  return !transfers.empty() && sendMessages(transfers);
}

// Creating the store is also what lets answerOwnNode serve program requests and PGN lists for this
// node. The identity matters on first use only, and an address no node has gives a store with
// model and serial 0.
void NetworkGateway::withNodeStore(uint8_t address, const std::function<void(ProgramStore&)>& use) {
  uint16_t modelId = 0;
  uint32_t serialId = 0;
  {
    std::lock_guard lock(mutex_);
    for (const BusNode& node : nodes_) {
      if (node.address == address) {
        modelId = node.modelId;
        serialId = node.serialId;
      }
    }
  }
  std::lock_guard lock(storeMutex_);
  std::unique_ptr<ProgramStore>& store = nodeStores_[address];
  if (!store) store = std::make_unique<ProgramStore>(modelId, serialId);
  use(*store);
}

uint16_t NetworkGateway::nodeOperatingMode(uint8_t address) const {
  std::lock_guard lock(mutex_);
  for (const BusNode& node : nodes_) {
    if (node.address == address) return node.operatingMode;
  }
  return 0;
}

// The log is filled by answerOwnNode, so it holds requests to nodes with their own mode. After a
// move it is found under the new address.
std::vector<NodeRequestSeen> NetworkGateway::nodeRequests(uint8_t address) const {
  std::lock_guard lock(mutex_);
  auto found = nodeLog_.find(address);
  return found != nodeLog_.end() ? found->second : std::vector<NodeRequestSeen>{};
}

namespace {

// Thousands go before the point and the rest is padded to three digits: bootloader 1002 with
// version 1315 gives "1.002,1.315". The longest 16-bit values need 13 characters, well within the
// buffer.
std::string firmwareText(uint16_t bootloader, uint16_t version) {
  char text[32];
  std::snprintf(text, sizeof text, "%u.%03u,%u.%03u", bootloader / 1000u, bootloader % 1000u,
                version / 1000u, version % 1000u);
  return text;
}

// The bootloader of a device that runs its main application: the boot block carries the serial
// and a hardware identity on the platform, flash the firmware the hardware record names.
std::unique_ptr<BootloaderCore> runningBootloader(BootPersonality personality, uint16_t modelId,
                                                  uint32_t serial, uint16_t platform,
                                                  const GatewayHardwareInfo& hardware) {
  // These three settings replace whatever the caller's personality holds, so the core starts in
  // its main application with the right model.
  personality.productModelId = modelId;
  personality.startsInMainApplication = true;
  personality.startsOnFinalise = true;
  auto core = std::make_unique<BootloaderCore>(personality);
  core->withMemory([&](BootloaderMemory& memory) {
    LeBytes identity;
    // Both words are little-endian and land at bytes 4 to 11 of the boot block. The platform fills
    // the upper half of the second word, so platform 5 is stored as 03 02 05 00.
    identity.u32(serial).u32(static_cast<uint32_t>(platform) << 16 | 0x0203);
    std::copy(identity.bytes.begin(), identity.bytes.end(), memory.bootBlock().begin() + 4);
    MainAppRecord app;
    // Not computed over an image: the version is merged into a constant, so version 1315 (0x0523)
    // gives 0xC0DE0523 and records of different versions differ.
    app.crc = 0xC0DE0000u | hardware.applicationVersion;
    app.version = hardware.applicationVersion;
    app.date = hardware.applicationDate;
    app.time = hardware.applicationTime;
    app.modelId = modelId;
    app.subModelId = hardware.modelSubId;
    memory.installMainApplication(app);
  });
  return core;
}

}  // namespace

// Copies the identity under mutex_ and releases it before taking bootMutex_. A node without a
// hardware record of its own starts from the gateway's. Add the node first, since an unknown
// address leaves serial and model at 0.
void NetworkGateway::addNodeBootloader(uint8_t address, BootPersonality personality,
                                       uint16_t platform) {
  uint32_t serial = 0;
  uint16_t modelId = 0;
  GatewayHardwareInfo hardware = hardwareInfo();
  {
    std::lock_guard lock(mutex_);
    for (const BusNode& node : nodes_) {
      if (node.address == address) {
        serial = node.serialId;
        modelId = node.modelId;
        if (node.hardware) hardware = *node.hardware;
      }
    }
  }
  auto core = runningBootloader(personality, modelId, serial, platform, hardware);
  // The hook holds the address by value, which is why finishMove must install a new one when the
  // node moves.
  core->setHooks({nullptr, [this, address](const BootloaderMemory& memory) {
                    onNodeApplicationStarted(address, memory);
                  }});
  std::lock_guard lock(bootMutex_);
  nodeBoots_[address] = std::move(core);
  // One timer serves the node cores and the gateway's core, so it is made by whichever bootloader
  // is added first.
  if (!bootTimer_)
    bootTimer_ = std::make_unique<Timer>(nullptr, 20, static_cast<ITimerObserver*>(this));
}

// Lets each core act when no message arrives and collects what it wants to send. The hooks set on
// these cores take mutex_, so a path that holds mutex_ must not wait for bootMutex_.
void NetworkGateway::onTimer() {
  std::vector<Message> out;
  {
    std::lock_guard lock(bootMutex_);
    for (auto& [address, core] : nodeBoots_) {
      std::vector<Message> started;
      core->checkIdle(started);
      // Wrapped as coming from the node, so that the PC can tell its report from the gateway's.
      for (Message& m : started) out.push_back(stampedFromNode(address, m));
    }
    // The gateway's own start-up report goes out as it is, not from the bus.
    if (gatewayBoot_) gatewayBoot_->checkIdle(out);
  }
  if (!out.empty()) sendMessages(out);
}

// From here on answerGatewayBootloader sees each message before the other handlers do.
void NetworkGateway::addGatewayBootloader(BootPersonality personality, uint16_t platform) {
  auto core = runningBootloader(personality, modelId(), serialId(), platform, hardwareInfo());
  core->setHooks(
      {nullptr, [this](const BootloaderMemory& memory) { onGatewayApplicationStarted(memory); }});
  std::lock_guard lock(bootMutex_);
  gatewayBoot_ = std::move(core);
  if (!bootTimer_)
    bootTimer_ = std::make_unique<Timer>(nullptr, 20, static_cast<ITimerObserver*>(this));
}

// The callback runs after bootMutex_ is released, so it may call methods such as
// inGatewayBootloader. Without a bootloader it is not called.
void NetworkGateway::withGatewayBootloader(const std::function<void(BootloaderCore&)>& use) {
  BootloaderCore* core = nullptr;
  {
    std::lock_guard lock(bootMutex_);
    core = gatewayBoot_.get();
  }
  if (core != nullptr) use(*core);
}

bool NetworkGateway::inGatewayBootloader() const {
  BootloaderCore* core = nullptr;
  {
    std::lock_guard lock(bootMutex_);
    core = gatewayBoot_.get();
  }
  return core != nullptr && !core->inMainApplication();
}

// Brings the reported hardware version and the product text in line with the application now in
// flash. Without an application record both keep their old values.
void NetworkGateway::onGatewayApplicationStarted(const BootloaderMemory& memory) {
  const std::optional<MainAppRecord> app = memory.mainApp();
  if (!app) return;
  GatewayHardwareInfo hardware = hardwareInfo();
  hardware.applicationVersion = app->version;
  setHardwareInfo(hardware);
  GatewayProductInfo product = productInfo();
  product.softwareVersion = firmwareText(hardware.bootloaderVersion, app->version);
  setProductInfo(product);
}

// Returns true when the message is used up. While the bootloader runs, that holds for every
// message of three bytes or more, even if it gives no answer, so nothing reaches the normal
// handlers.
bool NetworkGateway::answerGatewayBootloader(const Message& message) {
  constexpr uint8_t kBootRequest = 0xA6;
  BootloaderCore* core = nullptr;
  {
    std::lock_guard lock(bootMutex_);
    core = gatewayBoot_.get();
  }
  if (core == nullptr || message.size() < 3) return false;
  if (core->inMainApplication()) {
    // Only a Connect that asks for the full answer hands over to the bootloader; one in mode 0
    // restarts the gateway, as it does without a bootloader.
    const bool handOver =
        message[0] == kBootRequest && message[2] == 0x00 && message.size() > 3 && message[3] != 0;
    if (!handOver) return false;
    {
      std::lock_guard lock(mutex_);
      // Logged here because a Connect that is handed over never reaches the restart log in
      // onMessage.
      restarts_.push_back({true, message[3]});
    }
    logged_.notify_all();
  }
  std::vector<Message> out;
  bool unplug = false;
  core->handle(message, out, unplug);
  if (!out.empty()) sendMessages(out);
  return true;
}

void NetworkGateway::withNodeBootloader(uint8_t address,
                                        const std::function<void(BootloaderCore&)>& use) {
  BootloaderCore* core = nullptr;
  {
    std::lock_guard lock(bootMutex_);
    auto found = nodeBoots_.find(address);
    if (found == nodeBoots_.end()) return;
    core = found->second.get();
  }
  use(*core);  // the cores live as long as the gateway
}

// A node without a hardware record reports the gateway's version. That record is fetched before
// mutex_ is taken.
uint16_t NetworkGateway::nodeFirmwareVersion(uint8_t address) const {
  const GatewayHardwareInfo gateway = hardwareInfo();
  std::lock_guard lock(mutex_);
  for (const BusNode& node : nodes_) {
    if (node.address == address) {
      return node.hardware ? node.hardware->applicationVersion : gateway.applicationVersion;
    }
  }
  return 0;
}

void NetworkGateway::onNodeApplicationStarted(uint8_t address, const BootloaderMemory& memory) {
  const std::optional<MainAppRecord> app = memory.mainApp();
  if (!app) return;
  const GatewayHardwareInfo gateway = hardwareInfo();
  std::lock_guard lock(mutex_);
  for (BusNode& node : nodes_) {
    if (node.address != address) continue;
    // A node that shared the gateway's record gets its own copy here, so its new version does not
    // change the gateway or the other nodes.
    GatewayHardwareInfo hardware = node.hardware ? *node.hardware : gateway;
    hardware.applicationVersion = app->version;
    node.hardware = hardware;
    node.product.softwareVersion = firmwareText(hardware.bootloaderVersion, app->version);
  }
}

// Wraps the core's answers as coming from the node and tells the caller whether the request is
// used up.
bool NetworkGateway::answerNodeBootloader(uint8_t address, const Message& inner) {
  BootloaderCore* core = nullptr;
  {
    std::lock_guard lock(bootMutex_);
    auto found = nodeBoots_.find(address);
    if (found == nodeBoots_.end()) return false;
    core = found->second.get();
  }
  std::vector<Message> out;
  bool unplug = false;
  const bool taken = core->handle(inner, out, unplug);
  for (Message& m : out) m = stampedFromNode(address, m);
  if (!out.empty()) sendMessages(out);
  // A node still in its bootloader uses up requests the core did not take, because its application
  // is not there to answer them.
  return taken || !core->inMainApplication();
}

// Serves requests a node answers with its own identity: operating mode, hardware record, program
// store and PGN lists. Byte 0 is the request type, byte 2 the command, and the data starts at byte
// 3. False means the caller should try the next handler.
bool NetworkGateway::answerOwnNode(uint8_t address, const Message& inner) {
  constexpr uint8_t kMainRequest = 0xA1;
  if (inner.size() < 3) return false;
  if (answerNodeBootloader(address, inner)) return true;
  uint16_t mode = 0;
  uint16_t modelId = 0;
  uint32_t serialId = 0;
  std::vector<uint32_t> catalogue;
  {
    std::lock_guard lock(mutex_);
    auto node = std::find_if(nodes_.begin(), nodes_.end(),
                             [&](const BusNode& n) { return n.address == address && n.ownMode; });
    if (node == nodes_.end()) return false;
    // Copied because the PGN lists are built after mutex_ is released.
    catalogue = node->supportedPgns;
    // Logged before it is known whether the request can be served, so the log also holds requests
    // for which this method returns false.
    nodeLog_[address].push_back(
        {inner[0], inner[2], std::vector<uint8_t>(inner.begin() + 3, inner.end())});
    // With fewer than five bytes the request only reads the mode. The value is little-endian:
    // bytes 02 01 set mode 0x0102.
    if (inner[0] == kMainRequest && inner[2] == kOperatingMode && inner.size() >= 5) {
      node->operatingMode = static_cast<uint16_t>(inner[3] | (inner[4] << 8));
    }
    // Read after the possible write, so the answer to a set already shows the new mode.
    mode = node->operatingMode;
    modelId = node->modelId;
    serialId = node->serialId;
  }
  // The node's own identity in the header: model at bytes 4-5, serial at 6-9.
  auto ownIdentity = [&](Message& m) {
    m[4] = static_cast<uint8_t>(modelId);
    m[5] = static_cast<uint8_t>(modelId >> 8);
    for (int k = 0; k < 4; ++k) m[6 + k] = static_cast<uint8_t>(serialId >> (8 * k));
  };
  std::vector<Message> out;
  if (inner[0] == kMainRequest && inner[2] == kOperatingMode) {
    Message m =
        reply(kOperatingMode, {static_cast<uint8_t>(mode), static_cast<uint8_t>(mode >> 8)});
    ownIdentity(m);
    out.push_back(m);
  } else if (inner[0] == kMainRequest && inner[2] == kHardwareInfo) {
    // The node's hardware record (the gateway's unless it has one), with its mode in the last
    // two bytes.
    std::optional<GatewayHardwareInfo> own;
    {
      std::lock_guard lock(mutex_);
      for (const BusNode& n : nodes_) {
        if (n.address == address) own = n.hardware;
      }
    }
    // The qualified call goes straight to GatewayDevice and past this class's replyTo, so the
    // serial and model replacements set up there do not touch a node's answer.
    out = own ? std::vector<Message>{reply(kHardwareInfo, hardwareInfoContent(*own, mode))}
              : GatewayDevice::replyTo(kHardwareInfo, inner);
    for (Message& m : out) {
      ownIdentity(m);
      m[m.size() - 2] = static_cast<uint8_t>(mode);
      m[m.size() - 1] = static_cast<uint8_t>(mode >> 8);
    }
  } else if (ProgramStore::serves(inner)) {
    std::lock_guard lock(storeMutex_);
    auto store = nodeStores_.find(address);
    if (store == nodeStores_.end()) return false;
    // These answers do not go through ownIdentity; the store was created with the node's model and
    // serial.
    out = store->second->answer(inner);
  } else if (inner[0] == kMainRequest && isPgnListCommand(inner[2])) {
    const std::optional<PgnLists> lists = heldPgnLists(address, catalogue);
    if (!lists) return false;
    out = pgnListAnswer(inner[2], *lists);
    for (Message& m : out) ownIdentity(m);
  } else {
    return false;
  }
  for (Message& m : out) m = stampedFromNode(address, m);
  sendMessages(out);
  return true;
}

// Goes through the sectors in the order of their ids and uses the first that reads as a database.
// Without a store or such a sector there is no list, and answerOwnNode leaves the request to
// others.
std::optional<PgnLists> NetworkGateway::heldPgnLists(uint8_t address,
                                                     const std::vector<uint32_t>& catalogue) {
  std::lock_guard lock(storeMutex_);
  auto store = nodeStores_.find(address);
  if (store == nodeStores_.end()) return std::nullopt;
  for (uint32_t id : store->second->sectorIds()) {
    if (auto database = readHeldDatabase(*store->second->sector(id))) {
      return pgnListsOf(catalogue, *database);
    }
  }
  return std::nullopt;
}

// The caller must hold mutex_, and must call finishMove with the returned pair after releasing it.
// This half changes the node and the tables under mutex_; finishMove does the rest.
std::optional<std::pair<uint8_t, uint8_t>> NetworkGateway::takeDueMoveLocked(
    BusNode& node, uint8_t gatewayAddress) {
  constexpr uint8_t kLastAddress = 251;
  if (!node.moveDue) return std::nullopt;
  // Cleared before the search, so a move that proves impossible is given up and not tried again on
  // the next request.
  node.moveDue = false;
  const auto held = [&](uint8_t address) {
    if (address == gatewayAddress) return true;
    // The node's own address does not count as held, so a search that comes back to it ends there
    // and the node stays.
    return std::any_of(nodes_.begin(), nodes_.end(), [&](const BusNode& other) {
      return &other != &node && other.address == address;
    });
  };
  uint8_t to = node.preferredAddress;
  // Looks upward from the preferred address and goes from 251 back to 0, trying each address once.
  // With 3 preferred and 3 and 4 taken, a node at 6 moves to 5, while a node already at 5 does not
  // move.
  for (int tries = 0; tries <= kLastAddress && held(to); ++tries) {
    to = to >= kLastAddress ? 0 : static_cast<uint8_t>(to + 1);
  }
  const uint8_t from = node.address;
  if (to == from || held(to)) return std::nullopt;
  node.previousAddress = from;
  node.address = to;
  // The settings belong to the node but are stored by address, so they must move with it.
  // Otherwise the node would lose them and a later holder of the old address would get them.
  auto rekey = [&](auto& table) {
    if (auto it = table.find(from); it != table.end()) {
      auto value = std::move(it->second);
      table.erase(it);
      table[to] = std::move(value);
    }
  };
  rekey(instanceAnswers_);
  rekey(instanceClaims_);
  rekey(writeFieldsAnswers_);
  rekey(nodeLog_);
  if (silentNodes_.erase(from) != 0) silentNodes_.insert(to);
  // The address is part of the key, which cannot be changed inside a map, so the table is built
  // anew.
  std::map<std::pair<uint8_t, uint32_t>, IsoAnswer> answers;
  for (const auto& [key, how] : isoAnswers_) {
    answers[{key.first == from ? to : key.first, key.second}] = how;
  }
  isoAnswers_ = std::move(answers);
  return std::make_pair(from, to);
}

// Second half of a move: the base class, the program store and the bootloader follow to the new
// address. Call it without mutex_, as the store and bootloader locks are taken here one after the
// other.
void NetworkGateway::finishMove(uint8_t from, uint8_t to) {
  moveNode(from, to);
  {
    std::lock_guard lock(storeMutex_);
    if (auto it = nodeStores_.find(from); it != nodeStores_.end()) {
      auto store = std::move(it->second);
      nodeStores_.erase(it);
      nodeStores_[to] = std::move(store);
    }
  }
  std::lock_guard lock(bootMutex_);
  if (auto it = nodeBoots_.find(from); it != nodeBoots_.end()) {
    auto core = std::move(it->second);
    nodeBoots_.erase(it);
    core->setHooks({nullptr, [this, to](const BootloaderMemory& memory) {
                      onNodeApplicationStarted(to, memory);
                    }});
    nodeBoots_[to] = std::move(core);
  }
}

// Handles CAN configuration for any node that is not silent. A set only records the preferred
// address; the move waits until a get has been answered or answerIsoRequest is asked for the
// address claim.
bool NetworkGateway::answerNodeCanConfig(uint8_t address, const Message& inner) {
  constexpr uint8_t kMainRequest = 0xA1;
  constexpr uint8_t kCanConfig = 0x42;
  if (inner.size() < 3 || inner[0] != kMainRequest || inner[2] != kCanConfig) return false;
  // A set carries the three settings after the header; a get carries nothing.
  const bool isSet = inner.size() >= 6;
  const uint8_t gatewayAddress = state().currentAddress;
  std::optional<std::pair<uint8_t, uint8_t>> moved;
  Message answer;
  N2kFrame claim;
  {
    std::lock_guard lock(mutex_);
    auto node = std::find_if(nodes_.begin(), nodes_.end(),
                             [&](const BusNode& n) { return n.address == address; });
    if (node == nodes_.end() || silentNodes_.count(address) != 0) return false;
    if (isSet) {
      // 0xFF leaves a setting as it is. Naming the address already preferred does not cause a new
      // move.
      if (inner[3] != 0xFF && inner[3] != node->preferredAddress) {
        node->preferredAddress = inner[3];
        node->moveDue = true;
      }
      if (inner[4] != 0xFF) {
        // Replaces bits 56 to 59 of the NAME and keeps the four above them: with a top byte of
        // 0xC0, a setting of 3 gives 0xC3.
        node->name = (node->name & ~(uint64_t{0xF} << 56)) | uint64_t{inner[4] & 0x0Fu} << 56;
      }
      if (inner[5] != 0xFF)
        node->name = (node->name & ~(uint64_t{0xFF} << 32)) | uint64_t{inner[5]} << 32;
    }
    // 255 marks a preferred or previous address that was never set, and the current address is
    // reported in its place. The answer is built before any move, so it shows the address the PC
    // asked.
    answer = reply(kCanConfig,
                   canConfigContent(
                       {.preferredAddress =
                            node->preferredAddress == 255 ? node->address : node->preferredAddress,
                        .name = nameBytes(node->name),
                        .previousAddress =
                            node->previousAddress == 255 ? node->address : node->previousAddress,
                        .currentAddress = node->address,
                        .addressClaimed = 1}));
    answer[4] = static_cast<uint8_t>(node->modelId);
    answer[5] = static_cast<uint8_t>(node->modelId >> 8);
    for (int k = 0; k < 4; ++k) answer[6 + k] = static_cast<uint8_t>(node->serialId >> (8 * k));
    // The read-back answered, the node goes where it was asked to.
    if (!isSet) moved = takeDueMoveLocked(*node, gatewayAddress);
    // Built after the move, so the claim already carries the new address as its source.
    if (moved) claim = answersOf(*node, kAddressClaimPgn).front();
  }
  countNodeRequest(address);
  // The answer still leaves from the old address, where the PC expects it. The tables follow next,
  // and the claim that announces the new address goes last.
  sendMessages({stampedFromNode(address, answer)});
  if (moved) {
    finishMove(moved->first, moved->second);
    sendN2k(stamped({claim}));
  }
  return true;
}

// The order of the checks is part of the behaviour: the first handler that takes a message ends
// its path. The blocks for analogue and restart requests only record, and let the message go on to
// be answered.
void NetworkGateway::onMessage(const Message& message) {
  if (silentAfterRestart()) return;
  if (answerGatewayBootloader(message)) return;
  {
    uint8_t address = 0;
    Message inner;
    // A message for a node that neither handler takes goes on through the checks below and may end
    // in CatalogGateway.
    if (toNode(message, address, inner) &&
        (answerOwnNode(address, inner) || answerNodeCanConfig(address, inner))) {
      return;
    }
  }
  constexpr uint8_t kMainRequest = 0xA1;
  constexpr uint8_t kMdtRequest = 0xA9;
  if (message.size() >= 3 && ((message[0] == kMainRequest && message[2] == 0x62) ||
                              (message[0] == kMdtRequest && message[2] == 0x02))) {
    // Sample request: type, channel, enable. MDT request: the pairs after the fixed bytes.
    const size_t from = message[0] == kMainRequest ? 3 : 15;
    {
      std::lock_guard lock(mutex_);
      analogueRequests_.push_back(
          {message[2] == 0x62 ? uint8_t{0x62} : kMdtRequest,
           from < message.size()
               ? std::vector<uint8_t>(message.begin() + static_cast<long>(from), message.end())
               : std::vector<uint8_t>{}});
    }
    logged_.notify_all();
  }
  constexpr uint8_t kBootRequest = 0xA6;
  if (message.size() >= 3 && message[2] == 0x00 &&
      (message[0] == kMainRequest || message[0] == kBootRequest)) {
    // A refused restart leaves the gateway running.
    const bool restarts = message[0] == kBootRequest || answerFor(0x00) == GatewayAnswer::kReply;
    std::unique_lock lock(mutex_);
    const bool boot = message[0] == kBootRequest;
    // Only a boot request with a fourth byte carries a mode; any other restart is logged with mode
    // 0.
    restarts_.push_back({boot, static_cast<uint8_t>(boot && message.size() > 3 ? message[3] : 0)});
    // Its answer below still goes out; silence starts with the next message.
    if (restarts && restarts_.back().mode == 0) restartedAtMs_ = clock_();
    logged_.notify_all();
    // The wait releases mutex_, so tests can read the log while the request is held, but no answer
    // goes out until holdRestarts(false). The silence was already timed from the arrival, so a
    // long hold can use it up.
    logged_.wait(lock, [&] { return !holdRestarts_; });
  }
  if (ProgramStore::serves(message)) {
    // The optional tells a missing store, where the message goes on, from a store with nothing to
    // say, where it ends here.
    std::optional<std::vector<Message>> answers;
    {
      std::lock_guard lock(storeMutex_);
      if (store_) answers = store_->answer(message);
    }
    if (answers) {
      sendMessages(*answers);
      return;
    }
  }
  if (message.size() >= 8 && message[0] == 0x94) {
    const uint32_t pgn = pgnOf(message);
    const uint8_t destination = message[6];
    if (pgn == kIsoRequestPgn && message.size() >= 11) {
      // The PGN is little-endian: bytes 00 EE 00 ask for 60928, the address claim.
      const uint32_t requested = message[8] | message[9] << 8 | uint32_t{message[10]} << 16;
      {
        std::lock_guard lock(mutex_);
        isoLog_.push_back({clock_(), requested, destination});
      }
      logged_.notify_all();
      // The request was logged above in any case; only the nodes' answers depend on the operating
      // mode.
      if (passesNmea2000(operatingMode())) answerIsoRequest(requested, destination);
      return;
    }
    // Nothing of the PC's reaches the bus while the gateway converts.
    if (!passesNmea2000(operatingMode())) return;
    if (pgn == kGroupFunctionPgn) {
      // The length byte may claim more than arrived, so the end is limited to the message: 20
      // bytes that claim 16 of data yield the 12 that are there.
      const size_t end = std::min(message.size(), kDataStart + message[7]);
      answerGroupFunction(destination,
                          std::vector<uint8_t>(message.begin() + kDataStart,
                                               message.begin() + static_cast<long>(end)));
      return;
    }
  }
  CatalogGateway::onMessage(message);
}

// Lets the base class build the replies, then replaces the serial or model in them where a test
// asked for it. mutex_ is taken only after the base call.
std::vector<Message> NetworkGateway::replyTo(uint8_t command, const Message& request) {
  std::vector<Message> out = CatalogGateway::replyTo(command, request);
  std::lock_guard lock(mutex_);
  if (auto serial = answerSerials_.find(command); serial != answerSerials_.end()) {
    for (Message& m : out) {
      // The serial sits at bytes 6 to 9, lowest byte first. Replies too short to hold it stay as
      // they are.
      for (int i = 0; i < 4 && m.size() >= 10; ++i) {
        m[6 + i] = static_cast<uint8_t>(serial->second >> 8 * i);
      }
    }
  }
  // Only an operating-mode command that gets a reply uses up one of the counted answers, and only
  // its last message gets the other model.
  if (command != kOperatingMode || bootAnswers_ == 0 || out.empty()) return out;
  --bootAnswers_;
  out.back()[4] = static_cast<uint8_t>(bootModelId_ & 0xFF);
  out.back()[5] = static_cast<uint8_t>(bootModelId_ >> 8);
  return out;
}

// Builds a node's frames for one PGN, with the node as source and no timestamp yet. A PGN without
// a case gives an empty list, so the request goes unanswered. The caller holds mutex_, since the
// node is a reference into nodes_.
std::vector<N2kFrame> NetworkGateway::answersOf(const BusNode& node, uint32_t pgn) const {
  auto frame = [&](uint32_t p, std::vector<uint8_t> data) {
    return N2kFrame{6, p, kGlobal, node.address, 0, std::move(data)};
  };
  switch (pgn) {
    case kAddressClaimPgn: {
      LeBytes b;
      b.u32(static_cast<uint32_t>(node.name)).u32(static_cast<uint32_t>(node.name >> 32));
      return {frame(pgn, b.bytes)};
    }
    case kProductInfoPgn: {
      const GatewayProductInfo& p = node.product;
      LeBytes b;
      b.u16(p.n2kVersion).u16(p.productCode);
      for (const std::string* t :
           {&p.modelId, &p.softwareVersion, &p.modelVersion, &p.serialCode}) {
        b.text(*t, kProductText, 0xFF);
      }
      b.u8(p.certificationLevel).u8(p.loadEquivalency);
      return {frame(pgn, b.bytes)};
    }
    case kConfigInfoPgn: {
      LeBytes b;
      for (const std::string& t : node.configTexts) {
        // The length counts itself and the encoding byte, so "Sea" goes out as 5, 1 and three
        // characters. Being one byte, it limits a text to 253 characters.
        b.u8(static_cast<uint8_t>(t.size() + 2)).u8(1);
        for (char c : t) b.u8(static_cast<uint8_t>(c));
      }
      return {frame(pgn, b.bytes)};
    }
    case kPgnListPgn: {
      std::vector<N2kFrame> out;
      // The lists go out as two frames, code 0 with the PGNs the node sends and code 1 with those
      // it receives.
      for (uint8_t code : {0, 1}) {
        LeBytes b;
        b.u8(code);
        for (uint32_t p : code == 0 ? node.txPgns : node.rxPgns) b.u24(p);
        out.push_back(frame(pgn, b.bytes));
      }
      return out;
    }
    default:
      return {};
  }
}

// Logs the group function and lets the node at the destination answer. A destination that no node
// has, or whose node is silent, is only logged.
void NetworkGateway::answerGroupFunction(uint8_t destination, const std::vector<uint8_t>& data) {
  std::vector<N2kFrame> out;
  {
    std::lock_guard lock(mutex_);
    groupFunctions_.push_back({destination, data});
    for (BusNode& node : nodes_) {
      if (node.address != destination || silentNodes_.count(node.address) != 0) continue;
      const auto how = instanceAnswers_.find(node.address);
      const InstanceAnswer instance =
          how == instanceAnswers_.end() ? InstanceAnswer::kAcknowledge : how->second;
      // Kept to see afterwards whether the command changed the NAME, which calls for a new address
      // claim.
      const uint64_t before = node.name;
      // The PGN concerned follows the function code in bytes 1 to 3. Data too short to hold it
      // gives 0, which leads to the general answer.
      const uint32_t commanded =
          data.size() >= 4 ? data[1] | data[2] << 8 | uint32_t{data[3]} << 16 : 0;
      std::vector<uint8_t> answer;
      if (commanded == kEngineDynamicPgn) {
        const auto write = writeFieldsAnswers_.find(node.address);
        answer = answerEngineHoursWrite(
            node.engineHours, data,
            write == writeFieldsAnswers_.end() ? WriteFieldsAnswer::kReply : write->second);
      } else if (commanded != kAddressClaimPgn) {
        // The qualifier is needed because the member function of the same name hides the free one.
        answer = Simulator::answerGroupFunction(node.configTexts, data);
      } else if (instance != InstanceAnswer::kSilent) {
        answer = answerAddressClaimCommand(node.name, data,
                                           instance == InstanceAnswer::kErrorAcknowledge);
      }
      const auto when = instanceClaims_.find(node.address);
      const InstanceClaim claim =
          when == instanceClaims_.end() ? InstanceClaim::kAfterAnswer : when->second;
      // A node whose NAME changed claims its address again.
      std::vector<N2kFrame> claims;
      // With kWhenAsked the changed NAME is stored but not announced; it shows when the claim is
      // next requested.
      if (node.name != before && claim != InstanceClaim::kWhenAsked) {
        claims = answersOf(node, kAddressClaimPgn);
      }
      if (claim == InstanceClaim::kBeforeAnswer) {
        for (N2kFrame& f : claims) out.push_back(std::move(f));
        // Without this the loop below would send the claims a second time, from frames already
        // moved out.
        claims.clear();
      }
      if (!answer.empty()) out.push_back({3, kGroupFunctionPgn, kGlobal, destination, 0, answer});
      for (N2kFrame& f : claims) out.push_back(std::move(f));
    }
  }
  logged_.notify_all();
  if (!out.empty()) sendN2k(stamped(out));
}

// The addressed node answers, and a request to all nodes is answered for the address claim only.
// Moves that fall due are made in the loop and completed after the lock is released.
void NetworkGateway::answerIsoRequest(uint32_t pgn, uint8_t destination) {
  std::vector<N2kFrame> out;
  std::vector<std::pair<uint8_t, uint8_t>> moves;
  const uint8_t gatewayAddress = state().currentAddress;
  {
    std::lock_guard lock(mutex_);
    for (BusNode& node : nodes_) {
      if (destination != node.address && !(destination == kGlobal && pgn == kAddressClaimPgn)) {
        continue;
      }
      if (silentNodes_.count(node.address) != 0) continue;
      IsoAnswer how = IsoAnswer::kAnswer;
      if (auto it = isoAnswers_.find({node.address, pgn}); it != isoAnswers_.end())
        how = it->second;
      if (how == IsoAnswer::kSilent) continue;
      if (how == IsoAnswer::kNegativeAck) {
        LeBytes b;
        // Eight bytes: control value 1 for a negative acknowledgement, four filler bytes of 0xFF,
        // then the refused PGN in three bytes.
        b.u8(1).u8(0xFF).u16(0xFFFF).u8(0xFF).u24(pgn);
        out.push_back({6, kIsoAckPgn, kGlobal, node.address, 0, b.bytes});
        continue;
      }
      // Asked for its claim, a node given a preferred address claims that one.
      if (pgn == kAddressClaimPgn) {
        // Comes after the silent and refusing cases, so such a node keeps its move for a later
        // request. The claim built next already has the new address.
        if (auto moved = takeDueMoveLocked(node, gatewayAddress)) moves.push_back(*moved);
      }
      for (N2kFrame& f : answersOf(node, pgn)) out.push_back(std::move(f));
    }
  }
  // Completed in the order they were made, since one node may take an address another has just
  // left: with 5 to 6 and then 7 to 5, the first store must leave 5 before the second arrives.
  for (const auto& [from, to] : moves) finishMove(from, to);
  if (!out.empty()) sendN2k(stamped(out));
}

}  // namespace Pelorvane::Simulator
