// Test doubles around the NMEA 2000 network model: a request sink that keeps what was queued with
// the clock's time, and a scheduler that records hardware-information requests.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "commands/TaskScheduler.h"
#include "foundation/Tick.h"
#include "nmea/devices/IRemoteNetwork.h"

namespace Pelorvane::testing {

struct SentRequest {
  uint32_t atMs;
  uint32_t pgn;
  uint8_t destination;
  bool operator==(const SentRequest&) const = default;
};

class RecordingNetwork : public IRemoteNetwork {
 public:
  explicit RecordingNetwork(std::function<uint32_t()> clock = getTickMs) : clock_(clock) {}
  void queueIsoRequest(uint32_t pgn, uint8_t destination) override {
    sent.push_back({clock_(), pgn, destination});
  }
  void start() override {}
  void stop() override {}
  bool isStarted() const override { return true; }

  // The times at which (pgn, destination) went out.
  std::vector<uint32_t> timesOf(uint32_t pgn, uint8_t destination) const {
    std::vector<uint32_t> out;
    for (const SentRequest& s : sent) {
      if (s.pgn == pgn && s.destination == destination) out.push_back(s.atMs);
    }
    return out;
  }

  std::vector<SentRequest> sent;

 private:
  std::function<uint32_t()> clock_;
};

class RecordingScheduler : public ITaskScheduler {
 public:
  int start() override { return 0; }
  int stop() override { return 0; }
  bool requestHardwareInfo(uint64_t name, uint8_t address, INmeaDeviceInfoMap*) override {
    requests.push_back({name, address});
    return accept;
  }
  struct Request {
    uint64_t name;
    uint8_t address;
  };
  std::vector<Request> requests;
  bool accept = true;
};

}  // namespace Pelorvane::testing
