/*
 * Turns error codes into readable text in three layers. errorReasonText looks the code up in a
 * constant table, failureReason adds the number or falls back to it when the table has no entry,
 * and errorReasonLine raises the first letter for use as a line of its own. An empty string
 * carries meaning between the layers: from the lookup it says that no fixed meaning is known, from
 * the other two that the code is no failure. The table is never changed, so calls need no locking.
 */
#include "foundation/ErrorReasons.h"

#include <cctype>
#include <utility>

namespace Pelorvane {
namespace {

// Codes -1 to -3 and -193 mean different things to different callers and are left out. The
// device's own codes (the bootloader's and the file transfer's) share the number space, so a
// transfer that ends with one reads as the device said it.
constexpr std::pair<int32_t, const char*> kReasons[] = {
    {-6, "the device did not answer the file transfer in time"},
    {-88, "the COM port accepted fewer bytes than asked"},
    {-90, "the device found the CRC invalid"},
    {-91, "a line of the firmware file has a bad checksum"},
    {-97, "the serial device port has no COM port object (never opened)"},
    {-98, "making the serial device port's COM port object failed"},
    {-150, "the device's file buffer was underwritten"},
    {-159, "an empty path or text was given"},
    {-166, "a file system operation on the device failed"},
    {-175, "a folder cannot be created"},
    {-179, "the file's CRC is bad"},
    {-180, "the file is too large"},
    {-183, "the file name's format is not valid for the device"},
    {-186, "the programming file is empty, too short or not understood"},
    {-197, "a line of the firmware file is too long"},
    {-198, "a file or folder is missing"},
    {-299, "the shell or the clipboard failed"},
    {-476, "the firmware file does not match the connected device's platform"},
    {-485, "cancelled by the user"},
    {-495, "the firmware image's architecture is not recognised"},
    {-878, "bad checksum of a command tunnelled in the proprietary sentence"},
    {-959, "NMEA 2000 data longer than 224 bytes"},
    {-999,
     "an NMEA 2000 group function was refused, or its reply does not match or cannot be read"},
    {-1076, "a BEM request payload is too long (224 bytes or more)"},
    {-1095, "a CAN information text in a reply is longer than 70 characters"},
    {-1097,
     "an NMEA 2000 frame message has a bad length or data count, or a tunnelled message is too "
     "long"},
    {-1098, "the device aborted the transfer"},
    {-1099, "the RUV identifier is not one of an NMEA 2000 frame"},
    {-1137, "the frame is not a BEM reply frame"},
    {-1139,
     "an unsupported selector or key was given to an encoder, or a boot information structure "
     "variant is unknown"},
    {-1140,
     "the reply content does not match the expected layout (length, structure identifier, "
     "transfer identifier, count)"},
    {-1151, "the device stopped answering: every retry and reconnection of its bootloader failed"},
    {-1154, "the device erased another flash region than the one asked for"},
    {-1158, "the programmer timed out: the device did not answer in time"},
    {-1175,
     "opening the COM port failed (absent, held by another program, access denied), or its stop "
     "event is missing"},
    {-1178, "setting the COM port time-outs failed"},
    {-1179, "reading or writing the COM port's device control block failed"},
    {-1191, "closing the COM port handle failed"},
    {-1384, "an address lies outside the firmware image"},
    {-1386,
     "an argument has an invalid size (AES key size; echo or JSON data over 222 bytes; a key "
     "rejected by the cipher)"},
    {-1387, "a BEM reply header was asked of a frame shorter than 14 bytes"},
    {-1389, "data was truncated: it did not fit the remaining capacity"},
    {-1391, "there was nothing to send: the list of blocks was empty"},
    {-1394, "a memory (re)allocation failed"},
    {-1396, "a read or write went beyond the data (short data)"},
    {-1397, "the read position lies past the end of the data"},
    {-1398, "the buffer is full or has no storage"},
    {-1685, "the CRC of the device's flash does not match the firmware file"},
    {-1692, "the firmware image overlaps the device's bootloader"},
    {-1993, "a value lies outside the blocks of the firmware image"},
    {-1998,
     "a required object is missing (null argument, no stream, no protocol, no frame made, null "
     "key)"},
    {-2199, "a procedure was reported as failed"},
    {-2240, "bootloader data longer than 128 bytes"},
    {-2299, "the bootloader could not be reached or refused the operation"},
    {-2590, "the device has no transfer in progress"},
    {-2591, "the device has a transfer in progress already"},
    {-2592, "the transfer timed out on the device"},
    {-2593, "the device found a data block in error"},
    {-2594, "the End-Of-Transfer's total differs from the transfer's announced size"},
    {-2595, "a data block was too large for the device"},
    {-2596, "no MDT transfer under that transfer identifier"},
    {-2597, "the channel identifier of an MDT message differs from its transfer's"},
    {-2598, "the device has too many transfers in progress"},
    {-2599, "the bytes received for a transfer differ from its announced size"},
    {-2987, "the stream closed while a command waited for its reply"},
    {-2988, "bad destination for an ISO request"},
    {-2990, "a command timed out after all its retries"},
    {-2991, "an exception was raised while a command executed"},
    {-2992, "the reply wait was deferred"},
    {-2993,
     "the protocol object has no NMEA 2000 front end or no message front end for the operation"},
    {-2996, "the observer to remove is not registered"},
    {-2997, "the observer is already registered"},
    {-3296, "programming did not finish, and the programmer gave no reason"},
    {-4299, "creating a mutex failed; a worker thread's observer threw a non-standard exception"},
    {-4468, "Failed to create N2K runtime object"},
    {-4495,
     "This device can only be configured when the local KDF/Y4R is in Receive-All mode.  Please "
     "switch the local device to Receive-All mode and try again."},
    {-4496, "The selected device cannot be addressed"},
    {-4497, "unrecognised model ID"},
    {-4498, "the runtime is no longer available"},
    {-4499, "the device was not found"},
};

}  // namespace

// Scans the table from the top and returns the first match, so the order of the rows does not
// matter as long as each code appears once. A second row for a code would never be reached. A new
// row needs a non-empty text, since failureReason takes an empty one for a missing entry. The sign
// is not tested here; 0 and positive codes give "" because the table lists only negative ones.
std::string errorReasonText(int32_t code) {
  for (const auto& [value, text] : kReasons) {
    if (value == code) return text;
  }
  return {};
}

// Adds the code to the text, so the exact number can still be quoted: -6 gives "the device did not
// answer the file transfer in time (-6)". A code left out of the table, such as -193, gives "error
// -193"; the minus sign comes from to_string.
std::string failureReason(int32_t code) {
  // Tested before the lookup, because 0 and positive codes would otherwise find no text and read
  // as "error 0" or "error 11".
  if (code >= 0) return {};
  const std::string text = errorReasonText(code);
  if (text.empty()) return "error " + std::to_string(code);
  return text + " (" + std::to_string(code) + ")";
}

// Relies on failureReason putting the words first and the number last, so that the first character
// is a letter to raise: "error -2" becomes "Error -2". Texts that already start with a capital,
// such as the one for -4496, pass unchanged.
std::string errorReasonLine(int32_t code) {
  std::string line = failureReason(code);
  // An empty line, the result for 0 and above, has no first character to raise. The cast to
  // unsigned char is needed because toupper is undefined for negative values other than EOF, and
  // plain char may be signed.
  if (!line.empty()) line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
  return line;
}

}  // namespace Pelorvane
