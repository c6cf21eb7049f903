// A catalogue gateway with an NMEA 2000 bus of nodes behind it, as discovery meets it. Nodes
// answer ISO Requests (PGN 59904) for their address claim (60928, also to the global address
// 255), product information (126996), configuration information (126998) and PGN lists (126464,
// transmit then receive), each with the whole message as the gateway reports it; per node and
// PGN a node may stay silent or refuse with a negative ISO acknowledgement. Nodes also send
// engine hours (127489) when asked to. The gateway passes node traffic, both ways, only in
// operating modes that pass NMEA 2000 messages (not 4 Convert or 5 CAN Packet). Every ISO Request
// that reaches the gateway is logged with the test's clock, for pacing checks. The next n
// operating-mode answers can carry another model ID (a gateway found in its bootloader). Group
// functions (PGN 126208) sent to a node are logged and answered by the node (GroupFunctionAnswer.h):
// a Command on PGN 126998 changes the texts its later configuration information carries, one on
// PGN 60928 its instance fields (see InstanceAnswer).
// Write Fields on PGN 127489 sets a node's engine hours (see WriteFieldsAnswer).
// A node answers its CAN configuration commands itself: SetCANConfig takes its preferred address
// and instances, and the node claims the preferred address once it has answered the read-back
// (GetCANConfig) or an ISO Request for its claim, so that the write's exchange is answered where
// it was sent; an address another device holds makes it claim the next free one.
// A node with a bootloader (addNodeBootloader) takes the bootloader's requests tunnelled to it
// (see BootloaderCore): it answers nothing else while in its bootloader, and once a newly
// programmed main application starts it reports the start-up and carries that firmware's version
// in its product and hardware information. Its flash holds the firmware it runs, so a node left
// in its bootloader starts it again after a second without requests, as after a power-up: one
// rebooted (a bootloader Connect in mode 0) is back after that second.
// The gateway itself can have a bootloader too (addGatewayBootloader): a bootloader Connect that
// asks for the full answer hands its main application over to the bootloader, which then takes
// every request and passes nothing to or from the bus until a newly programmed main application
// starts; that one reports its start-up and carries its version in the gateway's hardware and
// product information, and the network comes back as it was.
// Setters may be called from any thread; answers go out on the device thread.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/Timer.h"
#include "simulator/BootloaderCore.h"
#include "simulator/CatalogGateway.h"
#include "simulator/GroupFunctionAnswer.h"
#include "simulator/HeldDatabase.h"
#include "simulator/ProgramStore.h"

namespace Pelorvane::Simulator {

struct BusNode {
  uint8_t address = 35;
  uint64_t name = 0;
  // Identity in the replies to commands tunnelled to the node.
  uint16_t modelId = 14;
  uint32_t serialId = 2000035;
  GatewayProductInfo product;
  std::array<std::string, 3> configTexts{"Engine room", "Port side", "Simulated node"};
  std::vector<uint32_t> txPgns{127488, 127489};
  std::vector<uint32_t> rxPgns{59904, 126208};
  // Total engine hours in seconds by engine instance, as Write Fields left them.
  std::map<uint8_t, uint32_t> engineHours;
  // With a mode of its own the node answers operating-mode requests itself (a set changes only
  // its mode), its hardware information carries that mode, and it serves its configuration
  // sectors from a store of its own (withNodeStore).
  bool ownMode = false;
  uint16_t operatingMode = 1;
  // A node with a mode of its own answers hardware information with this record when set, else
  // with the gateway's.
  std::optional<GatewayHardwareInfo> hardware;
  // The PGNs its firmware knows, by index: a node with a mode of its own whose store holds a
  // configuration database reports them as supported, with the enable lists of what it holds.
  std::vector<uint32_t> supportedPgns = translatingGatewayPgns();
  // Its CAN configuration: the address it is to claim (255: the one it has) and the one it had
  // before its last move.
  uint8_t preferredAddress = 255;
  uint8_t previousAddress = 255;
  bool moveDue = false;  // a new preferred address was set and is not claimed yet
};

// A request tunnelled to a node with a mode of its own: identifier, command and payload.
struct NodeRequestSeen {
  uint8_t identifier = 0;
  uint8_t command = 0;
  std::vector<uint8_t> payload;
};

enum class IsoAnswer { kAnswer, kSilent, kNegativeAck };

// How a node answers a Command on PGN 60928 (its instance fields): acknowledge and take the new
// fields (then claim its address again with the new NAME), acknowledge with an error, or not at all.
enum class InstanceAnswer { kAcknowledge, kErrorAcknowledge, kSilent };
// When a node whose NAME a Command changed claims its address again: right after its
// acknowledgement, just before it, or only once asked (an ISO Request for its claim).
enum class InstanceClaim { kAfterAnswer, kBeforeAnswer, kWhenAsked };

struct IsoRequestSeen {
  uint32_t atMs;
  uint32_t pgn;
  uint8_t destination;
};

// An analogue request as the gateway received it: a sample request (0x62: type, channel, enable)
// or an MDT transfer request (0xA9: its channel pairs, two bytes each).
struct AnalogueRequestSeen {
  uint8_t command = 0;
  std::vector<uint8_t> bytes;
  bool operator==(const AnalogueRequestSeen&) const = default;
};

// A request that restarts the gateway: re-initialise the main application, or bootloader
// Connect with its mode.
struct RestartSeen {
  bool bootloader = false;
  uint8_t mode = 0;
  bool operator==(const RestartSeen&) const = default;
};

struct GroupFunctionSeen {
  uint8_t destination;
  std::vector<uint8_t> data;
};

class NetworkGateway : public CatalogGateway, private Timer::ITimerObserver {
 public:
  NetworkGateway();
  ~NetworkGateway() override;

