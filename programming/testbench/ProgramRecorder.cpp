/*
 * Formats the callbacks of a programming run into fixed text lines that tests match whole or by
 * prefix. Except for messages, a recorded callback goes through add(), which checks the calling
 * thread and stamps the line with the clock's 64-bit time. The queries scan the lines in arrival
 * order. The vectors have no lock, so callbacks and queries must not overlap; the off-thread count
 * only reports that a call came from elsewhere.
 */
#include "programming/testbench/ProgramRecorder.h"

#include <cstdio>

#include "programming/files/BootInfoBoot_SV.h"
#include "programming/files/IMemBlock.h"
#include "programming/testbench/ManualClock.h"

namespace Pelorvane::Testing {
namespace {

// Eight digits with leading zeros, so 0x8004000 comes out as "0x08004000" and expected texts have
// a fixed width. The ten characters and the terminator fit the buffer.
std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// Builds for example "onEraseProgress 256/1024 0x08004000-0x08004400": the counts in decimal, the
// addresses in hex.
std::string progress(const char* name, const Progress& p) {
  return std::string(name) + " " + std::to_string(p.done) + "/" + std::to_string(p.total) + " " +
         hex(p.first) + "-" + hex(p.end);
}

}  // namespace

// The owner is the thread that constructed the recorder. A foreign call is counted and its line is
// still kept.
void ProgramRecorder::noteThread() {
  if (std::this_thread::get_id() != owner_) ++offThread;
}

void ProgramRecorder::add(std::string text) {
  noteThread();
  // Without a clock each line gets time 0, so times() says nothing then.
  lines.push_back({clock_ ? clock_->now64() : 0, std::move(text)});
}

// rfind at position 0 is a starts-with test. An empty prefix matches each line, and "onConnected"
// also picks up "onConnectedMaintain".
std::vector<std::string> ProgramRecorder::texts(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const Line& line : lines) {
    if (line.text.rfind(prefix, 0) == 0) out.push_back(line.text);
  }
  return out;
}

// Walks the lines in the same order as texts(), so entry i here belongs to entry i there for the
// same prefix.
std::vector<uint64_t> ProgramRecorder::times(const std::string& prefix) const {
  std::vector<uint64_t> out;
  for (const Line& line : lines) {
    if (line.text.rfind(prefix, 0) == 0) out.push_back(line.atMs);
  }
  return out;
}

// Compares the whole line: "onRetry 1" does not find "onRetry 1 3".
bool ProgramRecorder::has(const std::string& text) const {
  for (const Line& line : lines) {
    if (line.text == text) return true;
  }
  return false;
}

// Leaves offThread as it is, so the count covers the recorder's whole life.
void ProgramRecorder::clear() {
  lines.clear();
  messages.clear();
}

void ProgramRecorder::onConnecting() { add("onConnecting"); }
void ProgramRecorder::onConnected(const IBootInfo& b) {
  add("onConnected serial " + std::to_string(b.getSerialId()));
}
void ProgramRecorder::onConnectedMaintain() { add("onConnectedMaintain"); }
void ProgramRecorder::onEraseStart() { add("onEraseStart"); }
void ProgramRecorder::onEraseProgress(const Progress& p) { add(progress("onEraseProgress", p)); }
void ProgramRecorder::onEraseComplete() { add("onEraseComplete"); }
void ProgramRecorder::onReadStart() { add("onReadStart"); }
void ProgramRecorder::onReadProgress(const Progress& p) { add(progress("onReadProgress", p)); }
void ProgramRecorder::onReadComplete(const IMemBlock& image) {
  add("onReadComplete " + hex(image.lowestAddress()) + "-" + hex(image.highestAddress()));
}
void ProgramRecorder::onCrcStart() { add("onCrcStart"); }
void ProgramRecorder::onCrcRequesting(uint32_t first, uint32_t length) {
  add("onCrcRequesting " + hex(first) + " " + std::to_string(length));
}
void ProgramRecorder::onCrcProgress(const Progress& p) { add(progress("onCrcProgress", p)); }
// The verdict for a range is in capitals, the one in onCrcComplete in small letters; expected
// texts must follow that. The device's CRC comes before the local one.
void ProgramRecorder::onCrcResult(bool passed, uint32_t first, uint32_t last, uint32_t deviceCrc,
                                  uint32_t localCrc) {
  add(std::string("onCrcResult ") + (passed ? "PASSED " : "FAILED ") + hex(first) + "-" +
      hex(last) + " " + hex(deviceCrc) + " " + hex(localCrc));
}
void ProgramRecorder::onCrcComplete(bool passed) {
  add(std::string("onCrcComplete ") + (passed ? "passed" : "failed"));
}
void ProgramRecorder::onWriteStart() { add("onWriteStart"); }
void ProgramRecorder::onWriteProgress(const Progress& p) { add(progress("onWriteProgress", p)); }
void ProgramRecorder::onWriteComplete() { add("onWriteComplete"); }
void ProgramRecorder::onSpareNotification() { add("onSpareNotification"); }
void ProgramRecorder::onComplete() { add("onComplete"); }
void ProgramRecorder::onFinalised() { add("onFinalised"); }
void ProgramRecorder::onReadEepromComplete(const IMemBlock& image) {
  add("onReadEepromComplete " + hex(image.lowestAddress()) + "-" + hex(image.highestAddress()));
}
void ProgramRecorder::onTerminate(int32_t code) { add("onTerminate " + std::to_string(code)); }
void ProgramRecorder::onRetry(uint32_t count, uint32_t limit) {
  add("onRetry " + std::to_string(count) + " " + std::to_string(limit));
}
void ProgramRecorder::onRestart() { add("onRestart"); }
void ProgramRecorder::onCommandError(int32_t code) {
  add("onCommandError " + std::to_string(code));
}
void ProgramRecorder::onSpareReport(uint32_t, uint32_t) { add("onSpareReport"); }
void ProgramRecorder::onOperationalError(int32_t code, const std::string& text) {
  add("onOperationalError " + std::to_string(code) + " " + text);
}
// Bypasses add(), so a message carries no time and has() and texts() do not find it.
void ProgramRecorder::onMessage(const std::string& text) {
  noteThread();
  messages.push_back(text);
}

}  // namespace Pelorvane::Testing
