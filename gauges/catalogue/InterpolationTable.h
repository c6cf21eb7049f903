// A named list of points that maps a sender's input to the measured quantity. The system never
// interpolates: the points travel to the device as they are. Not synchronised; a table shared
// from the built-in registry is only ever read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Pelorvane {

class InterpolationPoint {
 public:
  constexpr InterpolationPoint() = default;
  constexpr InterpolationPoint(double x, double y) : x_(x), y_(y) {}

  // The input: ohms for the built-in tables; volts or ohms for a custom gauge.
  constexpr double getX() const { return x_; }
  // The output in the data type's unit: pascals, kelvins or percent.
  constexpr double getY() const { return y_; }
  constexpr void setY(double y) { y_ = y; }

  friend constexpr bool operator==(const InterpolationPoint&, const InterpolationPoint&) = default;

 private:
  double x_ = 0;
  double y_ = 0;
};

class InterpolationTable {
 public:
  explicit InterpolationTable(std::string name) : name_(std::move(name)) {}
  InterpolationTable(const InterpolationTable&) = default;
  InterpolationTable& operator=(const InterpolationTable&) = default;
  virtual ~InterpolationTable() = default;

  const std::string& getName() const { return name_; }
  void addPoint(const InterpolationPoint& point) { points_.push_back(point); }
  void addPoint(double x, double y) { points_.emplace_back(x, y); }
  // Removes the point at `index`; an index at or past the end removes nothing.
  void removePoint(uint32_t index);
  void clear() { points_.clear(); }
  // Throws std::out_of_range for an index at or past the end.
  InterpolationPoint& getPoint(size_t index) { return points_.at(index); }
  const InterpolationPoint& getPoint(size_t index) const { return points_.at(index); }
  size_t size() const { return points_.size(); }
  const std::vector<InterpolationPoint>& points() const { return points_; }
  // Ascending by output; points of equal output end in no defined order.
  void sortByOutput();

 private:
  std::string name_;
  std::vector<InterpolationPoint> points_;
};

}  // namespace Pelorvane
