// The name of the operation each thread is running, kept for fault reports. Writing needs no
// lock and no allocation, so a fault handler can read the process-wide slot at any time.
#pragma once

namespace Pelorvane {

struct GuardedOperationText_s {
  char text[128];
};

// Records `operation` (cut at 127 characters; null counts as empty) as the calling thread's
// current operation and as the process-wide last one; returns the thread's previous text.
GuardedOperationText_s enterGuardedOperation(const char* operation);

// Puts the previous text back as the calling thread's operation; the process-wide slot stays.
void restoreGuardedOperation(const GuardedOperationText_s& previous);

// The calling thread's current operation text.
const char* currentGuardedOperation();

// The last operation entered by any thread (read by the fault report).
const char* lastGuardedOperation();

}  // namespace Pelorvane
