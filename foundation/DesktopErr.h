// The one exception type above the device library: an error code with the texts that explain it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace Pelorvane {

class ILogger;

class DesktopErr : public std::runtime_error {
 public:
  // An empty message makes message() read "DesktopErr: " plus the code's text; what() stays as
  // given.
  DesktopErr(int32_t code, std::string message, std::string source, int32_t externalError);
  DesktopErr(int32_t code, std::string message, std::string source);
  DesktopErr(int32_t code, std::string message);
  explicit DesktopErr(int32_t code);
  DesktopErr(const DesktopErr&) = default;
  DesktopErr& operator=(const DesktopErr&) = default;
  ~DesktopErr() override;

  int32_t code() const { return code_; }
  std::string message() const { return message_; }
  const std::string& source() const { return source_; }
  int32_t externalError() const { return externalError_; }

  // Writes the error's report text to a logger (defined with the loggers).
  void reportTo(ILogger& logger) const;

 private:
  int32_t code_;
  std::string message_;
  std::string source_;
  int32_t externalError_;
};

}  // namespace Pelorvane
