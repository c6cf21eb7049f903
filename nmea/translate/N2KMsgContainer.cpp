/*
 * Collects messages up to a limit and plays them back, either to an observer with optional logging
 * or through translateN2kInput into an engine. Both engine replays stamp a copy with engineNow, so
 * the stored messages keep their own timestamps.
 */
#include "nmea/translate/N2KMsgContainer.h"

#include <string>

#include "foundation/ILogger.h"
#include "nmea/translate/StreamLayouts.h"

namespace Pelorvane {
namespace {

// Takes the store's clock when the input has a store that gives one, otherwise a freshly
// constructed clock, so a replay without a store still gets a stamp.
uint32_t engineNow(N2kInputContext* input) {
  TranslateClock* clock = input->store != nullptr ? reposClock(input->store) : nullptr;
  if (clock != nullptr) return clockNowMs(clock);
  TranslateClock tick;
  return clockNowMs(&tick);
}

}  // namespace

N2KMsgContainer::N2KMsgContainer(size_t limit) : limit_(limit) {}

bool N2KMsgContainer::add(const N2KMsg& message) {
  if (messages_.size() >= limit_) return false;
  messages_.emplace_back(message);
  return true;
}

uint32_t N2KMsgContainer::countDuplicates() const {
  uint32_t count = 0;
  for (size_t i = 0; i < messages_.size(); ++i) {
    for (size_t j = 0; j < messages_.size(); ++j) {
      if (i != j && messages_[i].pgn == messages_[j].pgn &&
          messages_[i].isSameContent(messages_[j])) {
        // One match is enough, so a message counts at most once: three equal messages give 3, not
        // 6.
        ++count;
        break;
      }
    }
  }
  return count;
}

void N2KMsgContainer::replayToObserver(IN2kReplayObserver* observer, ILogger* logger) const {
  const std::string dashes(40, '-');
  auto replay = [&](const N2KMsg& m) {
    if (logger != nullptr) logger->logf(0, "%s", m.getLineText(false).c_str());
    if (observer != nullptr) observer->onN2kMessage(m);
    if (logger != nullptr) logger->logf(0, "%s", dashes.c_str());
  };
  // The error statistics go last, behind the fixes they describe.
  for (const N2KMsg& m : messages_) {
    if (m.pgn != kPgnGnssErrors) replay(m);
  }
  for (const N2KMsg& m : messages_) {
    if (m.pgn == kPgnGnssErrors) replay(m);
  }
}

int32_t N2KMsgContainer::replayAllToEngine(N2kInputContext* input) const {
  int32_t result = 0;
  for (const N2KMsg& m : messages_) {
    N2KMsg_s copy = m;
    copy.timestamp = engineNow(input);
    // Each result replaces the one before, so a message refused earlier in the run does not show
    // in the return value.
    result = translateN2kInput(input, &copy);
  }
  return result;
}

int32_t N2KMsgContainer::replayLastToEngine(N2kInputContext* input) const {
  if (messages_.empty()) return 0;
  N2KMsg_s copy = messages_.back();
  copy.timestamp = engineNow(input);
  return translateN2kInput(input, &copy);
}

}  // namespace Pelorvane
