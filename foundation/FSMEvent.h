// What the configuration and programming state machines, the file-transfer client and their
// controllers report: small immutable events told apart by name(), always made as shared objects
// and handed on as shared handles, so a receiver may keep one or pass it to another thread
// without locking. Receivers read done and total only from "OnProgress" and the result code only
// from "OnComplete".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace Pelorvane {

class FSMEvent {
 public:
  explicit FSMEvent(int32_t code = 0) : code_(code) {}
  virtual ~FSMEvent() = default;
  FSMEvent(const FSMEvent&) = delete;
  FSMEvent& operator=(const FSMEvent&) = delete;

  virtual std::string name() const = 0;
  // Steps done and steps in all; 0 for every event but progress.
  virtual uint32_t progress() const { return 0; }
  virtual uint32_t progressMax() const { return 0; }
  // The result: 0 success, negative a ZVRErrorCode_e.
  virtual int32_t code() const { return code_; }

 private:
  const int32_t code_;
};

class OnCompleteEvent : public FSMEvent {
 public:
  explicit OnCompleteEvent(int32_t code) : FSMEvent(code) {}
  std::string name() const override { return "OnComplete"; }
};

class OnProgressEvent : public FSMEvent {
 public:
  OnProgressEvent(uint32_t done, uint32_t total) : done_(done), total_(total) {}
  std::string name() const override { return "OnProgress"; }
  uint32_t progress() const override { return done_; }
  uint32_t progressMax() const override { return total_; }

 private:
  const uint32_t done_;
  const uint32_t total_;
};

// Events that carry nothing beyond their name; code 0.
class OnRetryEvent : public FSMEvent {
 public:
  std::string name() const override { return "OnRetry"; }
};

class OnConnectEvent : public FSMEvent {
 public:
  std::string name() const override { return "OnConnect"; }
};

class OnReadBlockEvent : public FSMEvent {
 public:
  std::string name() const override { return "OnReadBlock"; }
};

class OnWriteBlockEvent : public FSMEvent {
 public:
  std::string name() const override { return "OnWriteBlock"; }
};

class OnEraseEvent : public FSMEvent {
 public:
  std::string name() const override { return "OnErase"; }
};

class OnFinaliseEvent : public FSMEvent {
 public:
  std::string name() const override { return "OnFinalise"; }
};

class OnSleepEvent : public FSMEvent {
 public:
  std::string name() const override { return "OnSleep"; }
};

// An event named by its sender.
class OnFSMEvent : public FSMEvent {
 public:
  OnFSMEvent(std::string name, int32_t code) : FSMEvent(code), name_(std::move(name)) {}
  std::string name() const override { return name_; }

 private:
  const std::string name_;
};

// Called on the sender's thread (a task group's worker, the file-transfer worker, a controller's
// thread); a receiver that updates a window posts to itself.
class IFSMEventObserver {
 public:
  virtual ~IFSMEventObserver() = default;
  virtual void onEvent(std::shared_ptr<const FSMEvent> event) = 0;
};

}  // namespace Pelorvane
