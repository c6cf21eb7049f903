// Arbitrary text as a received NMEA 0183 sentence. Every accessor and every field text must work
// on whatever arrives; a message is never larger than the 26 fields it can hold.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "nmea/nmea0183/N183Msg.h"

namespace {

using Pelorvane::Fuzz::require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Pelorvane::N183Msg msg(0, text);
  require(msg.getText().size() <= size, "text longer than the input");
  (void)msg.getKey();
  (void)msg.getTalker();
  (void)msg.getFormatter();
  (void)msg.getSentenceName();
  (void)msg.getDataText();
  (void)msg.isBemSentence();
  for (size_t i = 0; i < msg.getFieldInfoCount(); ++i) {
    const auto& field = msg.getFieldInfo(i);
    (void)field.getName();
    (void)field.getUnit();
    (void)field.getNumberText();
    (void)field.formatValueWithUnits();
  }
  if (const auto& wrapped = msg.getWrappedN2k()) {
    require(wrapped->getLength() <= Pelorvane::kN2kMaxData, "wrapped message over 224 bytes");
  }
  const Pelorvane::N183Msg copy(msg);
  require(copy.getKey() == msg.getKey(), "a copy has another key");
  return 0;
}
