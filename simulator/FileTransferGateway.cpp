/*
 * Runs file receivers behind a gateway: one for the gateway itself and one for each node added
 * with addReceiverNode(). onMessage() unwraps what is meant for a node, passes it to the receiver
 * and wraps the answers again. Without pacing emitAll() sends them at once; with it they are
 * queued with due times, and senderLoop() sends them from its own thread, so incoming messages
 * need not wait for outgoing ones.
 */
#include "simulator/FileTransferGateway.h"

#include "simulator/LeBytes.h"

namespace Pelorvane::Simulator {
namespace {

constexpr uint8_t kMdt = 0xA9;
constexpr uint8_t kFt = 0xC1;
constexpr size_t kWrapInner = 10;  // 0x94, length, priority, PGN, destination, length, 0x11 0x99
constexpr int32_t kAlreadyInProgress = -2591;

bool isTransferMessage(const Message& m) { return !m.empty() && (m[0] == kMdt || m[0] == kFt); }

// A 0x94 message that asks the gateway to send PGN 126720 to a node.
bool isToNode(const Message& m) {
  // The size check leaves at least one inner byte. Bytes 3 to 5 hold the PGN lowest first: 0x00,
  // 0xEF and low bits 01 make 0x1EF00, which is 126720.
  return m.size() > kWrapInner && m[0] == 0x94 && m[3] == 0x00 && m[4] == 0xEF &&
         (m[5] & 0x03) == 0x01 && m[8] == 0x11 && m[9] == 0x99;
}

// What another node might send that looks like the answer.
Message lookAlike(const Message& answer) {
  if (answer[0] == kMdt) {
    // Copies the real reply and changes only the error in bytes 10 to 13; a shorter reply goes out
    // as it is.
    Message refusal = answer;
    if (refusal.size() >= 14) {
      LeBytes error;
      error.u32(static_cast<uint32_t>(kAlreadyInProgress));
      std::copy(error.bytes.begin(), error.bytes.end(), refusal.begin() + 10);
    }
    return refusal;
  }
  LeBytes abort;
  abort.u8(kFt).u8(12).u8(0x02).u8(0).u8(0).u32(0).u8(0).u32(0);
  return abort.bytes;
}

}  // namespace

// The thread starts within the initialiser list, so whatever senderLoop() uses must be declared
// ahead of sender_.
FileTransferGateway::FileTransferGateway()
    : local_(0x0132, 1000001), sender_([this] { senderLoop(); }) {}

FileTransferGateway::~FileTransferGateway() {
  shutdown();  // no more messages reach onMessage
  {
    std::lock_guard lock(paceMutex_);
    // Set under the mutex, so the sender cannot miss it between testing its condition and going to
    // sleep. Answers still queued are dropped.
    stopping_ = true;
  }
  paceWake_.notify_all();
  sender_.join();
}

FileReceiver& FileTransferGateway::addReceiverNode(const SimulatedNode& node) {
  addNode(node);
  std::lock_guard lock(nodesMutex_);
  auto& receiver = nodes_[node.address];
  // Adding an address again destroys its earlier receiver, and references to that one become
  // invalid.
  receiver = std::make_unique<FileReceiver>(node.modelId, node.serialId);
  return *receiver;
}

FileReceiver* FileTransferGateway::node(uint8_t address) {
  std::lock_guard lock(nodesMutex_);
  auto it = nodes_.find(address);
  return it != nodes_.end() ? it->second.get() : nullptr;
}

void FileTransferGateway::setForeignNode(std::optional<uint8_t> address) {
  std::lock_guard lock(nodesMutex_);
  foreign_ = address;
}

void FileTransferGateway::setPaced(bool paced) {
  std::lock_guard lock(paceMutex_);
  paced_ = paced;
}

void FileTransferGateway::onMessage(const Message& message) {
  if (isTransferMessage(message)) {
    paceIn(message);
    emitAll(local_.take(message));
    return;
  }
  if (isToNode(message) &&
      isTransferMessage(Message(message.begin() + kWrapInner, message.end()))) {
    const uint8_t address = message[6];
    FileReceiver* receiver = node(address);
    std::optional<uint8_t> foreign;
    {
      std::lock_guard lock(nodesMutex_);
      foreign = foreign_;
    }
    if (receiver != nullptr) {
      paceIn(message);
      std::vector<Message> out;
      for (const Message& answer :
           receiver->take(Message(message.begin() + kWrapInner, message.end()))) {
        // The look-alike goes first, so a client that ignores the source address meets the wrong
        // answer before the right one.
        if (foreign) out.push_back(fromNode(*foreign, lookAlike(answer)));
        out.push_back(fromNode(address, answer));
      }
      emitAll(out);
      return;
    }
  }
  GatewayDevice::onMessage(message);
}

// Ten bits a byte on the line: start, eight data bits, stop.
void FileTransferGateway::paceIn(const Message& message) {
  bool paced;
  {
    std::lock_guard lock(paceMutex_);
    paced = paced_;
  }
  const uint32_t baud = paced ? lineBaud() : 0;
  if (baud == 0) return;
  const auto onLine = std::chrono::microseconds(bdtpFrame(message).size() * 10 * 1000000 / baud);
  // An idle line starts from now, a busy one from the end of the previous message, so waits add up
  // only for messages sent back to back.
  inFree_ = std::max(inFree_, Clock::now()) + onLine;
  std::this_thread::sleep_until(inFree_);
}

void FileTransferGateway::emitAll(const std::vector<Message>& messages) {
  if (messages.empty()) return;
  bool paced;
  {
    std::lock_guard lock(paceMutex_);
    paced = paced_;
  }
  const uint32_t baud = paced ? lineBaud() : 0;
  if (baud == 0) {
    sendMessages(messages);
    return;
  }
  {
    std::lock_guard lock(paceMutex_);
    for (const Message& m : messages) {
      const auto onLine = std::chrono::microseconds(bdtpFrame(m).size() * 10 * 1000000 / baud);
      // Two answers of 96 framed bytes at 9600 baud, queued together on an idle line, fall due
      // after 100 and 200 milliseconds.
      outFree_ = std::max(outFree_, Clock::now()) + onLine;
      due_.push_back({outFree_, m});
    }
  }
  paceWake_.notify_all();
}

void FileTransferGateway::senderLoop() {
  std::unique_lock lock(paceMutex_);
  for (;;) {
    paceWake_.wait(lock, [this] { return stopping_ || !due_.empty(); });
    if (stopping_) return;
    const Clock::time_point at = due_.front().at;
    // Newly queued answers wake this wait but do not end it; only stopping or the due time does.
    // The front stays the earliest, as due times never decrease.
    if (paceWake_.wait_until(lock, at, [this] { return stopping_; })) return;
    Message message = std::move(due_.front().message);
    due_.pop_front();
    // Sending without the lock lets emitAll() queue more answers meanwhile.
    lock.unlock();
    sendMessage(message);
    lock.lock();
  }
}

}  // namespace Pelorvane::Simulator
