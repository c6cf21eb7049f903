/*
 * Turns a fatal signal, an abort or std::terminate into one text report and then ends the process.
 * Installation fills the static state with names, folder and zone offset, sets up the signal stack
 * and the handlers, and parks a copier thread. Both handlers lead to writeFaultReport, which
 * claims the reporting flag, gathers a FaultRecord that points into state, formats and saves it,
 * has the copier pass it to the trace log, prints a notice and raises the signal. Installation
 * must come first, because a fault uses what it prepared.
 */
#include "foundation/FaultReport.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/AppFolders.h"
#include "foundation/CalendarTime.h"
#include "foundation/GuardedOperation.h"
#include "foundation/ThreadName.h"
#include "foundation/TraceLogFile.h"

namespace Pelorvane {
namespace {

// Deeper stacks are cut here: backtrace() gets this as its limit, and the three per-frame arrays
// in FaultState are sized by it.
constexpr size_t kMaxFrames = 62;
constexpr size_t kModuleNameSize = 64;
constexpr size_t kAltStackSize = 64 * 1024;
// A stack the thread already has (a sanitizer's) is kept when it is at least this large.
constexpr size_t kMinAltStackSize = 32 * 1024;
// Exit code when ending by signal fails: the low byte of the code the process would end with
// elsewhere, which is all a Linux parent can see of it.
constexpr int kFallbackExitCode = 0x31;
// Must stay well above the two waits below. They can hold the writer for about 4 seconds together,
// and a second faulting thread that wakes earlier would end the process under it.
constexpr int kOtherThreadWaitMs = 30000;
constexpr int kTellUserWaitMs = 2000;
constexpr int kTraceCopyWaitMs = 2000;
constexpr const char* kRule = "================================================================";

// Static storage for everything a report needs. A FaultRecord holds pointers into it, so these
// buffers must not be rewritten between gathering the record and formatting it.
struct FaultState {
  char applicationName[128];
  char version[64];
  char fileName[128];
  char folder[1024];
  char reportPath[1024];
  char timeText[32];
  char text[16384];
  size_t textSize;
  char notice[1280];
  FaultFrame frames[kMaxFrames];
  char moduleNames[kMaxFrames][kModuleNameSize];
  void* addresses[kMaxFrames];
  long utcOffsetSeconds;
  bool installed;
  // Goes from 0 to 1 with the first fault and is not reset, which is what limits the process to
  // one report.
  std::atomic<uint32_t> reporting;
  std::atomic<pid_t> reportingThread;
  // Signal of the first fault; 0 until a writer has stored it, which endProcess() treats as
  // SIGABRT.
  std::atomic<int> endSignal;
};

FaultState state{};
alignas(16) char altStack[kAltStackSize];

// Appends into a fixed buffer, cutting what does not fit and keeping a NUL at the end. Plain
// loops only, so it is safe inside a signal handler.
class TextSink {
 public:
  // One byte is set aside for the NUL: capacity 11 gives a limit of 10 characters. A null buffer
  // or zero capacity gives limit 0, so each later put() drops its character without touching
  // memory.
  TextSink(char* buffer, size_t capacity) : buffer_(capacity > 0 ? buffer : nullptr) {
    limit_ = buffer_ != nullptr ? capacity - 1 : 0;
    if (buffer_ != nullptr) buffer_[0] = '\0';
  }

  TextSink& put(char c) {
    if (size_ < limit_) {
      buffer_[size_++] = c;
      buffer_[size_] = '\0';
    }
    return *this;
  }
  TextSink& put(const char* text) {
    for (; text != nullptr && *text != '\0'; ++text) put(*text);
    return *this;
  }
  // Fixed width with leading zeros; a wider value keeps its low digits.
  TextSink& hex(uint64_t value, int digits) {
    // Walks from the highest requested digit down: 0x1F with 2 digits uses shifts 4 and 0 and puts
    // '1', then 'F'.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
      put("0123456789ABCDEF"[(value >> shift) & 0xF]);
    }
    return *this;
  }
  // Finds the digit count first: for 0x1F the shift by 4 leaves 1 and the shift by 8 leaves 0, so
  // two digits. Zero still prints one digit, and the bound of 16 keeps the shift below the 64 bits
  // of the value.
  TextSink& hexShort(uint64_t value) {
    int digits = 1;
    while (digits < 16 && (value >> (digits * 4)) != 0) ++digits;
    return hex(value, digits);
  }
  // Negative values print as 0, because the digit loop works on unsigned numbers.
  TextSink& dec(int32_t value, int minDigits = 1) {
    return dec(static_cast<uint64_t>(value < 0 ? 0 : value), minDigits);
  }
  TextSink& dec(uint32_t value, int minDigits = 1) {
    return dec(static_cast<uint64_t>(value), minDigits);
  }
  // Collects the digits lowest first, pads with zeros, then puts them in reverse: 7 with minDigits
  // 2 gives "07". The largest 64-bit value has 20 digits, which fills the array exactly.
  TextSink& dec(uint64_t value, int minDigits = 1) {
    char digits[20];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0 && n < 20);
    for (int i = n; i < minDigits; ++i) put('0');
    while (n > 0) put(digits[--n]);
    return *this;
  }
  // Pads the name to 14 columns so that the colons line up; "Last operation" fills them exactly. A
  // longer name would not be cut, only push its colon to the right.
  TextSink& label(const char* name) {
    size_t n = 0;
    for (; name[n] != '\0'; ++n) put(name[n]);
    for (; n < 14; ++n) put(' ');
    return put(": ");
  }

