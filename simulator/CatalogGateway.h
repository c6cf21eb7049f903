// A gateway that answers the main application's whole command catalogue from a table of device
// state: a set changes the table and a later get reads it back. Lists (port and channel
// inventories, supported PGNs, receive and transmit enable lists) go out in several messages of
// a few entries each, tied by a transfer ID that is new for every request; the test can have a
// list's last message dropped or held back until the request is repeated, the transmit bitmaps
// sent first, or the product information's parts sent in reverse order. A P-code or
// duplicate-deletion state of 0xFF in a set leaves that port as it is, and so does 0xFF for a CAN
// configuration setting; a baud-rate set with the
// session rate 0xFFFFFFFF stores the rate alone. Analogue sample requests arm and disarm sample
// reports (0xA0F3) of one channel, a gauge pair or every acquired channel, which the test has
// sent one round at a time. Replies are built here from the wire layout, apart
// from the command code. State and options may be read and set from any
// thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "simulator/GatewayDevice.h"

namespace Pelorvane::Simulator {

struct SimPort {
  uint8_t statusIndex = 255;
  uint8_t baudPort = 255;
  uint8_t mediaType = 1;
  uint8_t protocol = 0;
  uint8_t capabilities = 3;
  uint32_t sessionBaud = 0;
  uint32_t storeBaud = 0;
  std::string name;
};

struct SimChannel {
  uint8_t id = 0;
  uint8_t unitType = 0;
  uint8_t flags = 1;
  int8_t exponent = -6;
  int32_t rangeMin = 0;
  int32_t rangeMax = 0;
  uint8_t paired = 0xFF;
  uint8_t adc = 0xFF;
  std::string name;
  uint8_t range = 0xFF;
  uint8_t feedLevel = 0xFF;
};

struct SimTxEntry {
  uint8_t index = 0;
  uint8_t priority = 6;
  uint16_t rateMs = 0;
};

struct SimRxEnable {
  uint8_t enabled = 0;
  uint32_t mask = 0x3FFFFFFF;
};

struct SimTxEnable {
  uint8_t enabled = 0;
  uint32_t periodMs = 0;
  uint8_t priority = 6;
};

// The PGN lists a device reports: its supported PGNs by its own index, and the indexes it
// receives and transmits, with the transmit bitmaps of the two proprietary data pages.
struct PgnLists {
  uint16_t databaseVersion = 2100;
  std::vector<std::pair<uint8_t, uint32_t>> supported;  // index, PGN
  std::vector<std::pair<uint8_t, uint8_t>> rx;          // index, mask code
  std::vector<SimTxEntry> tx;
  std::array<uint8_t, 32> txPage0{};
  std::array<uint8_t, 32> txPage1{};
};

// What the gateway holds; the defaults make every list longer than one message.
struct GatewayState {
  GatewayState();

  std::vector<uint8_t> pcodes;
  std::vector<uint8_t> dupDelete;
  uint32_t totalSeconds = 90061;
  std::vector<SimPort> ports;  // the baud-rate command addresses them by baudPort
  std::vector<SimChannel> channels;
  PgnLists pgnLists;
  std::map<uint32_t, SimRxEnable> rxEnables;
  std::map<uint32_t, SimTxEnable> txEnables;
  uint8_t preferredAddress = 35;
  std::array<uint8_t, 8> name{0x21, 0x43, 0x65, 0xC7, 0x00, 0x82, 0x32, 0xC0};
  uint8_t previousAddress = 35;
  uint8_t currentAddress = 36;
  uint8_t addressClaimed = 1;
  std::array<std::string, 3> canInfo{"Port engine room", "Helm station", "Quayset test rig"};
  std::map<std::pair<uint32_t, std::vector<uint8_t>>, std::vector<uint8_t>> keyValues;
  std::array<uint16_t, 6> listParams{0, 50, 0, 20, 0, 30};  // actives follow the lists
  uint8_t listsSynchronised = 1;
  uint8_t storeSynchronised = 0;
  std::vector<uint8_t> sampleBytes{0x10, 0x27, 0x20, 0x4E, 0x30, 0x75};
  uint8_t jigLidOpen = 0;
  uint8_t usbCurrentLimit = 1;
  uint8_t usbVbus = 1;
  uint8_t usbDataLines = 1;
  uint8_t usbOverCurrentSense = 1;
  std::vector<uint8_t> i2cBus;  // bytes written, read back in order
};

class CatalogGateway : public GatewayDevice {
 public:
  CatalogGateway();
  ~CatalogGateway() override;

  GatewayState state() const;
  void setState(const GatewayState& state);
  // Entries per list message (at least 1).
  void setListChunk(size_t entries);
  // The next `times` answers to `command` lose their last message.
  void dropLastMessage(uint8_t command, size_t times);
  // The next `times` answers to `command` keep their last message back and send it just before
  // the following answer to that command: a message that comes after the request was repeated.
  void holdLastMessage(uint8_t command, size_t times);
  void setTxBitmapsFirst(bool first);
  void setProductPartsReversed(bool reversed);
  // A whole product-information reply of this structure variant (17 is the proper layout).
  void setProductVariant(uint32_t variant);
  // Baud-rate sets: one whose session rate is the adopt sentinel (0xFFFFFFFC) is answered with
  // `error` (0: taken, the session rate adopting the stored one, as newer firmware does); one
  // storing `rate` is answered with `error` (0: taken). A refused set changes nothing.
  void refuseAdoptSentinel(int32_t error);
  void refuseBaudRate(uint32_t rate, int32_t error);

  // Stream-all sample requests answered with an error: a device that cannot stream all.
  void refuseStreamAll(bool refuse);
  // One sample report per armed stream: each armed channel, each armed gauge pair (current feed
  // 1), every acquired channel while all are armed; false when nothing is armed.
  bool sendAnalogueSamples();

 protected:
  std::vector<Message> replyTo(uint8_t command, const Message& request) override;
  static bool isPgnListCommand(uint8_t command) {
    return command == 0x40 || command == 0x4E || command == 0x4F;
  }
  // The answer to a PGN list command (isPgnListCommand) with these lists in place of the state's,
  // for a device behind the gateway that reports its own.
  std::vector<Message> pgnListAnswer(uint8_t command, const PgnLists& lists);

 private:
  std::vector<Message> answerCatalogue(uint8_t command, const std::vector<uint8_t>& payload);
  // Under the mutex.
  std::vector<Message> pgnListReplies(uint8_t command, const PgnLists& lists);
  std::vector<Message> listReply(uint8_t command, uint32_t structure,
                                 const std::vector<uint8_t>& listHeader, uint8_t total,
                                 const std::vector<std::vector<uint8_t>>& entries);

  mutable std::mutex mutex_;
  GatewayState state_;
  const GatewayState defaults_;
  size_t chunk_ = 3;
  uint8_t transfer_ = 0;
  std::map<uint8_t, size_t> drops_;
  std::map<uint8_t, size_t> holds_;
  std::map<uint8_t, Message> held_;
  bool bitmapsFirst_ = false;
  bool partsReversed_ = false;
  uint32_t productVariant_ = 17;
  int32_t adoptSentinelError_ = 0;
  std::map<uint32_t, int32_t> refusedRates_;
  bool refuseStreamAll_ = false;
  std::set<uint8_t> armedChannels_;
  std::set<uint8_t> armedGauges_;
  bool armedAll_ = false;
  uint8_t sampleNumber_ = 0;
};

}  // namespace Pelorvane::Simulator
