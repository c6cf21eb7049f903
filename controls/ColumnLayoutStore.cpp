/*
 * Reads and writes a grid's column layout as four keys of one settings section. The column count
 * doubles as the mark that a layout exists: read() gives nothing for a count of zero or less, and
 * the lists then do not matter. loadFor() builds on read() and remove() to drop a layout that is
 * too old for the table.
 */
#include "controls/ColumnLayoutStore.h"

#include <charconv>

#include "foundation/SettingsFile.h"

namespace WindowsLib {

namespace {

constexpr const char* kCount = "ColumnCount";
constexpr const char* kOrder = "ColumnOrder";
constexpr const char* kWidths = "ColumnWidths";
constexpr const char* kHidden = "HiddenColumns";

// {4, 0, 1} becomes "4,0,1"; an empty list becomes an empty text, which split() turns back into an
// empty list.
std::string join(const std::vector<int>& values) {
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) text += ',';
    text += std::to_string(values[i]);
  }
  return text;
}

// Numbers that do not read are skipped.
std::vector<int> split(const std::string& text) {
  std::vector<int> values;
  size_t start = 0;
  // Equality is let in so that an empty last piece is visited too; it does not read as a number
  // and adds nothing.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    int value = 0;
    auto [ptr, error] = std::from_chars(text.data() + start, text.data() + end, value);
    // The whole piece must be a number: "4,x,12px,2" gives {4, 2}. A space before a digit also
    // makes a piece fail.
    if (error == std::errc() && ptr == text.data() + end) values.push_back(value);
    start = end + 1;
  }
  return values;
}

}  // namespace

ColumnLayoutStore::ColumnLayoutStore(std::string section, std::string path)
    : section_(std::move(section)),
      path_(path.empty() ? Pelorvane::SettingsFile::defaultPath() : std::move(path)) {}

int ColumnLayoutStore::storedColumnCount() const {
  Pelorvane::SettingsFile file(path_);
  return file.readInt(section_, kCount, 0);
}

std::optional<ColumnLayout> ColumnLayoutStore::read() const {
  Pelorvane::SettingsFile file(path_);
  ColumnLayout layout;
  layout.columnCount = file.readInt(section_, kCount, 0);
  if (layout.columnCount <= 0) return std::nullopt;
  layout.order = split(file.readText(section_, kOrder).value_or(""));
  layout.widths = split(file.readText(section_, kWidths).value_or(""));
  layout.hidden = split(file.readText(section_, kHidden).value_or(""));
  return layout;
}

void ColumnLayoutStore::write(const ColumnLayout& layout) const {
  Pelorvane::SettingsFile file(path_);
  file.writeInt(section_, kCount, layout.columnCount);
  file.writeText(section_, kOrder, join(layout.order));
  file.writeText(section_, kWidths, join(layout.widths));
  file.writeText(section_, kHidden, join(layout.hidden));
}

void ColumnLayoutStore::remove() const {
  // Nothing is written for a grid that has no layout.
  if (!read()) return;
  Pelorvane::SettingsFile file(path_);
  // Blank values stand for removal: the count then reads as 0, so read() finds no layout.
  for (const char* key : {kCount, kOrder, kWidths, kHidden}) file.writeText(section_, key, "");
}

std::optional<ColumnLayout> ColumnLayoutStore::loadFor(int columnCount) const {
  std::optional<ColumnLayout> layout = read();
  // With 5 columns, a layout made for 3 is dropped, while those for 5 or 7 are kept. A kept one is
  // returned as stored, so its lists may name columns the table does not have.
  if (layout && layout->columnCount < columnCount) {
    remove();
    return std::nullopt;
  }
  return layout;
}

}  // namespace WindowsLib