  size_t size() const { return size_; }

 private:
  char* buffer_;
  size_t limit_ = 0;
  size_t size_ = 0;
};

bool isEmpty(const char* text) { return text == nullptr || text[0] == '\0'; }

const char* orDefault(const char* text, const char* fallback) {
  return isEmpty(text) ? fallback : text;
}

// Code 0 stands for a report made without a signal, as abort and std::terminate produce.
const char* signalName(uint32_t code) {
  switch (code) {
    case 0:
      return "none";
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "UNKNOWN_SIGNAL";
  }
}

const char* accessName(int32_t kind) {
  switch (kind) {
    case kFaultAccessRead:
      return "read";
    case kFaultAccessWrite:
      return "write";
    case kFaultAccessExecute:
      return "execute (DEP)";
    default:
      return "unknown";
  }
}

void copyText(char* dest, size_t capacity, const char* text) { TextSink(dest, capacity).put(text); }

// ---- Time, from the clock and the zone offset taken at install (localtime is not safe here).

struct LocalTime {
  CalendarDate date;
  TimeOfDay time;
};

// If the conversion fails, the earlier offset stays. Reports use the offset of the latest refresh,
// so a zone or daylight change shows only after another install or prepare call.
void refreshUtcOffset() {
  const time_t now = ::time(nullptr);
  tm local{};
  if (localtime_r(&now, &local) != nullptr) state.utcOffsetSeconds = local.tm_gmtoff;
}

LocalTime localNow() {
  constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Shifts the Unix time to local time and to the 1601 epoch in whole seconds, dropping the
  // nanoseconds. With an offset of 3600, Unix second 0 becomes 11644477200, which is then scaled
  // to 100 ns units.
  const int64_t seconds = now.tv_sec + state.utcOffsetSeconds + kSecondsFrom1601To1970;
  LocalTime local{};
  fileTimeToDateTime(static_cast<uint64_t>(seconds) * 10000000, local.date, local.time);
  return local;
}

// ---- The pieces of one report, all into the fixed storage.

void fillSignalDetails(const FaultSignal& signal, FaultRecord& record) {
  record.code = static_cast<uint32_t>(signal.number);
  const siginfo_t* info = signal.info;
  const auto* context = static_cast<const ucontext_t*>(signal.context);
#if defined(__x86_64__)
  // The saved instruction pointer is where the thread was interrupted. On other processors the
  // address stays 0 unless the fallback below fills it.
  if (context != nullptr) record.address = context->uc_mcontext.gregs[REG_RIP];
#elif defined(__aarch64__)
  if (context != nullptr) record.address = context->uc_mcontext.pc;
#endif
  if (info == nullptr) return;
  const uint64_t where = reinterpret_cast<uintptr_t>(info->si_addr);
  // For these two signals si_addr is the faulting instruction. For SIGSEGV and SIGBUS it is the
  // memory address that was touched, so it must not be used as the code address there.
  if (record.address == 0 && (signal.number == SIGILL || signal.number == SIGFPE)) {
    record.address = where;
  }
  // Only a fault the kernel raised (positive si_code) carries an access address.
  if ((signal.number != SIGSEGV && signal.number != SIGBUS) || info->si_code <= 0) return;
  record.accessAddress = where;
  // Stays so on processors without the block below, and for traps other than a page fault.
  record.accessKind = kFaultAccessUnknown;
#if defined(__x86_64__)
  constexpr greg_t kPageFault = 14;
  if (context != nullptr && context->uc_mcontext.gregs[REG_TRAPNO] == kPageFault) {
    const greg_t error = context->uc_mcontext.gregs[REG_ERR];
    // The execute bit is tested before the write bit, and neither set means a read. An error value
    // of 0x6 has 0x2 but not 0x10, so it reports a write.
    record.accessKind = (error & 0x10)  ? kFaultAccessExecute
                        : (error & 0x2) ? kFaultAccessWrite
                                        : kFaultAccessRead;
  }
#endif
}

