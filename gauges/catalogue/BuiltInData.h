// The built-in sender data, kept as plain tables in their own source files.
#pragma once

#include <cstdint>
#include <span>

namespace Pelorvane::BuiltIn {

struct EquationRow {
  const char* name;
  double coefficient1;
  double coefficient2;
  uint8_t flag;
};

struct Point {
  double x;  // ohms
  double y;  // Pa, K or percent
};

struct TableRow {
  const char* name;
  std::span<const Point> points;
};

struct GaugeRow {
  const char* key;
  int32_t rdt;
  const char* equation;
  const char* table;
  const char* maker;
  const char* description;
};

// In registration (and catalogue) order.
std::span<const EquationRow> equations();
std::span<const TableRow> tables();
std::span<const GaugeRow> gauges();

}  // namespace Pelorvane::BuiltIn
