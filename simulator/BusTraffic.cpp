/*
 * Builds sets of example bus messages and plays them on a simulated gateway, each at its own
 * period. The two stream builders return plain data, which a caller hands to add one stream at a
 * time. Between start and stop a thread loops in run: it collects the frames that are due, works
 * out the next due time, sends without holding the lock, and sleeps until then or until stop wakes
 * it. The mutex covers the streams, the load byte and the stop flag.
 */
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
    // Engine speed counts quarter revolutions per minute, so 1800 rpm goes out as 7200.
    engine.u8(0).u16(1800 * 4).u16(0xFFFF).u8(0x7F).u8(0xFF).u8(0xFF);
    streams.push_back({source, 127488, 100, 2, engine.bytes});
    LeBytes temperature;  // sea water, 290.15 K
    temperature.u8(0).u8(0).u8(0).u16(29015).u16(0xFFFF).u8(0xFF);
    streams.push_back({source, 130312, 1000, 5, temperature.bytes});
  }
  return streams;
}

std::vector<TrafficStream> fullBusStreams(const std::vector<uint8_t>& sources) {
  constexpr uint32_t kPeriodMs = 22;
  std::vector<TrafficStream> streams;
  auto add = [&](uint8_t source, uint32_t pgn, uint8_t priority, const LeBytes& data,
                 int sequenceByte) {
    streams.push_back({source, pgn, kPeriodMs, priority, data.bytes, sequenceByte});
  };
  for (uint8_t source : sources) {
    LeBytes position;
    position.u32(501234567).u32(static_cast<uint32_t>(-17654321));
    add(source, 129025, 2, position, -1);
    for (uint8_t instance = 0; instance < 2; ++instance) {
      LeBytes engine;  // 1800 rpm
      engine.u8(instance).u16(1800 * 4).u16(0xFFFF).u8(0x7F).u16(0xFFFF);
      add(source, 127488, 2, engine, -1);
      LeBytes temperature;  // sea water and engine room
      // Temperature counts hundredths of a kelvin: instance 0 sends 29015 (290.15 K) and instance
      // 1 sends 30015 (300.15 K).
      temperature.u8(0).u8(instance).u8(instance).u16(29015 + instance * 1000).u16(0xFFFF).u8(0xFF);
      add(source, 130312, 5, temperature, 0);
      LeBytes battery;  // 12.8 V, 4.2 A, 25 C
      battery.u8(instance).u16(1280).u16(42).u16(29815).u8(0);
      add(source, 127508, 6, battery, 7);
    }
    LeBytes rudder;  // 2.5 degrees
    rudder.u8(0).u8(0xFF).u16(0x7FFF).u16(436).u16(0xFFFF);
    add(source, 127245, 2, rudder, -1);
    LeBytes heading;  // 1.2 rad magnetic
    heading.u8(0).u16(12000).u16(0x7FFF).u16(0x7FFF).u8(0xFD);
    add(source, 127250, 2, heading, 0);
    LeBytes attitude;
    attitude.u8(0).u16(12000).u16(100).u16(static_cast<uint16_t>(-200)).u8(0xFF);
    add(source, 127257, 3, attitude, 0);
    LeBytes speed;  // 6.1 m/s through the water
    speed.u8(0).u16(610).u16(0xFFFF).u8(0).u8(0xFF).u16(0xFFFF);
    add(source, 128259, 2, speed, 0);
    LeBytes depth;  // 12.34 m, transducer 0.5 m below the surface
    depth.u8(0).u32(1234).u16(static_cast<uint16_t>(-500)).u8(0xFF);
    add(source, 128267, 3, depth, 0);
    LeBytes cogSog;  // true, 1.2 rad, 6.3 m/s
    cogSog.u8(0).u8(0xFC).u16(12000).u16(630).u16(0xFFFF);
    add(source, 129026, 2, cogSog, 0);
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
  // A second start while the thread exists changes nothing; once stop has joined it, a new one can
  // begin.
  if (thread_.joinable()) return;
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
}

void BusTraffic::stop() {
  {
    // The lock is released before the join, since run must take it again to see the flag and leave
    // its loop.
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
    // A stream added while running is due at once, but add wakes nobody, so it waits for the
    // loop's next wake-up.
    due.resize(streams_.size(), now);
    for (size_t i = 0; i < streams_.size(); ++i) {
      TrafficStream& s = streams_[i];
      if (due[i] <= now) {
        if (!gateway_.isNodeSilent(s.source)) {
          frames.push_back({s.priority, s.pgn, 255, s.source, 0, s.data});
        }
        // The count moves on for a silent node too, so its sequence shows a gap when it speaks
        // again. An index outside the data is ignored.
        if (s.sequenceByte >= 0 && static_cast<size_t>(s.sequenceByte) < s.data.size()) {
          uint8_t& sequence = s.data[static_cast<size_t>(s.sequenceByte)];
          sequence = sequence >= 252 ? 0 : sequence + 1;
        }
        due[i] += std::chrono::milliseconds(s.periodMs);
        // Small delays keep the rhythm: with a 22 ms period, a frame due at 100 and handled at 110
        // is next due at 122. Handled at 130, 122 has already passed, so the next is 152 and the
        // missed frame is not made up.
        if (due[i] < now) due[i] = now + std::chrono::milliseconds(s.periodMs);
      }
      next = std::min(next, due[i]);
    }
    const bool status = statusDue <= now;
    if (status) statusDue = now + std::chrono::milliseconds(kStatusPeriodMs);
    // Copied while locked, because the gateway calls below run unlocked so that add and stop need
    // not wait for a send.
    const uint8_t load = load_;
    lock.unlock();
    if (!frames.empty()) gateway_.sendBusFrames(frames);
    // A gateway in its bootloader reports no status.
    if (status && !gateway_.inGatewayBootloader()) gateway_.sendSystemStatus({load, 0, 0, 0, 0, 0}, gateway_.operatingMode());
    lock.lock();
    // The predicate is checked before sleeping, so a stop that arrived during the send ends the
    // loop without a wait.
    wake_.wait_until(lock, std::min(next, statusDue), [this] { return stopping_; });
  }
}

}  // namespace Pelorvane::Simulator