// Takes raw return addresses first and then asks dladdr() about each, keeping module names in
// state so the record can point at them. Frames are kept innermost first, so the writer's own
// frames lead the list.
void captureFrames(FaultRecord& record) {
  const int count = backtrace(state.addresses, static_cast<int>(kMaxFrames));
  for (int i = 0; i < count; ++i) {
    FaultFrame& frame = state.frames[i];
    frame = FaultFrame{};
    frame.address = reinterpret_cast<uintptr_t>(state.addresses[i]);
    Dl_info found{};
    // The frame keeps its address but has a null module, which the report prints as "<unknown
    // module>".
    if (dladdr(state.addresses[i], &found) == 0 || found.dli_fname == nullptr) continue;
    const char* base = found.dli_fname;
    // Leaves base just after the last slash: "/usr/lib/libc.so.6" gives "libc.so.6", and a name
    // without a slash is used whole.
    for (const char* p = found.dli_fname; *p != '\0'; ++p) {
      if (*p == '/') base = p + 1;
    }
    char* name = state.moduleNames[i];
    size_t n = 0;
    // Cuts the name at 63 characters and replaces bytes above 127 with '?', so the report stays
    // plain ASCII here.
    for (; base[n] != '\0' && n < kModuleNameSize - 1; ++n) {
      const auto c = static_cast<unsigned char>(base[n]);
      name[n] = (c >= 1 && c <= 127) ? static_cast<char>(c) : '?';
    }
    name[n] = '\0';
    frame.module = name;
    // Subtracting the load address makes the number comparable between runs: 0x7F0000401234 in a
    // module loaded at 0x7F0000400000 gives 0x1234.
    frame.offset = frame.address - reinterpret_cast<uintptr_t>(found.dli_fbase);
    if (found.dli_sname != nullptr && found.dli_saddr != nullptr) {
      // Points into the loaded module's own symbol names rather than at a copy, so the module must
      // stay loaded until the text is built.
      frame.symbol = found.dli_sname;
      frame.symbolOffset = frame.address - reinterpret_cast<uintptr_t>(found.dli_saddr);
    }
  }
  record.frames = count > 0 ? state.frames : nullptr;
  record.frameCount = count > 0 ? static_cast<uint64_t>(count) : 0;
}

void buildTimeText(const LocalTime& now) {
  TextSink text(state.timeText, sizeof(state.timeText));
  text.dec(now.date.year, 4).put('-').dec(now.date.month, 2).put('-').dec(now.date.day, 2);
  text.put(' ').dec(now.time.hours, 2).put(':').dec(now.time.minutes, 2).put(':');
  text.dec(now.time.seconds, 2);
}

// Builds a name such as Fault_PelorvaneQuayset_20250131_142501_004812.log. The fixed-width,
// zero-padded fields make the names of one application sort by time, which pruneFaultReports()
// relies on. Only the last six digits of the process id are kept: 1234567 becomes 234567.
void buildReportPath(const LocalTime& now, uint32_t processId) {
  // Cleared before the folder check, since writeReportFile() and tellUser() read an empty path as
  // "no file".
  state.reportPath[0] = '\0';
  if (isEmpty(state.folder)) return;
  TextSink path(state.reportPath, sizeof(state.reportPath));
  path.put(state.folder).put("Fault_").put(state.fileName).put('_');
  path.dec(now.date.year, 4).dec(now.date.month, 2).dec(now.date.day, 2).put('_');
  path.dec(now.time.hours, 2).dec(now.time.minutes, 2).dec(now.time.seconds, 2).put('_');
  path.dec(processId % 1000000, 6).put(".log");
}

