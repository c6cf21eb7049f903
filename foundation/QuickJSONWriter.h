// Owns an output text and a JSONWriter that appends to it: write through writer(), then read
// text(). A writer copy kept past this object still has a live text. One thread at a time.
#pragma once

#include <memory>
#include <string>

#include "foundation/JSONWriter.h"

namespace Pelorvane {

class QuickJSONWriter {
 public:
  explicit QuickJSONWriter(size_t reserve);
  QuickJSONWriter(const QuickJSONWriter&) = delete;
  QuickJSONWriter& operator=(const QuickJSONWriter&) = delete;

  std::shared_ptr<IJSONWriter> writer() const { return writer_; }
  std::string& text() { return *text_; }
  const std::string& text() const { return *text_; }

 private:
  std::shared_ptr<std::string> text_;
  std::shared_ptr<JSONWriter> writer_;
};

}  // namespace Pelorvane
