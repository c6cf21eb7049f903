// An NMEA 2000 group function (PGN 126208) sent to one node, answered by the node's group-function
// reply: an Acknowledge gives its verdict, and a Read or Write Fields reply has the values of its
// parameters copied into the caller's record. Runs as an N2kCommand: one attempt, the caller's
// thread blocks, the reply arrives on the runtime's worker.
#pragma once

#include <cstdint>

#include "commands/N2kCommand.h"

namespace Pelorvane {

inline constexpr uint32_t kGroupFunctionPgn = 126208;

// The caller's record of a group-function reply: the value bytes of the replied parameters, in
// order. Room for the data of one NMEA 2000 message.
struct N2kGroupFunctionReply_s {
  uint64_t valueLength;
  uint8_t value[223];
};

class N2kComplexGFCommand : public N2kCommand {
 public:
  // `data` is the group function (copied); the record is the caller's and outlives the command.
  N2kComplexGFCommand(std::shared_ptr<Protocol> protocol, N2kGroupFunctionReply_s* reply,
                      Encrypt* cipher, uint8_t priority, uint32_t pgn, uint8_t destination,
                      uint32_t length, const uint8_t* data, uint32_t timeoutMs);
  ~N2kComplexGFCommand() override;

 protected:
  // 0, or -999 for an Acknowledge with an error and for a fields reply that does not match the
  // request or cannot be read; other function codes leave the command to its time-out. The
  // caller's record is written only by a fields reply that was read whole and ends the wait.
  void onN2kReply(const uint8_t* data, uint32_t length) override;

 private:
  int readFields(const uint8_t* data, uint32_t length, N2kGroupFunctionReply_s& values) const;

  N2kGroupFunctionReply_s* reply_;
};

}  // namespace Pelorvane
