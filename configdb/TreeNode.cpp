/*
 * Turns printf-style arguments into strings for the diagnostic tree. One helper measures the text
 * and then fills it; the variadic functions wrap their arguments for it and return the result,
 * store it in the node or append it as a new child.
 */
#include "configdb/TreeNode.h"

#include <cstdarg>
#include <cstdio>

namespace Pelorvane {
namespace {

std::string vformat(const char* format, va_list args) {
  va_list measure;
  // Measuring consumes its argument list, so it works on a copy and leaves args for the second
  // pass.
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) return {};
  // The extra byte takes the terminator and is cut off again below: "ab" measures 2, is written
  // into 3 and ends as 2.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(length));
  return text;
}

}  // namespace

std::string formatToString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  return text;
}

void TreeNode::addLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  TreeNode line;
  line.text_ = vformat(format, args);
  va_end(args);
  children_.push_back(std::move(line));
}

void TreeNode::setText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  text_ = vformat(format, args);
  va_end(args);
}

}  // namespace Pelorvane