// write() may take only part of the data or be interrupted, so this goes on from where it stopped.
// A return of 0 counts as failure, which avoids looping without progress.
bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool writeReportFile() {
  if (isEmpty(state.reportPath)) return false;
  const int fd = open(state.reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = writeAll(fd, state.text, state.textSize);
  // fsync() stands on the left so that it runs even after a failed write and pushes out whatever
  // was stored.
  ok = fsync(fd) == 0 && ok;
  close(fd);
  return ok;
}

// Uses the monotonic clock, so setting the wall clock during a fault cannot stretch or shorten a
// deadline.
int64_t monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Standard error may be a pipe that nobody reads; the notice must not keep the process alive.
void tellUser() {
  TextSink notice(state.notice, sizeof(state.notice));
  notice.put(state.applicationName)
      .put(" has encountered an unrecoverable fault and must close.\n\n");
  if (!isEmpty(state.reportPath)) {
    notice.put("A fault report has been saved to:\n")
        .put(state.reportPath)
        .put("\n\nPlease send this file to Pelorvane support.\n");
  } else {
    notice.put("The fault report could not be saved. Please contact Pelorvane support.\n");
  }
  const char* data = state.notice;
  size_t left = notice.size();
  // Fixed once before the loop, so interrupted polls and partial writes share one budget of 2
  // seconds instead of starting it again.
  const int64_t deadline = monotonicMs() + kTellUserWaitMs;
  while (left > 0) {
    const int64_t wait = deadline - monotonicMs();
    pollfd out{STDERR_FILENO, POLLOUT, 0};
    const int ready = wait > 0 ? poll(&out, 1, static_cast<int>(wait)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    const ssize_t written = write(STDERR_FILENO, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    left -= static_cast<size_t>(written);
  }
}

void sleepMs(int ms) {
  timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000};
  // nanosleep() puts the unslept time back into left, so after an interrupting signal the loop
  // sleeps only the remainder.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// Ends with the first fault's signal at its default action, so the parent sees the real cause.
[[noreturn]] void endProcess() {
  int sig = state.endSignal.load();
  if (sig == 0) sig = SIGABRT;
  struct sigaction fallback {};
  // Without the default action, raise() would run onFatalSignal() again instead of ending the
  // process.
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(sig, &fallback, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  // A blocked signal would merely become pending and raise() would return. Unblocking it lets the
  // default action strike at the raise() below.
  pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(sig);
  _exit(kFallbackExitCode);
}

// Copies the report into the trace log. That formats and locks, so it runs on a thread of its
// own, parked from installation on (starting a thread inside a fault is not safe) and woken
// through a pipe. The writer waits for it a bounded time only: the faulting thread may hold the
// trace log's lock or the heap's.
class TraceCopier {
 public:
  ~TraceCopier() {
    // Closing the write end makes the thread's read() return 0, which leaves run(); joining before
    // this close would wait forever.
    if (wake_[1] >= 0) ::close(wake_[1]);  // ends the parked thread
    if (thread_.joinable()) thread_.join();
  }

  void start() {
    // When either pipe cannot be made, no thread starts and copy() returns false at once, so the
    // report still goes to its file and to standard error.
    if (pipe2(wake_, O_CLOEXEC) != 0) return;
    if (pipe2(done_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this] { run(); });
  }

  // From the faulting thread: true when the copy finished within the wait.
  bool copy() {
    // One byte is one request. The report text is finished before this write and left alone
    // afterwards, so the copier reads it without a lock.
    if (!thread_.joinable() || !writeAll(wake_[1], "x", 1)) return false;
    const int64_t deadline = monotonicMs() + kTraceCopyWaitMs;
    for (;;) {
      const int64_t wait = deadline - monotonicMs();
      pollfd done{done_[0], POLLIN, 0};
      const int ready = wait > 0 ? poll(&done, 1, static_cast<int>(wait)) : 0;
      if (ready < 0 && errno == EINTR) continue;
      // The answer byte is not read from the pipe: a process makes one report, so its arrival is
      // all that matters. A timeout or poll error gives false.
      return ready > 0;
    }
  }

 private:
  void run() {
    setCurrentThreadDescription("FaultReportCopy");
    char byte = 0;
    for (;;) {
      const ssize_t n = ::read(wake_[0], &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      copyToTraceLog();
      writeAll(done_[1], "x", 1);
    }
  }

  static void copyToTraceLog() {
    TraceLogFile& log = TraceLogFile::instance();
    if (log.level() >= TraceLogFile::kError) {
      size_t size = state.textSize;
      if (size > 0 && state.text[size - 1] == '\n') --size;  // the line gets its own newline
      log.write(TraceLogFile::kError, "Fault", std::string_view(state.text, size));
    }
    // Closed even when the log level leaves the report out, since the process is about to end.
    log.close();
  }

  int wake_[2] = {-1, -1};
  int done_[2] = {-1, -1};
  std::thread thread_;
};

TraceCopier traceCopier;

// ---- Handlers.

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void onFatalSignal(int number, siginfo_t* info, void* context) {
  // Passing a null signal makes the report say code 0 and "none", yet the process still ends by
  // SIGABRT, the default for null. The call does not return, so control cannot reach the second
  // report below.
  if (number == SIGABRT) {
    writeFaultReport("abort()", nullptr);
  }
  const FaultSignal signal{number, info, context};
  writeFaultReport("Unhandled exception", &signal);
}

[[noreturn]] void onTerminate() {
  writeFaultReport("std::terminate (uncaught C++ exception)", nullptr);
}

// After a stack overflow the normal stack has no room for a handler, so it needs one of its own.
// The setting belongs to the calling thread alone; other threads are not covered by it.
void useAlternateStack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 &&
      current.ss_size >= kMinAltStackSize) {
    return;
  }
  stack_t ours{};
  ours.ss_sp = altStack;
  ours.ss_size = sizeof(altStack);
  sigaltstack(&ours, nullptr);
}

void installHandlers() {
  // The first backtrace loads the unwinder library, which must not happen inside a fault.
  void* warmUp[1];
  backtrace(warmUp, 1);
  useAlternateStack();
  struct sigaction action {};
  action.sa_sigaction = onFatalSignal;
  // No deferring: a fault inside the writer must re-enter it to end the process at once.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int number : kFatalSignals) sigaction(number, &action, nullptr);
  std::set_terminate(onTerminate);
  traceCopier.start();
}

// Keeps ASCII letters, digits, '-' and '_' so the name can stand in a file name: "Pelorvane
// Quayset" becomes "PelorvaneQuayset". A name with none of these, such as " !?", becomes
// "Application".
void storeFileNameForm(const char* name) {
  TextSink form(state.fileName, sizeof(state.fileName));
  for (const char* p = name; *p != '\0'; ++p) {
    const char c = *p;
    if (c == '-' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
        (c >= 'a' && c <= 'z')) {
      form.put(c);
    }
  }
  if (form.size() == 0) form.put("Application");
}

}  // namespace

void installFaultHandlers(const char* folder, const char* applicationName, const char* version) {
  copyText(state.applicationName, sizeof(state.applicationName),
           orDefault(applicationName, "Application"));
  copyText(state.version, sizeof(state.version), orDefault(version, "unknown"));
  // Reads the name stored above, so it must follow that copy; likewise the folder has to be set
  // before it is pruned.
  storeFileNameForm(state.applicationName);
  refreshUtcOffset();
  setFaultReportFolder(folder);
  pruneFaultReports();
  // Runs once per process. A second traceCopier.start() would assign to a thread that is still
  // joinable, and std::thread answers that with std::terminate.
  if (!state.installed) {
    installHandlers();
    state.installed = true;
  }
}

void prepareFaultReports(const char* folder) {
  refreshUtcOffset();
  setFaultReportFolder(folder);
  pruneFaultReports();
}

void setFaultReportFolder(const char* folder) {
  if (isEmpty(folder)) {
    state.folder[0] = '\0';
    return;
  }
  createDirectoryTree(folder);
  TextSink stored(state.folder, sizeof(state.folder));
  stored.put(folder);
  // The folder text is not empty here, so at least one character was stored and the index is in
  // range. The closing slash is needed because buildReportPath() appends the file name directly.
  const char last = state.folder[stored.size() - 1];
  if (last != '/' && last != '\\') stored.put('/');
}

void pruneFaultReports() {
  namespace fs = std::filesystem;
  if (isEmpty(state.folder)) return;
  std::error_code error;
  if (!fs::is_directory(state.folder, error)) return;
  std::vector<fs::path> reports;
  for (fs::directory_iterator it(state.folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (it->is_regular_file(error) && name.size() >= 6 && name.starts_with("Fault_") &&
        name.ends_with(".log")) {
      reports.push_back(it->path());
    }
  }
  if (reports.size() < 20) return;
  // Sorts by path, so reports are grouped by application name first and run from oldest to newest
  // within one name.
  std::sort(reports.begin(), reports.end());
  // Leaves 19 so that the next report makes 20. With 25 files, i runs from 0 to 5 and the first
  // six are removed.
  for (size_t i = 0; i + 19 < reports.size(); ++i) fs::remove(reports[i], error);
}

void writeFaultReport(const char* origin, const FaultSignal* signal) {
  const pid_t self = gettid();
  // The exchange lets exactly one caller see 0 and become the writer, even when several threads
  // fault together.
  if (state.reporting.exchange(1) != 0) {
    // A fault inside the writer ends at once; one elsewhere gives the writer time to finish.
    if (state.reportingThread.load() != self) sleepMs(kOtherThreadWaitMs);
    endProcess();
  }
  // Stored before the work that could itself fault, so a nested fault still ends the process with
  // the first cause.
  state.endSignal.store(signal != nullptr ? signal->number : SIGABRT);
  state.reportingThread.exchange(self);

  const LocalTime now = localNow();
  buildTimeText(now);

  FaultRecord record;
  record.applicationName = state.applicationName;
  record.version = state.version;
  record.timeText = state.timeText;
  record.origin = origin;
  record.processId = static_cast<uint32_t>(getpid());
  record.threadId = static_cast<uint32_t>(self);
  // Empty text becomes null, which the formatter turns into its placeholder.
  record.currentOperation =
      isEmpty(currentGuardedOperation()) ? nullptr : currentGuardedOperation();
  record.lastOperation = isEmpty(lastGuardedOperation()) ? nullptr : lastGuardedOperation();
  if (signal != nullptr) fillSignalDetails(*signal, record);
  captureFrames(record);

  buildReportPath(now, record.processId);
  state.textSize = buildFaultReportText(record, state.text, sizeof(state.text));
  // The blank path is how tellUser() learns that nothing was saved.
  if (!writeReportFile()) state.reportPath[0] = '\0';
  // Comes after the file is written, so a stuck trace log costs at most the bounded wait and not
  // the report. The result is ignored because the process ends either way.
  traceCopier.copy();
  tellUser();
  endProcess();
}

// Works from the record alone and does not touch state, so it can be called without a fault. A
// full buffer does not stop it: later pieces are simply dropped, and size() counts what was
// stored.
size_t buildFaultReportText(const FaultRecord& r, char* buffer, size_t capacity) {
  TextSink out(buffer, capacity);
  out.put(kRule).put('\n');
  out.put(orDefault(r.applicationName, "Application")).put(" fault report\n");
  out.put(kRule).put('\n');
  out.label("Version").put(orDefault(r.version, "unknown")).put('\n');
  out.label("Time").put(orDefault(r.timeText, "unknown")).put('\n');
  out.label("Origin").put(orDefault(r.origin, "unknown")).put('\n');
  out.label("Process").dec(r.processId).put('\n');
  out.label("Thread").dec(r.threadId).put('\n');
  out.label("Exception").put("0x").hex(r.code, 8).put(' ').put(signalName(r.code)).put('\n');
  out.label("Fault address").put("0x").hex(r.address, 16).put('\n');
  if (r.accessKind != kFaultAccessNone) {
    out.label("Access").put(accessName(r.accessKind)).put(" of 0x").hex(r.accessAddress, 16);
    out.put('\n');
  }
  out.label("Operation")
      .put(orDefault(r.currentOperation, "<none - fault was outside a guarded operation>"))
      .put('\n');
  out.label("Last operation").put(orDefault(r.lastOperation, "<none recorded this session>"));
  out.put('\n');
  out.label("Trace log").put("<see Trace_*.log in this folder>").put('\n');
  out.put('\n');
  out.put("Backtrace (module + RVA; release symbols are not archived):\n");
  if (r.frames == nullptr || r.frameCount == 0) out.put("  <no frames captured>\n");
  // The null check is repeated here, so a record with a count but no frames prints the placeholder
  // and skips the loop.
  for (uint64_t i = 0; r.frames != nullptr && i < r.frameCount; ++i) {
    const FaultFrame& frame = r.frames[i];
    out.put("  #").dec(i, 2).put("  ");
    if (frame.module != nullptr) {
      // Eight digits keep the low 32 bits of the offset: 0x1122334455 prints as 22334455. The full
      // address follows in 16 digits.
      out.put(frame.module).put("+0x").hex(frame.offset, 8).put("  (");
    } else {
      out.put("<unknown module>  (");
    }
    out.put("0x").hex(frame.address, 16).put(')');
    if (frame.symbol != nullptr)
      out.put(' ').put(frame.symbol).put("+0x").hexShort(frame.symbolOffset);
    out.put('\n');
  }
  out.put(kRule).put('\n');
  return out.size();
}

}  // namespace Pelorvane