  // The clock of the request log; steady milliseconds by default.
  void setClock(std::function<uint32_t()> clock);
  // A node on the bus; commands tunnelled to its address are answered too.
  void addBusNode(const BusNode& node);
  void setIsoAnswer(uint8_t address, uint32_t pgn, IsoAnswer answer);
  // The next `count` operating-mode answers carry `modelId` in their header.
  void answerOperatingModeAs(uint16_t modelId, size_t count);
  // Every later answer to the main-application command carries `serialId` in its header.
  void answerWithSerial(uint8_t command, uint32_t serialId);
  void setInstanceAnswer(uint8_t address, InstanceAnswer answer);
  // kAfterAnswer unless set.
  void setInstanceClaim(uint8_t address, InstanceClaim claim);
  // kReply unless set.
  void setWriteFieldsAnswer(uint8_t address, WriteFieldsAnswer answer);
  // The hours a node holds for an engine instance; 0 when none were written.
  uint32_t nodeEngineHours(uint8_t address, uint8_t instance) const;
  // The node's NAME now (0 for no node at the address).
  uint64_t nodeName(uint8_t address) const;
  // A silent node answers nothing, as one unplugged from the bus; the bus traffic leaves it out.
  void setNodeSilent(uint8_t address, bool silent);
  bool isNodeSilent(uint8_t address) const;
  std::vector<uint8_t> nodeAddresses() const;

  std::vector<IsoRequestSeen> isoRequests() const;
  // Restart requests to the gateway itself, in order (Connect is answered once withStore ran).
  std::vector<RestartSeen> restartRequests() const;
  // Once a restart request (re-initialise, or Connect in mode 0) is answered the gateway reads
  // nothing for `ms` on its clock (3000 by default), as a restarting device; the first message
  // after that is preceded by its start-up report. endRestart ends the silence at once.
  void setRestartSilence(uint32_t ms);
  bool isRestarting() const;
  void endRestart();
  // While held, a restart request is logged and then waits, unanswered, until released.
  void holdRestarts(bool hold);
  bool waitForIsoRequests(size_t count, std::chrono::milliseconds timeout) const;
  // Group functions sent to the bus, to nodes or not, in order.
  std::vector<GroupFunctionSeen> groupFunctions() const;
  bool waitForGroupFunctions(size_t count, std::chrono::milliseconds timeout) const;
  // The texts a node's configuration information carries now.
  std::array<std::string, 3> nodeConfigTexts(uint8_t address) const;
  // Frames as the gateway reports them; false (nothing sent) while it passes no NMEA 2000. A frame
  // without a time stamp gets the gateway's (uptimeMs), as every frame it reports for the bus.
  bool sendEngineHours(uint8_t address, uint8_t instance, uint32_t seconds);
  bool sendBusFrames(const std::vector<N2kFrame>& frames);
  static bool passesNmea2000(uint16_t mode) { return mode != 4 && mode != 5; }
  // A message of the node carrying `instance` where the PGN has an instance field (127488 engine,
  // 127505 fluid level); other PGNs (130311, 129025) carry none.
  bool sendInstancedPgn(uint8_t address, uint32_t pgn, uint8_t instance);
  // The sample and MDT transfer requests received, in order.
  std::vector<AnalogueRequestSeen> analogueRequests() const;
  bool waitForAnalogueRequests(size_t count, std::chrono::milliseconds timeout) const;
  // One transfer per MDT channel still armed (samples set through withStore); false when none.
  bool sendArmedTransfers();
  // Serves configuration sectors (ProgramDB) from a store under the gateway's identity, as
  // ConfigGateway does; the test reaches the store under the device's lock.
  void withStore(const std::function<void(ProgramStore&)>& use);
  // The store of a node with a mode of its own, under its identity.
  void withNodeStore(uint8_t address, const std::function<void(ProgramStore&)>& use);
  uint16_t nodeOperatingMode(uint8_t address) const;
  // Requests that reached a node with a mode of its own, in order.
  std::vector<NodeRequestSeen> nodeRequests(uint8_t address) const;
  // Gives a node with a mode of its own a bootloader; its flash holds the firmware its records give
  // (the gateway's when it has none), which it runs until a bootloader Connect. Its boot block
  // carries the node's serial and the platform.
  void addNodeBootloader(uint8_t address, BootPersonality personality, uint16_t platform);
  void withNodeBootloader(uint8_t address, const std::function<void(BootloaderCore&)>& use);
  // The firmware version a node reports now (thousandths), 0 for no such node.
  uint16_t nodeFirmwareVersion(uint8_t address) const;
  // Gives the gateway a bootloader with the gateway's own model and serial; its flash holds the
  // firmware the gateway's hardware information names, which it runs until a programmer connects.
  void addGatewayBootloader(BootPersonality personality, uint16_t platform);
  // Nothing when the gateway has no bootloader.
  void withGatewayBootloader(const std::function<void(BootloaderCore&)>& use);
  // True while the gateway runs its bootloader.
  bool inGatewayBootloader() const;

