// The diagnostics readout as text, without a window: the snapshot turned into titled sections of
// labelled rows, then into lines (CR LF) with each section's labels padded to its own longest
// label. Values the snapshot marks as not valid, empty texts and unknown trace levels read "-".
// Pure functions, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/app/DiagnosticsSnapshot.h"

namespace Pelorvane::Quayset {

struct DiagnosticsRow {
  std::string label;
  std::string value;
};

struct DiagnosticsSection {
  std::string title;
  std::vector<DiagnosticsRow> rows;
};

// The trace level names; the index is the level.
const std::vector<std::string>& traceLevelNames();

std::string optionalNumberText(bool valid, int64_t number, const std::string& suffix);
std::string textOrDash(const std::string& text);
std::string timeoutText(bool valid, uint32_t milliseconds, uint32_t factor);
std::string factorText(bool valid, uint32_t factor, uint32_t source, const std::string& unit);
std::string connectionFilterText(bool valid, bool n2k, bool local, bool ip);
std::string traceLevelName(int32_t level);

std::vector<DiagnosticsSection> buildDiagnosticsSections(const DiagnosticsSnapshot& snapshot);
std::string renderDiagnosticsReadout(const std::vector<DiagnosticsSection>& sections);
std::string buildDiagnosticsReadout(const DiagnosticsSnapshot& snapshot);

}  // namespace Pelorvane::Quayset
