// Small recorders for the stream layer's tests: what stream, RUV and NMEA 2000 observers were
// told, and the frames a serialiser handed to its port.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "link/INMEA2k.h"
#include "link/IRuv.h"
#include "link/IStreamObserver_s.h"
#include "link/Serialiser.h"

namespace Pelorvane::Testing {

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(const PeloBuf_s& m) { return Bytes(m.data, m.data + m.length); }

inline PeloBuf_s viewOf(Bytes& b, uint32_t tick = 0) {
  return PeloBuf_s{b.size(), b.size(), tick, b.data()};
}

// Keeps every call as "operation" plus the message bytes; can throw on each call.
struct CallLog {
  struct Call {
    std::string operation;
    Bytes message;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
  bool throws = false;

  void record(const char* operation, PeloBuf_s& m) {
    calls.push_back({operation, bytesOf(m)});
    if (throws) throw std::runtime_error("observer");
  }
  void event(int code) { calls.push_back({"event" + std::to_string(code), {}}); }
};

class RecordingStreamObserver : public StreamObserver, public CallLog {
 public:
  void onN2kMessage(PeloBuf_s& m) override { record("n2k", m); }
  void onMdtData(PeloBuf_s& m) override { record("mdt", m); }
  void onCommandReply(PeloBuf_s& m) override { record("reply", m); }
  void onStreamEvent(int code) override { event(code); }
};

class RecordingRuvObserver : public IRuvObserver, public CallLog {
 public:
  void onRuvFrame(PeloBuf_s& m) override { record("frame", m); }
  void onOtherMessage(PeloBuf_s& m) override { record("other", m); }
  void onCanFrame(PeloBuf_s& m) override { record("can", m); }
  void onStreamEvent(int code) override { event(code); }
};

class RecordingN2kObserver : public INMEA2kObserver_s {
 public:
  std::vector<N2KMsg_s> messages;
  std::vector<int> errors;
  bool throws = false;
  void onN2kMessage(const N2KMsg_s& m) override {
    messages.push_back(m);
    if (throws) throw std::runtime_error("observer");
  }
  void onN2kError(int code) override { errors.push_back(code); }
};

// Stands in for the device port behind a serialiser: keeps each frame, answers `result`.
class FrameSink : public RuntimeSync::ISerialiserObserver {
 public:
  std::vector<Bytes> frames;
  std::vector<int> errors;
  int result = 0;
  int onSerialised(const uint8_t* data, uint64_t size) override {
    frames.emplace_back(data, data + size);
    return result;
  }
  void onError(int code) override { errors.push_back(code); }
};

}  // namespace Pelorvane::Testing
