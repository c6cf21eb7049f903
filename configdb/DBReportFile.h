// The buffered text writer of the database reports: it indents, shows a NUL as "<0>", and breaks
// a line that runs past the line width at the next blank with "\" and CR LF (inside a "/*" or
// "//" comment the line is continued indented instead). Text collects in a 1000-character buffer
// that reaches the file when it is full and at close. A file that cannot be opened loses the text
// without an error. One thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace Pelorvane {

// The report's file name: the database name (which may come from a device image) with path
// separators, ".." and control characters replaced by '_', then the suffix and ".csv", so the
// file stays in the folder it is written to.
std::string reportFileName(const std::string& name, const std::string& suffix);

// A copy of the text with every `from` replaced by `to`.
std::string replaceChar(const std::string& text, char from, char to);

class DBReportFile {
 public:
  static constexpr int kBufferSize = 1000;

  DBReportFile() = default;
  DBReportFile(const DBReportFile&) = delete;
  DBReportFile& operator=(const DBReportFile&) = delete;
  // Closes, writing what is buffered.
  ~DBReportFile();

  void setFolder(const std::string& folder) { folder_ = folder; }
  // Closes an open file first; the path is folder + name, or the log folder + name without a
  // folder. Truncates.
  void open(const std::string& name);
  void close();
  // Four blanks per level at every line start.
  void setIndent(int n) { indent_ = 4 * n; }
  // -1 gives 90; below 30 gives 30; above 200 gives 200.
  void setLineWidth(int n);
  void write(const std::string& text);
  void writeLine(const std::string& text);
  // -1 and nothing written when the text would be empty or cannot be formatted; else 0.
  int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Raw: a NUL is written as itself, not as "<0>".
  void writeBytes(const char* data, size_t length, bool raw);

  bool isOpen() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }
  int lineWidth() const { return lineWidth_; }

 private:
  // Appends one character; a full buffer goes to the file first, so nothing is ever written past
  // its end whatever a character expands to.
  void put(char c);
  void flush();

  bool wrapping_ = true;
  int lineWidth_ = 90;
  int column_ = 0;
  bool insideComment_ = false;
  bool lineStartPending_ = false;
  int previous_ = -1;
  bool continuationPending_ = false;
  char buffer_[kBufferSize] = {};
  int count_ = 0;
  int indent_ = 0;
  std::string folder_;
  std::string path_;
  std::string name_;
  std::FILE* file_ = nullptr;
};

}  // namespace Pelorvane
