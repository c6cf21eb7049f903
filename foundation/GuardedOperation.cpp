#include "foundation/GuardedOperation.h"

#include <cstring>

namespace Pelorvane {
namespace {

thread_local GuardedOperationText_s threadSlot{};
GuardedOperationText_s processSlot{};

// Byte by byte with the terminating NUL last, so a concurrent reader never runs off the slot.
void copyText(volatile char* dest, const char* text) {
  size_t n = 0;
  if (text != nullptr) {
    while (n < sizeof(GuardedOperationText_s::text) - 1 && text[n] != '\0') {
      dest[n] = text[n];
      ++n;
    }
  }
  dest[n] = '\0';
}

}  // namespace

GuardedOperationText_s enterGuardedOperation(const char* operation) {
  GuardedOperationText_s previous{};
  std::memcpy(previous.text, threadSlot.text, sizeof(previous.text));
  copyText(threadSlot.text, operation);
  copyText(processSlot.text, operation);
  return previous;
}

void restoreGuardedOperation(const GuardedOperationText_s& previous) {
  copyText(threadSlot.text, previous.text);
}

const char* currentGuardedOperation() { return threadSlot.text; }

const char* lastGuardedOperation() { return processSlot.text; }

}  // namespace Pelorvane
