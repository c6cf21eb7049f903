// The programmable memories of a simulated device and the answers to the requests that reach
// them: configuration sectors of 8192 or 16384 bytes behind the ProgramDB commands (RUV 0xA4,
// replies 0xA3; the finalise reply carries the sector's CRC-32), a flash area behind a minimal
// bootloader (connect, finalise, re-sync on 0xA6; erase page, erase section with a progress
// report 0xA7F0 per page, write, read and CRC on 0xA8), and mass data transfers of analogue
// samples (0xA9 requests, Start and End on 0xA9, data on 0xC0). Replies are built here from
// the wire layout, apart from the program's own code. Not locked: the owning device calls it
// from its one thread, or under its own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace Pelorvane::Simulator {

using Message = std::vector<uint8_t>;

// The standard reflected CRC-32 (initial and final XOR 0xFFFFFFFF).
uint32_t crc32(const std::vector<uint8_t>& bytes);
// The device's own CRC unit: CRC-32/MPEG-2 over little-endian 32-bit words, each fed most
// significant bit first, no final XOR; a last partial word is completed with 0xFF.
uint32_t crc32Stm32Words(const std::vector<uint8_t>& bytes);

// How a ProgramDB command (by its command byte) is answered while a fault is set.
enum class ProgramDBFault {
  kNone,
  kSilent,        // no answer at all
  kDeviceError,   // the header alone with the store's device error; nothing done
  kNegativeAck,   // a negative acknowledgement report naming the request, no reply
  kShortRead,     // a read answered with one byte fewer than asked
  kHalfRead,      // a read answered with half the bytes asked (rounded up)
  kEmptyRead,     // a read answered with no bytes
  kOtherAddress,  // a read answered for the next block's address
  kLate,          // done, but the reply leaves only just before the next ProgramDB answer
  kOtherCrc,      // a finalise accepted, its reply naming another CRC than the sector's
};

// One channel's analogue samples and the scaling the transfer announces.
struct AnalogueSamples {
  std::vector<uint16_t> raw;
  int32_t rangeMinimum = 0;
  int32_t rangeMaximum = 1000;
  int8_t decimalExponent = 0;
  uint8_t bitCount = 12;
  uint32_t samplePeriodNs = 1000000;
};

// Ways a transfer can go wrong on the wire.
struct TransferFaults {
  bool dropLastBlock = false;  // the End comes before the last block's data
  bool repeatFirstBlock = false;
};

class ProgramStore {
 public:
  static constexpr uint8_t kBlockCapacity = 128;
  static constexpr uint32_t kFlashBase = 0x08000000;
  static constexpr uint32_t kFlashSize = 64 * 1024;
  static constexpr uint32_t kPageSize = 2048;
  static constexpr uint8_t kMdtBlockBytes = 200;
  static constexpr int32_t kErrorRange = -1396;     // address or size outside the memory
  static constexpr int32_t kErrorNoSector = -1139;  // no such sector, or none selected
  static constexpr int32_t kErrorCrc = -2199;       // finalise with a CRC that does not match
  static constexpr uint8_t kSetSector = 0x00;
  static constexpr uint8_t kErase = 0x01;
  static constexpr uint8_t kWriteVerify = 0x02;
  static constexpr uint8_t kFinalise = 0x03;
  static constexpr uint8_t kRead = 0x04;

  ProgramStore(uint16_t modelId, uint32_t serialId);

  // A sector the device knows, all 0xFF.
  void addSector(uint32_t sectorId, uint32_t size);
  std::optional<std::vector<uint8_t>> sector(uint32_t sectorId) const;
  std::vector<uint32_t> sectorIds() const;
  // A sector holding these bytes (its size is theirs).
  void setSector(uint32_t sectorId, std::vector<uint8_t> bytes);
  // The CRC of the last accepted finalise: the word CRC of all but the sector's last four bytes.
  std::optional<uint32_t> finalisedCrc(uint32_t sectorId) const;
  // Whether the sector's last four bytes (little-endian) held that CRC when it was finalised.
  bool finalisedCrcStored(uint32_t sectorId) const;
  // The block capacity the sector selection reports (any value, 0 included).
  void setBlockCapacity(uint8_t capacity) { blockCapacity_ = capacity; }
  // The next `times` requests of the ProgramDB command get the fault (kNone clears it); with
  // `passes`, that many proper answers follow and the pattern starts again.
  void setProgramDBFault(uint8_t command, ProgramDBFault fault, size_t times = SIZE_MAX,
                         size_t passes = 0);
  // The next `answered` requests of the command are answered properly, every one after them
  // gets the fault.
  void setProgramDBFaultAfter(uint8_t command, ProgramDBFault fault, size_t answered);
  void setDeviceError(int32_t error) { deviceError_ = error; }
  // ProgramDB requests received for the command.
  size_t programDBRequests(uint8_t command) const;

  const std::vector<uint8_t>& flash() const { return flash_; }
  void setAnalogueSamples(uint8_t channelId, const AnalogueSamples& samples);
  void setTransferFaults(const TransferFaults& faults) { faults_ = faults; }

  // The messages that answer one request; none for a request this store does not serve.
  std::vector<Message> answer(const Message& request);
  static bool serves(const Message& request);

  // Start, data blocks and End of one transfer of the channel's samples.
  std::vector<Message> transfer(uint8_t transferId, uint8_t channelId) const;
  // A request's channels stay armed (a transfer each time the test asks) until a request with no
  // pair stops them all.
  std::vector<Message> armedTransfers();

 private:
  Message reply(uint8_t identifier, uint8_t command, const std::vector<uint8_t>& content,
                int32_t error = 0) const;
  std::vector<Message> programDB(uint8_t command, const Message& request);
  std::vector<Message> programDBProper(uint8_t command, const Message& request);
  ProgramDBFault takeFault(uint8_t command);
  std::vector<Message> bootBase(uint8_t command, const Message& request);
  std::vector<Message> bootCodec(uint8_t command, const Message& request);
  std::vector<Message> mdtRequest(const Message& request);

  uint16_t modelId_;
  uint32_t serialId_;
  std::map<uint32_t, std::vector<uint8_t>> sectors_;
  std::map<uint32_t, uint32_t> finalised_;
  std::map<uint32_t, bool> crcStored_;
  uint8_t blockCapacity_ = kBlockCapacity;
  struct FaultRule {
    ProgramDBFault fault;
    size_t times;
    size_t passes;
    size_t step = 0;  // requests into the current round
    size_t answeredFirst = 0;  // proper answers before the rule starts
  };
  std::map<uint8_t, FaultRule> programDBFaults_;
  std::map<uint8_t, size_t> programDBRequests_;
  std::vector<Message> late_;
  int32_t deviceError_ = -2199;
  std::optional<uint32_t> selected_;
  std::vector<uint8_t> flash_;
  std::map<uint8_t, AnalogueSamples> analogue_;
  TransferFaults faults_;
  std::set<uint8_t> armedMdt_;
  uint8_t nextTransferId_ = 1;
};

}  // namespace Pelorvane::Simulator
