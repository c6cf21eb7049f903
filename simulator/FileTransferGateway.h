// A gateway that takes files pushed to it with RUV-FT (0xA9 and 0xC1 directly), and nodes behind
// it that take them through PGN 126720 (0x94 in, 0x93 out), each with a receiver of its own
// (FileReceiver). Everything else it answers as a GatewayDevice. Paced, it keeps both directions
// of the line to the rate the port set: a message is taken only once its last byte could have
// arrived, and answers leave no faster than the line carries them. Setters may be called from
// any thread; answers go out on the device's threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "simulator/FileReceiver.h"
#include "simulator/GatewayDevice.h"

namespace Pelorvane::Simulator {

class FileTransferGateway : public GatewayDevice {
 public:
  FileTransferGateway();
  ~FileTransferGateway() override;

  FileReceiver& receiver() { return local_; }
  // A node behind the gateway that takes files; it also answers as a SimulatedNode.
  FileReceiver& addReceiverNode(const SimulatedNode& node);
  // Null when no receiver node has that address.
  FileReceiver* node(uint8_t address);
  // Before each answer of a node's receiver, another node at `address` sends a look-alike that
  // would end the transfer if taken: an FT ABORT, or an MDT reply refusing with -2591.
  void setForeignNode(std::optional<uint8_t> address);
  void setPaced(bool paced);

 protected:
  void onMessage(const Message& message) override;

 private:
  using Clock = std::chrono::steady_clock;
  struct Due {
    Clock::time_point at;
    Message message;
  };

  void paceIn(const Message& message);
  void emitAll(const std::vector<Message>& messages);
  void senderLoop();

  FileReceiver local_;
  std::mutex nodesMutex_;
  std::map<uint8_t, std::unique_ptr<FileReceiver>> nodes_;
  std::optional<uint8_t> foreign_;

  std::mutex paceMutex_;
  std::condition_variable paceWake_;
  bool paced_ = false;
  bool stopping_ = false;
  Clock::time_point inFree_{};   // device thread only
  Clock::time_point outFree_{};  // under paceMutex_
  std::deque<Due> due_;
  std::thread sender_;
};

}  // namespace Pelorvane::Simulator
