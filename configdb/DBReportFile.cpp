/*
 * Writes report text to a file through a fixed buffer, indenting lines and wrapping long ones when
 * asked to. Text reaches put through writeBytes, and flush empties the buffer when it is full and
 * on close. Column, indent and comment state last between calls, so a line may be written in
 * pieces.
 */
#include "configdb/DBReportFile.h"

#include <cstdarg>
#include <vector>

#include "foundation/AppFolders.h"

namespace Pelorvane {

// The name "a/../b" becomes "a____b": separators go first, then pairs of dots. Single dots stay,
// and the suffix is appended as given.
std::string reportFileName(const std::string& name, const std::string& suffix) {
  std::string safe = name;
  for (char& c : safe) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) c = '_';
  }
  for (size_t at = safe.find(".."); at != std::string::npos; at = safe.find("..", at)) {
    safe.replace(at, 2, "__");
  }
  return safe + suffix + ".csv";
}

std::string replaceChar(const std::string& text, char from, char to) {
  std::string copy = text;
  for (char& c : copy) {
    if (c == from) c = to;
  }
  return copy;
}

DBReportFile::~DBReportFile() { close(); }

void DBReportFile::open(const std::string& name) {
  name_ = name;
  // The folder is joined without a separator, so it has to end in one.
  path_ = (folder_.empty() ? getLogFolder() : folder_) + name;
  // Closing flushes the previous file's text, so it has to come before the count is reset.
  close();
  count_ = 0;
  file_ = std::fopen(path_.c_str(), "wb");
}

void DBReportFile::close() {
  if (file_ == nullptr) return;
  flush();
  std::fclose(file_);
  file_ = nullptr;
}

void DBReportFile::flush() {
  if (file_ != nullptr && count_ > 0) {
    std::fwrite(buffer_, 1, static_cast<size_t>(count_), file_);
  }
  // Without an open file the text is dropped, which keeps the buffer from overrunning.
  count_ = 0;
}

void DBReportFile::setLineWidth(int n) {
  if (n == -1) {
    lineWidth_ = 90;
  } else if (n < 30) {
    lineWidth_ = 30;
  } else if (n > 200) {
    lineWidth_ = 200;
  } else {
    lineWidth_ = n;
  }
}

void DBReportFile::write(const std::string& text) { writeBytes(text.data(), text.size(), false); }

void DBReportFile::writeLine(const std::string& text) {
  write(text);
  write("\r\n");
}

int DBReportFile::printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  // Measuring uses up an argument list, so it gets its own copy. An empty result returns -1, just
  // as an error does.
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) {
    va_end(args);
    return -1;
  }
  std::vector<char> text(static_cast<size_t>(length) + 1);
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  writeBytes(text.data(), static_cast<size_t>(length), false);
  return 0;
}

void DBReportFile::put(char c) {
  if (count_ == kBufferSize) flush();
  buffer_[count_++] = c;
  ++column_;
}

void DBReportFile::writeBytes(const char* data, size_t length, bool raw) {
  if (data == nullptr) return;
  for (size_t i = 0; i < length; ++i) {
    const char c = data[i];
    if (lineStartPending_) {
      for (int n = 0; n < indent_; ++n) put(' ');
      if (continuationPending_) {
        for (int n = 0; n < 3; ++n) put(' ');
        continuationPending_ = false;
      }
      lineStartPending_ = false;
    }
    if (c == '\0' && !raw) {
      put('<');
      put('0');
      put('>');
    } else {
      put(c);
    }
    if (wrapping_) {
      if (previous_ == '/' && (c == '*' || c == '/')) insideComment_ = true;
      if (c == '\r') {
        column_ = 0;
        insideComment_ = false;
      }
      // The space past the width is written first, then the break. Inside a comment the next line
      // gets the indent and three spaces; elsewhere a backslash marks the join and the next line
      // starts unindented.
      if (column_ > lineWidth_ && c == ' ') {
        if (insideComment_) {
          lineStartPending_ = true;
          continuationPending_ = true;
        } else {
          put('\\');
        }
        put('\r');
        put('\n');
        column_ = 0;
      }
    }
    // previous_ holds input bytes only, so a break added by wrapping does not count as a line end
    // here.
    if (c == '\n' && previous_ == '\r') {
      column_ = 0;
      lineStartPending_ = true;
    }
    previous_ = static_cast<unsigned char>(c);
    if (count_ == kBufferSize) flush();
  }
}

}  // namespace Pelorvane
