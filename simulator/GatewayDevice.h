// A gateway on the far side of a pseudo-terminal: answers the main application's requests for
// hardware information, operating mode (get and set) and product information from contents the
// test sets, sends start-up and system status reports on request, and can be told per command to
// stay silent, answer late, answer with a negative acknowledgement, with a device error, or with
// a reply that does not fit its layout. Replies are built here from the wire layout, apart from
// the link and command code, so a fault there shows up instead of being mirrored. Setters and
// senders may be called from any thread; answers go out on the device's own threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "simulator/BemReplyFrames.h"
#include "simulator/RuvDevice.h"

namespace Pelorvane::Simulator {

// An NMEA 2000 node behind the gateway. It answers the main-application requests tunnelled to its
// address in PGN 126720 as the gateway would, but with its own identity, tunnelled back from its
// address; its NAME goes out in its address claim.
struct SimulatedNode {
  uint8_t address = 35;
  uint64_t name = 0;
  uint16_t modelId = 0x0140;
  uint32_t serialId = 2000001;
  bool silent = false;
};

enum class GatewayAnswer {
  kReply,        // the proper reply
  kSilent,       // nothing at all
  kNegativeAck,  // a negative acknowledgement report naming the command, no reply
  kDeviceError,  // the header alone with the error set by setDeviceError
  kBadLayout,    // the proper reply with one byte too many
};

class GatewayDevice : public RuvDevice {
 public:
  static constexpr uint8_t kHardwareInfo = 0x10;
  static constexpr uint8_t kOperatingMode = 0x11;
  static constexpr uint8_t kProductInfo = 0x41;

  GatewayDevice();
  ~GatewayDevice() override;

  void setIdentity(uint16_t modelId, uint32_t serialId);
  uint16_t modelId() const;
  uint32_t serialId() const;
  void setHardwareInfo(const GatewayHardwareInfo& info);
  GatewayHardwareInfo hardwareInfo() const;
  void setProductInfo(const GatewayProductInfo& info);
  GatewayProductInfo productInfo() const;
  void setOperatingMode(uint16_t mode);
  uint16_t operatingMode() const;

  // How the device answers a main-application command (by its identifier), and after how long.
  void setAnswer(uint8_t command, GatewayAnswer answer);
  void setDelay(uint8_t command, std::chrono::milliseconds delay);
  void setDeviceError(int32_t error);
  // How the device answers the command now.
  GatewayAnswer answerFor(uint8_t command) const;

  // Requests received for a main-application command, and a wait for their number.
  size_t requestCount(uint8_t command) const;
  // Requests that arrived while a reply to an earlier one of the same command was still due.
  size_t overlappingRequests(uint8_t command) const;
  bool waitForRequests(uint8_t command, size_t count, std::chrono::milliseconds timeout) const;

  // Nodes behind the gateway, and what was tunnelled to each (by node address).
  void addNode(const SimulatedNode& node);
  // The node at `from` answers at `to` from now on.
  void moveNode(uint8_t from, uint8_t to);
  size_t nodeRequestCount(uint8_t address) const;
  bool waitForNodeRequests(uint8_t address, size_t count, std::chrono::milliseconds timeout) const;
  // One address claim (PGN 60928) per node, as the gateway reports the bus.
  bool sendAddressClaims();
  // A message of a node as the gateway reports it: tunnelled in PGN 126720 from its address.
  static Message fromNode(uint8_t address, const Message& inner);
  // A request the port asks the gateway to tunnel to a node: the node's address and the inner
  // request; false for any other message.
  static bool toNode(const Message& message, uint8_t& address, Message& inner);

  // In sentence mode the device speaks NMEA 0183: what it sends of its own accord or in reply
  // leaves tunnelled in the proprietary sentence "!PZVRB", and requests in BDTP frames are not
  // read. sendSentence writes one line (checksum and CR LF added here).
  void setSentenceMode(bool on);
  bool sendSentence(const std::string& text);
  // The proprietary sentence line that carries the message.
  static std::string tunnelSentence(const Message& message);

  // Reports of the device's own accord.
  bool sendStartupStatus(uint16_t firmwareVersion, uint32_t resetFlags);
  bool sendSystemStatus(const std::vector<uint8_t>& bufferLoads, uint16_t operatingMode);
  bool sendNegativeAck(uint32_t uniqueId);

  // Milliseconds since the device was made: the time it stamps the bus frames it reports with.
  uint32_t uptimeMs() const;

  // A reply frame of this device: header (identifier 0xA0, command, part, model, serial, error)
  // and content.
  Message reply(uint8_t command, const std::vector<uint8_t>& content, int32_t error = 0,
                uint8_t part = 0) const;

 protected:
  void onMessage(const Message& message) override;
  // The messages that answer one request; none for a command this device does not know.
  virtual std::vector<Message> replyTo(uint8_t command, const Message& request);
  // A request tunnelled to the node at `address` that a subclass answers itself, counted as
  // those answered here are.
  void countNodeRequest(uint8_t address);
  // fromNode, stamped with the device's time as the gateway reports every bus frame.
  Message stampedFromNode(uint8_t address, const Message& inner) const;

 private:
  void answer(uint8_t command, const Message& request);
  void answerNode(uint8_t address, const Message& request);
  // Sends as the current mode speaks: BDTP frames, or proprietary sentences.
  bool emit(const std::vector<Message>& messages);
  void sendLater(uint8_t command, std::vector<Message> messages, std::chrono::milliseconds delay);
  // Marks the reply as gone before its bytes are written, so a request it provokes never counts
  // as overlapping.
  void sendReply(uint8_t command, const std::vector<Message>& messages);
  void senderLoop();

  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  mutable std::mutex stateMutex_;
  mutable std::condition_variable requestArrived_;
  uint16_t modelId_ = 0x0132;
  uint32_t serialId_ = 1000001;
  GatewayHardwareInfo hardware_;
  GatewayProductInfo product_;
  uint16_t mode_ = 4;
  int32_t deviceError_ = -2199;
  std::map<uint8_t, GatewayAnswer> answers_;
  std::map<uint8_t, std::chrono::milliseconds> delays_;
  std::map<uint8_t, size_t> requests_;
  std::map<uint8_t, size_t> repliesDue_;
  std::map<uint8_t, size_t> overlaps_;
  std::vector<SimulatedNode> nodes_;
  std::map<uint8_t, size_t> nodeRequests_;
  bool sentenceMode_ = false;

  struct Pending {
    std::chrono::steady_clock::time_point due;
    uint8_t command;
    std::vector<Message> messages;
  };
  std::mutex senderMutex_;
  std::condition_variable senderWake_;
  std::deque<Pending> pending_;
  bool stopping_ = false;
  std::thread sender_;
};

}  // namespace Pelorvane::Simulator
