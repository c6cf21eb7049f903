// Answers the shell's message boxes in the user's place for one test and keeps what they showed.
#pragma once

#include <string>
#include <vector>

#include "shell/menus/MessageBoxes.h"

namespace Pelorvane::Quayset::Testing {

class MessageBoxRecorder {
 public:
  explicit MessageBoxRecorder(int answer = kIdOk) : answer_(answer) {
    setMessageBoxSink([this](const MessageBoxRequest& request) {
      shown.push_back(request);
      return answer_;
    });
  }
  ~MessageBoxRecorder() { setMessageBoxSink({}); }
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  void answerWith(int answer) { answer_ = answer; }
  // The text of the last box shown, for a failure message: "<no box>" when none was.
  std::string lastText() const { return shown.empty() ? "<no box>" : shown.back().text; }

  std::vector<MessageBoxRequest> shown;

 private:
  int answer_;
};

}  // namespace Pelorvane::Quayset::Testing

namespace Pelorvane::Quayset {

// Beside the record, so that the test framework's comparisons find it.
inline bool operator==(const MessageBoxRequest& a, const MessageBoxRequest& b) {
  return a.caption == b.caption && a.text == b.text && a.style == b.style;
}

}  // namespace Pelorvane::Quayset
