/*
 * Turns a node's reply to a group function into the command's result. onN2kReply() runs on the
 * worker while the caller is blocked in execute(), and complete() carries the outcome across. An
 * Acknowledge is judged by its error bytes alone, while a fields reply is parsed by readFields()
 * into a local record that reaches the caller's record only if this reply ends the wait. Any other
 * function code leaves the wait running.
 */
#include "commands/N2kComplexGFCommand.h"

#include <cstring>

#include "foundation/ZVRErrorCode.h"
#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane {

namespace {
constexpr uint8_t kAcknowledge = 2;
constexpr uint8_t kReadFieldsReply = 4;
constexpr uint8_t kWriteFieldsReply = 6;
constexpr uint32_t kFieldsStart = 7;  // after function, PGN, unique id, pair and parameter counts
}  // namespace

N2kComplexGFCommand::N2kComplexGFCommand(std::shared_ptr<Protocol> protocol,
                                         N2kGroupFunctionReply_s* reply, Encrypt* cipher,
                                         uint8_t priority, uint32_t pgn, uint8_t destination,
                                         uint32_t length, const uint8_t* data, uint32_t timeoutMs)
    : N2kCommand(std::move(protocol), cipher, 0, priority, pgn, destination, length, data,
                 timeoutMs),
      reply_(reply) {}

N2kComplexGFCommand::~N2kComplexGFCommand() = default;

void N2kComplexGFCommand::onN2kReply(const uint8_t* data, uint32_t length) {
  // Without a function code there is nothing to judge, so the wait goes on.
  if (length < 1) return;
  switch (data[0]) {
    case kAcknowledge:
      // A short acknowledgement cannot say that all went well.
      if (length < 6) {
        complete(ZVR_GROUP_FUNCTION_FAILED);
      } else {
        // Bytes 4 and 5 follow the function code and the three PGN bytes. A pair of 0x01, 0x00
        // refuses, and so does 0x00, 0xFF; 0x00, 0x00 is success.
        const bool refused = (data[4] & 0x0F) != 0 || data[5] == 0xFF;
        complete(refused ? ZVR_GROUP_FUNCTION_FAILED : ZVR_OK);
      }
      break;
    case kReadFieldsReply:
    case kWriteFieldsReply: {
      // readFields() fills its record as it goes, so a bad later parameter leaves half-read values
      // here and not in the caller's record. Without a caller's record, a fields reply counts as
      // failed.
      N2kGroupFunctionReply_s values{};
      const int rc =
          reply_ == nullptr ? ZVR_GROUP_FUNCTION_FAILED : readFields(data, length, values);
      if (rc != ZVR_OK) {
        complete(rc);
      } else {
        complete(ZVR_OK, [&] {
          // Only the replied bytes are copied; the rest of the caller's array keeps its old
          // content.
          reply_->valueLength = values.valueLength;
          std::memcpy(reply_->value, values.value, values.valueLength);
        });
      }
      break;
    }
    default:
      break;  // not an answer to this command: the time-out decides
  }
}

// Walks two runs of field number plus value: the pairs, which are only stepped over, and the
// parameters, whose values are packed one after another without their numbers.
int N2kComplexGFCommand::readFields(const uint8_t* data, uint32_t length,
                                    N2kGroupFunctionReply_s& values) const {
  const std::vector<uint8_t>& request = requestData();
  // The unique id at byte 4 must echo the request's, which ties the reply to this command.
  if (length < kFieldsStart || request.size() < 5 || data[4] != request[4]) {
    return ZVR_GROUP_FUNCTION_FAILED;
  }
  // Low byte first: 0x12, 0xF1, 0x01 give 0x01F112, PGN 127250.
  const uint32_t pgn = data[1] | (data[2] << 8) | (data[3] << 16);
  const PgnEntry* entry = findPgnEntry(pgn);
  // An entry with PGN 0 stands for a PGN the dictionary does not have.
  if (entry->pgn == 0) return ZVR_GROUP_FUNCTION_FAILED;
  const uint32_t pairs = data[5];
  const uint32_t parameters = data[6];
  uint32_t at = kFieldsStart;
  // The bytes of field `number`'s value, or 0 when the number names no field.
  auto valueSize = [entry](uint32_t number) -> uint32_t {
    // Field numbers count from 1, so field 1 is fields[0].
    if (number == 0 || number > entry->fieldCount) return 0;
    // Rounded up to whole bytes: 12 bits take (12 + 7) / 8 = 2 bytes.
    return (entry->fields[number - 1].bits + 7u) / 8u;
  };
  for (uint32_t i = 0; i < pairs; ++i) {
    if (at >= length) return ZVR_GROUP_FUNCTION_FAILED;
    const uint32_t size = valueSize(data[at]);
    // The check above keeps `at` below length, so the unsigned subtraction cannot wrap. Each pass
    // leaves `at` no greater than length, which the subtraction after the loop relies on.
    if (size == 0 || length - at - 1 < size) return ZVR_GROUP_FUNCTION_FAILED;
    at += 1 + size;
  }
  if (length - at < parameters) return ZVR_GROUP_FUNCTION_FAILED;
  uint64_t written = 0;
  for (uint32_t i = 0; i < parameters; ++i) {
    if (at >= length) return ZVR_GROUP_FUNCTION_FAILED;
    const uint32_t size = valueSize(data[at]);
    if (size == 0 || length - at - 1 < size || written + size > sizeof values.value) {
      return ZVR_GROUP_FUNCTION_FAILED;
    }
    std::memcpy(values.value + written, data + at + 1, size);
    written += size;
    at += 1 + size;
  }
  // Trailing bytes (padding) are no value: the record claims only what was copied.
  values.valueLength = written;
  return ZVR_OK;
}

}  // namespace Pelorvane
