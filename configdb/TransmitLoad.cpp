/*
 * Estimates the serial load by composing the builder's image, simulating its output and relating
 * the characters sent to the selected baud rate.
 */
#include "configdb/TransmitLoad.h"

#include <fmt/format.h>

#include <string>
#include <utility>

#include "configdb/DBAccess.h"
#include "configdb/IDBBuilder.h"
#include "configdb/NMEASimulator.h"

namespace Pelorvane {

TransmitLoad::TransmitLoad(std::string name, int32_t value, int32_t minimum, int32_t maximum,
                           IUiClient* baudRate, IUiClient* followed, IDBBuilder* builder)
    : SelectProgress(std::move(name), value, minimum, maximum),
      baudRate_(baudRate),
      followed_(followed),
      builder_(builder) {}

uint32_t TransmitLoad::simulateCharacters(const PeloBuf& image, uint32_t ms) {
  // Declared before the simulator so that it is destroyed after it, as the simulator relies on the
  // access.
  const DBAccessBuilder access(image.data(), static_cast<size_t>(image.size()));
  NMEASimulator simulator(access.getAccess());
  simulator.run(ms);
  return simulator.charactersSent();
}

void TransmitLoad::reflect() {
  const std::string baudText = baudRate_->getValue();
  // Must precede getImage, or the estimate would miss tree edits made since the last
  // serialisation.
  builder_->serialiseImage();
  const uint32_t characters = simulateCharacters(*builder_->getImage(0));
  // At 4800 baud, 2400 characters give 2400 x 100 / 4800, a load of 50 percent.
  const double baud = std::stod(baudText);
  // 10 bits per character over the 10 simulated seconds.
  const double load = characters * 100.0 / (baud * 10.0 / 10.0);
  // fmt, not printf: the text must not follow the user's locale.
  setValue(fmt::format("{:f}", load), true);
}

}  // namespace Pelorvane
