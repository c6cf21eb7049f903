// A sender's equation: two coefficients and a flag that the device applies to the sender's
// reading. The system only stores and forwards them. Unchanged after construction.
#pragma once

#include <cstdint>
#include <string>

namespace Pelorvane {

class Equation {
 public:
  Equation(std::string name, double coefficient1, double coefficient2, uint8_t flag)
      : name_(std::move(name)),
        coefficient1_(coefficient1),
        coefficient2_(coefficient2),
        flag_(flag) {}
  virtual ~Equation() = default;

  const std::string& getName() const { return name_; }
  double getCoefficient1() const { return coefficient1_; }
  double getCoefficient2() const { return coefficient2_; }
  uint8_t getFlag() const { return flag_; }

 private:
  std::string name_;
  double coefficient1_;
  double coefficient2_;
  uint8_t flag_;
};

}  // namespace Pelorvane
