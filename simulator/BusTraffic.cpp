#include "simulator/BusTraffic.h"

#include <algorithm>
#include <chrono>

#include "simulator/LeBytes.h"

namespace Pelorvane::Simulator {

namespace {
using Clock = std::chrono::steady_clock;
constexpr uint32_t kStatusPeriodMs = 1000;
}  // namespace

std::vector<TrafficStream> exampleStreams(const std::vector<uint8_t>& sources) {
  std::vector<TrafficStream> streams;
  for (uint8_t source : sources) {
    LeBytes position;  // 50.1234567 N, 1.7654321 W in 1e-7 degrees
    position.u32(501234567).u32(static_cast<uint32_t>(-17654321));
    streams.push_back({source, 129025, 100, 2, position.bytes});
    LeBytes engine;  // instance 0, 1800 rpm, boost and trim unknown
    engine.u8(0).u16(1800 * 4).u16(0xFFFF).u8(0x7F).u8(0xFF).u8(0xFF);
    streams.push_back({source, 127488, 100, 2, engine.bytes});
    LeBytes temperature;  // sea water, 290.15 K
    temperature.u8(0).u8(0).u8(0).u16(29015).u16(0xFFFF).u8(0xFF);
    streams.push_back({source, 130312, 1000, 5, temperature.bytes});
  }
  return streams;
}

BusTraffic::BusTraffic(NetworkGateway& gateway) : gateway_(gateway) {}

BusTraffic::~BusTraffic() { stop(); }

void BusTraffic::add(const TrafficStream& stream) {
  std::lock_guard lock(mutex_);
  streams_.push_back(stream);
}

void BusTraffic::setReportedLoad(uint8_t percent) {
  std::lock_guard lock(mutex_);
  load_ = percent;
}

void BusTraffic::start() {
  std::lock_guard lock(mutex_);
  if (thread_.joinable()) return;
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
}

void BusTraffic::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BusTraffic::run() {
  std::unique_lock lock(mutex_);
  const Clock::time_point begin = Clock::now();
  std::vector<Clock::time_point> due(streams_.size(), begin);
  Clock::time_point statusDue = begin;
  while (!stopping_) {
    const Clock::time_point now = Clock::now();
    std::vector<N2kFrame> frames;
    Clock::time_point next = statusDue;
    due.resize(streams_.size(), now);
    for (size_t i = 0; i < streams_.size(); ++i) {
      const TrafficStream& s = streams_[i];
      if (due[i] <= now) {
        if (!gateway_.isNodeSilent(s.source)) {
          frames.push_back({s.priority, s.pgn, 255, s.source, 0, s.data});
        }
        due[i] += std::chrono::milliseconds(s.periodMs);
        if (due[i] < now) due[i] = now + std::chrono::milliseconds(s.periodMs);
      }
      next = std::min(next, due[i]);
    }
    const bool status = statusDue <= now;
    if (status) statusDue = now + std::chrono::milliseconds(kStatusPeriodMs);
    const uint8_t load = load_;
    lock.unlock();
    if (!frames.empty()) gateway_.sendBusFrames(frames);
    if (status) gateway_.sendSystemStatus({load, 0, 0, 0, 0, 0}, gateway_.operatingMode());
    lock.lock();
    wake_.wait_until(lock, std::min(next, statusDue), [this] { return stopping_; });
  }
}

}  // namespace Pelorvane::Simulator