 protected:
  void onMessage(const Message& message) override;
  std::vector<Message> replyTo(uint8_t command, const Message& request) override;

 private:
  void answerIsoRequest(uint32_t pgn, uint8_t destination);
  void answerGroupFunction(uint8_t destination, const std::vector<uint8_t>& data);
  std::vector<N2kFrame> answersOf(const BusNode& node, uint32_t pgn) const;
  // True when a node with a mode of its own took the tunnelled request.
  bool answerOwnNode(uint8_t address, const Message& inner);
  // True when the request was a CAN configuration command to a node on the bus.
  bool answerNodeCanConfig(uint8_t address, const Message& inner);
  // The node's due move to its preferred address (the next free one when another device holds
  // it), under mutex_ with the tables kept under it: the addresses it leaves and takes.
  std::optional<std::pair<uint8_t, uint8_t>> takeDueMoveLocked(BusNode& node,
                                                               uint8_t gatewayAddress);
  // The rest of a move, outside mutex_: the node's store, bootloader and tunnel.
  void finishMove(uint8_t from, uint8_t to);
  // The PGN lists of a node whose store holds a configuration database; none without one.
  std::optional<PgnLists> heldPgnLists(uint8_t address, const std::vector<uint32_t>& catalogue);
  // True when the node's bootloader took the request, or the node runs its bootloader.
  bool answerNodeBootloader(uint8_t address, const Message& inner);
  void onNodeApplicationStarted(uint8_t address, const BootloaderMemory& memory);
  // True when the gateway's bootloader took the request, or the gateway runs its bootloader.
  bool answerGatewayBootloader(const Message& message);
  void onGatewayApplicationStarted(const BootloaderMemory& memory);
  // A node's valid main application starts once its bootloader has been idle for a second.
  void onTimer() override;
  // Frames without a time stamp stamped with the gateway's time now.
  std::vector<N2kFrame> stamped(std::vector<N2kFrame> frames) const;
  // True while restarting; the start-up report goes out as the silence ends.
  bool silentAfterRestart();

  mutable std::mutex mutex_;
  mutable std::condition_variable logged_;
  std::function<uint32_t()> clock_;
  std::vector<BusNode> nodes_;
  std::map<std::pair<uint8_t, uint32_t>, IsoAnswer> isoAnswers_;
  std::map<uint8_t, InstanceAnswer> instanceAnswers_;
  std::map<uint8_t, InstanceClaim> instanceClaims_;
  std::map<uint8_t, WriteFieldsAnswer> writeFieldsAnswers_;
  std::set<uint8_t> silentNodes_;
  std::vector<IsoRequestSeen> isoLog_;
  std::vector<GroupFunctionSeen> groupFunctions_;
  std::vector<AnalogueRequestSeen> analogueRequests_;
  std::vector<RestartSeen> restarts_;
  uint32_t restartSilenceMs_ = 3000;
  std::optional<uint32_t> restartedAtMs_;
  bool holdRestarts_ = false;
  std::mutex storeMutex_;
  std::unique_ptr<ProgramStore> store_;                          // made by the first withStore
  std::map<uint8_t, std::unique_ptr<ProgramStore>> nodeStores_;  // under storeMutex_
  std::map<uint8_t, std::vector<NodeRequestSeen>> nodeLog_;
  mutable std::mutex bootMutex_;  // the map and the gateway's; each bootloader locks itself
  std::map<uint8_t, std::unique_ptr<BootloaderCore>> nodeBoots_;
  std::unique_ptr<BootloaderCore> gatewayBoot_;  // under bootMutex_; lives as long as the gateway
  std::unique_ptr<Timer> bootTimer_;             // made with the first node bootloader
  uint16_t bootModelId_ = 0;
  size_t bootAnswers_ = 0;
  std::map<uint8_t, uint32_t> answerSerials_;
};

}  // namespace Pelorvane::Simulator
