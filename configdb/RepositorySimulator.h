// Plausible values for every repository item a gateway's translation may read, written into one
// value repository of the translation harness so that the transmit-load simulation has something
// to send. The same table serves both repositories. One thread; the repository must outlive it.
#pragma once

#include <cstdint>
#include <vector>

namespace Pelorvane {

class IRepository;

struct SimulatedItem {
  int32_t item;  // repository data type
  double value;  // in the unit of the item's data type (radians, kelvin, days, seconds ...)
  double minimum;
  double maximum;
  uint8_t reference;
  uint8_t instance;
};

class RepositorySimulator {
 public:
  // Adds the 153 items of the table.
  explicit RepositorySimulator(IRepository* repository);
  virtual ~RepositorySimulator() = default;

  void addItem(int32_t item, double value, double minimum, double maximum, uint8_t reference,
               uint8_t instance);
  // Writes every item's value, in order, with the strongest priority.
  void publish();
  // Every value becomes minimum + u / 1,000,000 x (maximum - minimum) with the fixed draw u.
  void randomise();

  const std::vector<SimulatedItem>& items() const { return items_; }

  // The draw every item gets: the first unbiased integer 0 to 1,000,000 of a freshly seeded
  // (default seed) 32-bit Mersenne Twister. A generator made afresh per item always gives the
  // same draw, so it is taken once.
  static uint32_t freshDraw();

 private:
  IRepository* repository_;
  std::vector<SimulatedItem> items_;
};

}  // namespace Pelorvane
