// The signals and states of the bootloader programming machine, and the result codes it reports
// or throws.
#pragma once

#include <cstdint>

namespace Pelorvane {

enum ProgramSignal : int32_t {
  PRGSIG_MAINAPP_CONFIRM_RESET = 10,
  PRGSIG_COMMAND_RETRY = 11,
  PRGSIG_RETRIES_EXCEEDED = 12,
  PRGSIG_STATE_COMPLETE = 13,
  PRGSIG_BOOT_ACK_FULL = 14,
  PRGSIG_BOOT_ACK_BASIC = 15,
  PRGSIG_CONNECT = 18,
  PRGSIG_CONNECTED_MAINTAIN = 19,
  PRGSIG_ERASE_BLOCK = 20,
  PRGSIG_ERASE_POLL = 21,
  PRGSIG_WRITE_BLOCK = 22,
  PRGSIG_READ_BLOCK = 23,
  PRGSIG_CRC_BLOCK = 24,
  PRGSIG_FINALISE = 25,
  PRGSIG_READ_EE_BLOCK = 28,
  PRGSIG_WRITE_EE_BLOCK = 29,
  PRGSIG_USER_ERASE = 30,
  PRGSIG_USER_WRITE = 31,
  PRGSIG_USER_READ = 32,
  PRGSIG_USER_CRC = 33,
  PRGSIG_USER_FINALISE = 34,
  PRGSIG_USER_READ_EE = 35,
  PRGSIG_USER_WRITE_EE = 36,
  // A failure reported on a device-link thread, counted on the stepping thread.
  PRGSIG_LINK_FAILURE = 37,
};

enum ProgramState : int32_t {
  PRGSTATE_CONNECT = 3,
  PRGSTATE_CONNECTED = 4,
  PRGSTATE_ERASE = 5,
  PRGSTATE_ERASE_V2 = 6,
  PRGSTATE_WRITE = 7,
  PRGSTATE_READ = 8,
  PRGSTATE_CRC = 9,
  PRGSTATE_FINALISE = 10,
  PRGSTATE_READ_EE = 11,
  PRGSTATE_WRITE_EE = 12,
  PRGSTATE_COMPLETE = 13,
};

// The name a signal has in the machine's messages ("PSIG_ENTRY", "PRGSIG_CONNECT", ...).
const char* programSignalName(int32_t signal);

enum ProgramError : int32_t {
  PRGERR_CANCELLED = -485,
  PRGERR_RESTARTS_EXHAUSTED = -1151,
  PRGERR_ERASE_REGION = -1154,
  PRGERR_TIMEOUT = -1158,
  PRGERR_NO_BLOCKS = -1391,
  PRGERR_CRC_MISMATCH = -1685,
  PRGERR_OVERLAPS_BOOTLOADER = -1692,
  PRGERR_OPERATION = -2299,
  // The port went away: the end point's stream is closed, and no command reaches the device.
  PRGERR_PORT_GONE = -2987,
  PRGERR_DEVICE_TIMEOUT = -2990,
};

}  // namespace Pelorvane
