// What an error code means, in words an installer can act on: the meaning the code was given
// where it is defined, for the codes whose meaning does not depend on who raised them. The
// message logs show it beside a failed line, so a failure never reads as a bare number.
#pragma once

#include <cstdint>
#include <string>

namespace Pelorvane {

// The meaning of `code`, or "" for success, for codes of no fixed meaning and for unknown codes.
std::string errorReasonText(int32_t code);

// The reason as it reads inside a sentence: the meaning and the code ("a command timed out after
// all its retries (-2990)"), "error -N" for a code of no fixed meaning; "" for 0 and above.
std::string failureReason(int32_t code);

// The reason a negative code gives a user: its meaning followed by the code in parentheses
// ("A command timed out after all its retries (-2990)"), "Error -N" for a code of no fixed
// meaning; "" for 0 and positive codes, which are no errors.
std::string errorReasonLine(int32_t code);

}  // namespace Pelorvane
