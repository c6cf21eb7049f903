/*
 * Translates signal numbers into the names used in the machine's messages, through a single switch
 * whose texts repeat the enumerators' spelling.
 */
#include "programming/ProgramSignals.h"

#include "programming/PeloSM.h"

namespace Pelorvane {

// Takes an int32_t because PSIG_ENTRY and PSIG_EXIT, which are not members of ProgramSignal, are
// named here too. The result is a literal and never null, so it can be put into a message without
// a check.
const char* programSignalName(int32_t signal) {
  switch (signal) {
    case PSIG_ENTRY:
      return "PSIG_ENTRY";
    case PSIG_EXIT:
      return "PSIG_EXIT";
    case PRGSIG_MAINAPP_CONFIRM_RESET:
      return "PRGSIG_MAINAPP_CONFIRM_RESET";
    case PRGSIG_COMMAND_RETRY:
      return "PRGSIG_COMMAND_RETRY";
    case PRGSIG_RETRIES_EXCEEDED:
      return "PRGSIG_RETRIES_EXCEEDED";
    case PRGSIG_STATE_COMPLETE:
      return "PRGSIG_STATE_COMPLETE";
    case PRGSIG_BOOT_ACK_FULL:
      return "PRGSIG_BOOT_ACK_FULL";
    case PRGSIG_BOOT_ACK_BASIC:
      return "PRGSIG_BOOT_ACK_BASIC";
    case PRGSIG_CONNECT:
      return "PRGSIG_CONNECT";
    case PRGSIG_CONNECTED_MAINTAIN:
      return "PRGSIG_CONNECTED_MAINTAIN";
    case PRGSIG_ERASE_BLOCK:
      return "PRGSIG_ERASE_BLOCK";
    case PRGSIG_ERASE_POLL:
      return "PRGSIG_ERASE_POLL";
    case PRGSIG_WRITE_BLOCK:
      return "PRGSIG_WRITE_BLOCK";
    case PRGSIG_READ_BLOCK:
      return "PRGSIG_READ_BLOCK";
    case PRGSIG_CRC_BLOCK:
      return "PRGSIG_CRC_BLOCK";
    case PRGSIG_FINALISE:
      return "PRGSIG_FINALISE";
    case PRGSIG_READ_EE_BLOCK:
      return "PRGSIG_READ_EE_BLOCK";
    case PRGSIG_WRITE_EE_BLOCK:
      return "PRGSIG_WRITE_EE_BLOCK";
    case PRGSIG_USER_ERASE:
      return "PRGSIG_USER_ERASE";
    case PRGSIG_USER_WRITE:
      return "PRGSIG_USER_WRITE";
    case PRGSIG_USER_READ:
      return "PRGSIG_USER_READ";
    case PRGSIG_USER_CRC:
      return "PRGSIG_USER_CRC";
    case PRGSIG_USER_FINALISE:
      return "PRGSIG_USER_FINALISE";
    case PRGSIG_USER_READ_EE:
      return "PRGSIG_USER_READ_EE";
    case PRGSIG_USER_WRITE_EE:
      return "PRGSIG_USER_WRITE_EE";
    case PRGSIG_LINK_FAILURE:
      return "PRGSIG_LINK_FAILURE";
    // A signal added to ProgramSignal without a case above still compiles, but shows up in
    // messages as "?".
    default:
      return "?";
  }
}

}  // namespace Pelorvane
