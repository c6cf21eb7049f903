// "Estimated NMEA 0183 Transmit Load": the share of the serial port's capacity, in percent, that
// a gateway configuration's NMEA 0183 output would use. It is simulated, not computed: the
// builder's current image runs through the gateway's translation engine for 10 simulated seconds
// and the characters sent are set against what the baud rate carries in that time (10 bits per
// character). Recomputed whenever the baud-rate list or the base configuration notifies, and
// after every list edit. Runs on the thread that made the change; the process tick is not used.
#pragma once

#include <cstdint>
#include <string>

#include "datamodel/uiclients/SelectProgress.h"

namespace Pelorvane {

class IDBBuilder;
class PeloBuf;

class TransmitLoad : public SelectProgress {
 public:
  static constexpr uint32_t kSimulatedMs = 10000;

  // The clients and the builder must outlive it; the owner registers it on both clients.
  TransmitLoad(std::string name, int32_t value, int32_t minimum, int32_t maximum,
               IUiClient* baudRate, IUiClient* followed, IDBBuilder* builder);
  // Its listener links end with it (UiReflect), in whatever order the owner ends the clients.
  ~TransmitLoad() override = default;

  size_t maxStringLength() const override { return 54; }
  // Serialises the builder, simulates, and sets the value to the load with six decimals. A baud
  // rate that is no number throws std::invalid_argument (std::out_of_range when too large)
  // after the simulation, the value unchanged; harness errors leave the same way.
  void reflect() override;

  // NMEA 0183 characters the image sends in `ms` simulated milliseconds.
  static uint32_t simulateCharacters(const PeloBuf& image, uint32_t ms = kSimulatedMs);

  IUiClient* baudRateClient() const { return baudRate_; }
  IUiClient* followedClient() const { return followed_; }

 private:
  IUiClient* baudRate_;
  IUiClient* followed_;
  IDBBuilder* builder_;
};

}  // namespace Pelorvane
