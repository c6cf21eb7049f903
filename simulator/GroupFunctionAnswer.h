// What a simulated node answers to an NMEA 2000 group function (PGN 126208) addressed to it. A
// Command on PGN 126998 sets installation description 1 or 2 (fields 1 and 2) from its text
// field, so that the node's next configuration information carries the new text; every pair is
// checked before any is applied. The answer is the Acknowledge: PGN error 1 for a commanded PGN
// other than 126998, parameter error 1 for a field other than 1 or 2 and 5 for a text field that
// cannot be read. Other function codes get no answer. Written apart from the program's encoder.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Pelorvane::Simulator {

// The Acknowledge's data, or nothing.
std::vector<uint8_t> answerGroupFunction(std::array<std::string, 3>& configTexts,
                                         const std::vector<uint8_t>& request);

// A Command on PGN 60928 (ISO Address Claim) with one-byte values for fields 3 (device instance
// lower, 3 bits), 4 (device instance upper, 5 bits) and 8 (system instance, 4 bits) changes those
// fields of `name`; a field other than these, or a value too large for its field, is refused
// (parameter error 1 or 2) and nothing changes. `refuseAll` answers with PGN error 3 (access denied) and
// every pair with error 2.
// Answers nothing for another PGN or function.
std::vector<uint8_t> answerAddressClaimCommand(uint64_t& name, const std::vector<uint8_t>& request,
                                               bool refuseAll);

// How a node answers Write Fields on PGN 127489: with the Write Fields Reply, with a plain
// Acknowledge (no values), with an Acknowledge that refuses (PGN error 3, parameter error 2), or
// not at all.
enum class WriteFieldsAnswer { kReply, kAcknowledge, kErrorAcknowledge, kSilent };

// Write Fields (function 5) on PGN 127489 (Engine Parameters, Dynamic) that selects the engine
// instance (field 1, one byte) and writes the total engine hours (field 7, four bytes, seconds).
// Unless refused, the hours of that instance in `hours` are set; the Write Fields Reply carries
// the selection and the hours the node now holds. Another field is refused with parameter error 1
// and a request cut short with error 5, nothing written. Answers nothing for another PGN or
// function, or when `how` is kSilent.
std::vector<uint8_t> answerEngineHoursWrite(std::map<uint8_t, uint32_t>& hours,
                                            const std::vector<uint8_t>& request,
                                            WriteFieldsAnswer how);

}  // namespace Pelorvane::Simulator
