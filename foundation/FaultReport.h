// Fault reports. When the process meets a fault it cannot survive (a fatal signal, std::terminate,
// abort), one writer puts a plain-text report into the log folder, copies it into the trace log,
// tells the user on standard error where it went, and ends the process. At most one report is
// written per process. Everything the writer needs is prepared at install time in fixed
// process-wide storage, so on the faulting thread it allocates nothing, takes no lock and writes
// with write(2) only.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>

namespace Pelorvane {

// One captured stack frame. `symbol` is the nearest exported symbol when the module has one.
struct FaultFrame {
  const char* module = nullptr;  // base name of the module holding the address, or null
  uint64_t address = 0;          // absolute return address
  uint64_t offset = 0;           // address minus the module's load address; 0 without a module
  const char* symbol = nullptr;
  uint64_t symbolOffset = 0;
};

// Access kinds of a memory fault; any other value reads "unknown".
constexpr int32_t kFaultAccessNone = -1;
constexpr int32_t kFaultAccessRead = 0;
constexpr int32_t kFaultAccessWrite = 1;
constexpr int32_t kFaultAccessExecute = 8;
constexpr int32_t kFaultAccessUnknown = 2;

// What one report says. Texts may be null.
struct FaultRecord {
  const char* applicationName = nullptr;
  const char* version = nullptr;
  const char* timeText = nullptr;
  const char* origin = nullptr;
  uint32_t code = 0;     // the fatal signal's number; 0 when the fault came without a signal
  uint64_t address = 0;  // the faulting instruction; 0 when unknown
  uint32_t processId = 0;
  uint32_t threadId = 0;
  int32_t accessKind = kFaultAccessNone;  // set for memory faults only
  uint64_t accessAddress = 0;
  const char* currentOperation = nullptr;  // null when the thread ran no guarded operation
  const char* lastOperation = nullptr;     // null when no operation was entered this session
  const FaultFrame* frames = nullptr;
  uint64_t frameCount = 0;
};

// The fatal signal behind a report, as a signal handler receives it.
struct FaultSignal {
  int number = 0;
  const siginfo_t* info = nullptr;
  const void* context = nullptr;  // the handler's ucontext_t
};

// Stores the texts (an empty name gives "Application", an empty version "unknown"), sets the
// folder, prunes old reports and, on the first call only, puts an alternate signal stack on the
// calling thread and installs the handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and
// std::terminate. Later calls refresh texts and folder only. Call from the main thread at
// start-up, before other threads exist.
void installFaultHandlers(const char* folder, const char* applicationName, const char* version);

// Sets the configured folder and prunes it; any number of times after installation, from the
// thread that installed.
void prepareFaultReports(const char* folder);

// Creates the folder (errors ignored) and makes it the report folder; empty text stops reports
// from being written to a file.
void setFaultReportFolder(const char* folder);

// Deletes the oldest "Fault_*.log" files of the report folder so that at most 19 remain.
void pruneFaultReports();

// Writes the one report of this process and ends the process with the fault's own signal
// (SIGABRT when `signal` is null). Safe to call from a signal handler.
[[noreturn]] void writeFaultReport(const char* origin, const FaultSignal* signal);

// Formats a report into `buffer`, cutting what does not fit; always NUL-terminated inside
// `capacity`. Returns the bytes written without the NUL; 0 for a null buffer or zero capacity.
size_t buildFaultReportText(const FaultRecord& record, char* buffer, size_t capacity);

}  // namespace Pelorvane
