/*
 * Answers requests addressed to a simulated gateway and to the nodes behind it. An incoming
 * message is sorted as tunnelled or direct, counted, and turned into reply frames by replyTo,
 * which a subclass can override. A direct answer goes out at once on the calling thread or, when
 * its command has a delay, waits in a queue that a sender thread empties by due time. Settings,
 * counters and nodes sit behind one mutex, the queue behind another, and neither is held while
 * bytes are sent. All replies pass through emit, which picks frames or sentences by the mode in
 * force at that moment.
 */
#include "simulator/GatewayDevice.h"

#include <algorithm>

#include "simulator/BemReply.h"

namespace Pelorvane::Simulator {
namespace {

constexpr uint8_t kRequestId = 0xA1;
constexpr uint8_t kStartupReport = 0xF0;
constexpr uint8_t kSystemReport = 0xF2;
constexpr uint8_t kNegativeAckReport = 0xF4;
constexpr size_t kTunnelInner = 10;  // 0x94, length, priority, PGN, destination, length, 0x11 0x99
constexpr uint32_t kAddressClaimPgn = 60928;

// A 0x94 message that asks the gateway to send PGN 126720 with the maker's code.
bool isTunnelToNode(const Message& m) {
  // More than ten bytes means at least one inner byte follows the header, and it also keeps the
  // reads up to m[9] in range. Bytes 3 to 5 hold the PGN low byte first: 00 EF 01 is 0x1EF00, or
  // 126720.
  return m.size() > kTunnelInner && m[0] == 0x94 && m[3] == 0x00 && m[4] == 0xEF &&
         (m[5] & 0x03) == 0x01 && m[8] == 0x11 && m[9] == 0x99;
}

// The device's own six-bit armour: six bits a character, most significant first.
std::string armour(const std::vector<uint8_t>& bytes) {
  std::string out;
  uint32_t bits = 0;
  int held = 0;
  // Values 0 to 39 become '0' to 'W' and 40 to 63 become '`' to 'w', leaving a gap in the
  // character range between them.
  auto put = [&out](uint32_t v) { out += static_cast<char>(v < 40 ? v + 48 : v + 56); };
  for (uint8_t b : bytes) {
    // Old bits are left to shift out at the top. At most five bits are carried over, so no more
    // than 13 low bits matter at a time.
    bits = (bits << 8) | b;
    held += 8;
    for (; held >= 6; held -= 6) put((bits >> (held - 6)) & 0x3F);
  }
  // Leftover bits are padded with zeros on the right. A single byte 0xFF gives 63, 'w', then the
  // two remaining bits as 110000, which is 48, 'h'.
  if (held > 0) put((bits << (6 - held)) & 0x3F);
  return out;
}

std::string sentenceLine(const std::string& text) {
  uint8_t sum = 0;
  // The checksum is the XOR of everything after the first character, so the text must come with
  // its leading '!' or '$' and without a '*'.
  for (size_t i = 1; i < text.size(); ++i) sum ^= static_cast<uint8_t>(text[i]);
  static const char kHex[] = "0123456789ABCDEF";
  return text + '*' + kHex[sum >> 4] + kHex[sum & 0x0F] + "\r\n";
}

void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(v & 0xFF);
  b.push_back(v >> 8);
}

void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

}  // namespace

// The thread starts inside the constructor. That works because sender_ is the last member
// declared, so the mutex, queue and stop flag it uses already exist.
GatewayDevice::GatewayDevice() : sender_([this] { senderLoop(); }) {}

GatewayDevice::~GatewayDevice() {
  shutdown();  // no more requests reach onMessage
  {
    std::lock_guard lock(senderMutex_);
    // Set under the mutex, so the loop cannot test the flag, miss the change and then sleep
    // through the wake-up.
    stopping_ = true;
  }
  senderWake_.notify_all();
  // The loop tests the flag before it looks at the queue, so delayed answers still waiting are
  // dropped, not sent.
  sender_.join();
}

uint16_t GatewayDevice::modelId() const {
  std::lock_guard lock(stateMutex_);
  return modelId_;
}

uint32_t GatewayDevice::serialId() const {
  std::lock_guard lock(stateMutex_);
  return serialId_;
}

void GatewayDevice::setIdentity(uint16_t modelId, uint32_t serialId) {
  std::lock_guard lock(stateMutex_);
  modelId_ = modelId;
  serialId_ = serialId;
}

GatewayHardwareInfo GatewayDevice::hardwareInfo() const {
  std::lock_guard lock(stateMutex_);
  return hardware_;
}

void GatewayDevice::setHardwareInfo(const GatewayHardwareInfo& info) {
  std::lock_guard lock(stateMutex_);
  hardware_ = info;
}

GatewayProductInfo GatewayDevice::productInfo() const {
  std::lock_guard lock(stateMutex_);
  return product_;
}

void GatewayDevice::setProductInfo(const GatewayProductInfo& info) {
  std::lock_guard lock(stateMutex_);
  product_ = info;
}

void GatewayDevice::setOperatingMode(uint16_t mode) {
  std::lock_guard lock(stateMutex_);
  mode_ = mode;
}

uint16_t GatewayDevice::operatingMode() const {
  std::lock_guard lock(stateMutex_);
  return mode_;
}

void GatewayDevice::setAnswer(uint8_t command, GatewayAnswer answer) {
  std::lock_guard lock(stateMutex_);
  // Applies to requests handled from now on; an answer already queued with a delay was built
  // earlier and goes out as it is.
  answers_[command] = answer;
}

GatewayAnswer GatewayDevice::answerFor(uint8_t command) const {
  std::lock_guard lock(stateMutex_);
  auto found = answers_.find(command);
  return found != answers_.end() ? found->second : GatewayAnswer::kReply;
}

void GatewayDevice::setDelay(uint8_t command, std::chrono::milliseconds delay) {
  std::lock_guard lock(stateMutex_);
  delays_[command] = delay;
}

void GatewayDevice::setDeviceError(int32_t error) {
  std::lock_guard lock(stateMutex_);
  deviceError_ = error;
}

size_t GatewayDevice::requestCount(uint8_t command) const {
  std::lock_guard lock(stateMutex_);
  auto it = requests_.find(command);
  return it == requests_.end() ? 0 : it->second;
}

size_t GatewayDevice::overlappingRequests(uint8_t command) const {
  std::lock_guard lock(stateMutex_);
  auto it = overlaps_.find(command);
  return it == overlaps_.end() ? 0 : it->second;
}

bool GatewayDevice::waitForRequests(uint8_t command, size_t count,
                                    std::chrono::milliseconds timeout) const {
  std::unique_lock lock(stateMutex_);
  // The count is a total since the device was made, not since this call. A request that came
  // before the wait therefore satisfies it at once; a timeout returns false.
  return requestArrived_.wait_for(lock, timeout, [&] {
    auto it = requests_.find(command);
    return it != requests_.end() && it->second >= count;
  });
}

Message GatewayDevice::reply(uint8_t command, const std::vector<uint8_t>& content, int32_t error,
                             uint8_t part) const {
  // Takes stateMutex_, which is not recursive, so callers must have released it first.
  std::lock_guard lock(stateMutex_);
  return bemReplyFrame(modelId_, serialId_, command, content, error, part);
}

bool GatewayDevice::sendStartupStatus(uint16_t firmwareVersion, uint32_t resetFlags) {
  std::vector<uint8_t> content;
  put16(content, firmwareVersion);
  put32(content, resetFlags);
  return emit({reply(kStartupReport, content)});
}

bool GatewayDevice::sendSystemStatus(const std::vector<uint8_t>& bufferLoads,
                                     uint16_t operatingMode) {
  // One individual buffer per six load bytes, no unified buffers, no CAN block.
  std::vector<uint8_t> content{static_cast<uint8_t>(bufferLoads.size() / 6)};
  // Loads that do not fill a group of six are left out: 14 bytes give a count of 2 and the first
  // 12 bytes.
  content.insert(content.end(), bufferLoads.begin(),
                 bufferLoads.begin() + static_cast<long>(content[0] * 6));
  // The number of unified buffers.
  content.push_back(0);
  put16(content, operatingMode);
  return emit({reply(kSystemReport, content)});
}

bool GatewayDevice::sendNegativeAck(uint32_t uniqueId) {
  std::vector<uint8_t> content;
  put32(content, uniqueId);
  return emit({reply(kNegativeAckReport, content)});
}

void GatewayDevice::onMessage(const Message& message) {
  {
    std::lock_guard lock(stateMutex_);
    // Leaves before any counter changes, so a request that arrives in sentence mode does not show
    // up in requestCount.
    if (sentenceMode_) return;  // a gateway speaking NMEA 0183 reads no BDTP frames
  }
  if (isTunnelToNode(message)) {
    answerNode(message[6], Message(message.begin() + kTunnelInner, message.end()));
    // A tunnelled request is counted under its node's address, not under the gateway's command.
    return;
  }
  if (message.size() < 3 || message[0] != kRequestId) return;
  const uint8_t command = message[2];
  {
    std::lock_guard lock(stateMutex_);
    ++requests_[command];
    // Counted once per request that finds a reply outstanding, however many are. The test comes
    // before answer() so that a request does not overlap with its own reply.
    if (repliesDue_[command] > 0) ++overlaps_[command];
  }
  // Waiters wake before the answer is made, so a finished wait shows that the request arrived, not
  // that its reply has left.
  requestArrived_.notify_all();
  answer(command, message);
}

void GatewayDevice::answer(uint8_t command, const Message& request) {
  GatewayAnswer how = GatewayAnswer::kReply;
  std::chrono::milliseconds delay{0};
  int32_t error;
  {
    std::lock_guard lock(stateMutex_);
    if (auto it = answers_.find(command); it != answers_.end()) how = it->second;
    if (auto it = delays_.find(command); it != delays_.end()) delay = it->second;
    error = deviceError_;
  }
  std::vector<Message> out;
  switch (how) {
    case GatewayAnswer::kSilent:
      return;
    case GatewayAnswer::kNegativeAck: {
      std::vector<uint8_t> content;
      // The identifier is widened to 32 bits: command 0x41 goes out as 41 00 00 00.
      put32(content, command);
      out.push_back(reply(kNegativeAckReport, content));
      break;
    }
    case GatewayAnswer::kDeviceError:
      out.push_back(reply(command, {}, error));
      break;
    case GatewayAnswer::kBadLayout:
      out = replyTo(command, request);
      if (!out.empty()) {
        // The length byte is raised along with the extra byte, so the message agrees with its own
        // length and just its content is too long. For an answer in several parts this touches the
        // last one.
        out.back().push_back(0);
        out.back()[1]++;
      }
      break;
    case GatewayAnswer::kReply:
      out = replyTo(command, request);
      break;
  }
  // Must come before the due count is raised: with nothing to send, sendReply would not run to
  // lower it again, and later requests would be counted as overlapping.
  if (out.empty()) return;
  {
    std::lock_guard lock(stateMutex_);
    // One per request, not per message, matched by the single decrement in sendReply.
    ++repliesDue_[command];
  }
  if (delay.count() == 0) {
    // Bypasses the queue, so an undelayed answer can overtake a delayed one.
    sendReply(command, out);
  } else {
    sendLater(command, std::move(out), delay);
  }
}

std::vector<Message> GatewayDevice::replyTo(uint8_t command, const Message& request) {
  GatewayHardwareInfo h;
  GatewayProductInfo p;
  uint16_t mode;
  {
    std::lock_guard lock(stateMutex_);
    // A mode request with a payload sets the mode; the reply carries the mode now in force.
    if (command == kOperatingMode && request.size() >= 5) {
      // Low byte first: payload 04 01 sets 0x0104. This happens before the copy below, so the
      // reply shows the new mode.
      mode_ = static_cast<uint16_t>(request[3] | (request[4] << 8));
    }
    // Copied so that the lock is gone before reply() takes it again; holding it there would
    // deadlock.
    h = hardware_;
    p = product_;
    mode = mode_;
  }
  std::vector<uint8_t> c;
  switch (command) {
    case kHardwareInfo:
      return {reply(command, hardwareInfoContent(h, mode))};
    case kOperatingMode:
      put16(c, mode);
      return {reply(command, c)};
    case kProductInfo: {
      const std::string* texts[] = {&p.modelId, &p.softwareVersion, &p.modelVersion, &p.serialCode};
      // In one message the whole content goes out as part 6; in parts, the numbers are part 1 and
      // the four texts parts 2 to 5.
      if (!p.inParts) return {reply(command, productInfoContent(p), 0, 6)};
      put16(c, p.n2kVersion);
      put16(c, p.productCode);
      c.push_back(p.certificationLevel);
      c.push_back(p.loadEquivalency);
      std::vector<Message> out{reply(command, c, 0, 1)};
      uint8_t part = 2;
      for (const std::string* t : texts) {
        std::vector<uint8_t> text;
        putProductText(text, *t);
        out.push_back(reply(command, text, 0, part++));
      }
      return out;
    }
    default:
      // An unknown command yields no messages; answer() then sends nothing, though the request has
      // been counted.
      return {};
  }
}

void GatewayDevice::sendReply(uint8_t command, const std::vector<Message>& messages) {
  {
    std::lock_guard lock(stateMutex_);
    --repliesDue_[command];
  }
  emit(messages);
}

void GatewayDevice::sendLater(uint8_t command, std::vector<Message> messages,
                              std::chrono::milliseconds delay) {
  {
    std::lock_guard lock(senderMutex_);
    pending_.push_back({std::chrono::steady_clock::now() + delay, command, std::move(messages)});
  }
  // Wakes the loop even if it is already waiting on another answer, since this one may be due
  // sooner.
  senderWake_.notify_all();
}

// Holds senderMutex_ except while sending. After each wait it starts again from the top, so a
// stop, a new entry or a spurious wake-up is judged afresh.
void GatewayDevice::senderLoop() {
  std::unique_lock lock(senderMutex_);
  while (!stopping_) {
    if (pending_.empty()) {
      senderWake_.wait(lock);
      continue;
    }
    // Entries lie in order of arrival, not of due time. For equal times min_element returns the
    // first, which keeps arrival order.
    auto next = std::min_element(pending_.begin(), pending_.end(),
                                 [](const Pending& a, const Pending& b) { return a.due < b.due; });
    if (std::chrono::steady_clock::now() < next->due) {
      senderWake_.wait_until(lock, next->due);
      continue;
    }
    // Taken out and erased before unlocking, because a push from another thread invalidates
    // iterators into the deque.
    std::vector<Message> messages = std::move(next->messages);
    const uint8_t command = next->command;
    pending_.erase(next);
    // Unlocked so that a slow send does not block sendLater or the destructor's stop flag.
    lock.unlock();
    sendReply(command, messages);
    lock.lock();
  }
}

void GatewayDevice::addNode(const SimulatedNode& node) {
  std::lock_guard lock(stateMutex_);
  // If two nodes share an address, requests go to the one added first, but both send an address
  // claim.
  nodes_.push_back(node);
}

void GatewayDevice::moveNode(uint8_t from, uint8_t to) {
  std::lock_guard lock(stateMutex_);
  for (SimulatedNode& node : nodes_) {
    if (node.address == from) node.address = to;
  }
  if (auto it = nodeRequests_.find(from); it != nodeRequests_.end()) {
    // Counts follow the node and add to those at the new address: 3 moved onto 1 makes 4.
    // Inserting into a map leaves `it` valid for the erase.
    nodeRequests_[to] += it->second;
    nodeRequests_.erase(it);
  }
}

void GatewayDevice::countNodeRequest(uint8_t address) {
  {
    std::lock_guard lock(stateMutex_);
    ++nodeRequests_[address];
  }
  // Shares one condition variable with the gateway's own requests, so all waiters are woken and
  // each checks its own count.
  requestArrived_.notify_all();
}

size_t GatewayDevice::nodeRequestCount(uint8_t address) const {
  std::lock_guard lock(stateMutex_);
  auto it = nodeRequests_.find(address);
  return it == nodeRequests_.end() ? 0 : it->second;
}

bool GatewayDevice::waitForNodeRequests(uint8_t address, size_t count,
                                        std::chrono::milliseconds timeout) const {
  std::unique_lock lock(stateMutex_);
  return requestArrived_.wait_for(lock, timeout, [&] {
    auto it = nodeRequests_.find(address);
    return it != nodeRequests_.end() && it->second >= count;
  });
}

// Answers immediately from replyTo; what setAnswer and setDelay configure is not consulted here.
void GatewayDevice::answerNode(uint8_t address, const Message& request) {
  if (request.size() < 3 || request[0] != kRequestId) return;
  SimulatedNode node;
  {
    std::lock_guard lock(stateMutex_);
    auto it = std::find_if(nodes_.begin(), nodes_.end(),
                           [&](const SimulatedNode& n) { return n.address == address; });
    if (it == nodes_.end()) return;  // nobody at that address
    // A copy, as nodes_ may change once the lock is released.
    node = *it;
    ++nodeRequests_[address];
  }
  requestArrived_.notify_all();
  // Tested after counting, so a silent node's requests can still be waited for.
  if (node.silent) return;
  std::vector<Message> out;
  // The content comes from the gateway's own settings, and a mode request to a node sets the
  // gateway's mode. Just the identity is the node's.
  for (Message m : replyTo(request[2], request)) {
    // The node's own identity in the header: model at bytes 4-5, serial at 6-9.
    Message identity{m.begin(), m.begin() + 4};
    put16(identity, node.modelId);
    put32(identity, node.serialId);
    std::copy(identity.begin() + 4, identity.end(), m.begin() + 4);
    out.push_back(stampedFromNode(address, m));
  }
  emit(out);
}

bool GatewayDevice::toNode(const Message& message, uint8_t& address, Message& inner) {
  if (!isTunnelToNode(message)) return false;
  address = message[6];
  inner.assign(message.begin() + kTunnelInner, message.end());
  return true;
}

uint32_t GatewayDevice::uptimeMs() const {
  // The cast wraps to zero after 2^32 ms, about 49.7 days.
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - started_)
                                   .count());
}

Message GatewayDevice::stampedFromNode(uint8_t address, const Message& inner) const {
  Message m = fromNode(address, inner);
  const uint32_t now = uptimeMs();
  // Bytes 8 to 11 are the time, low byte first, which fromNode leaves at zero.
  for (int i = 0; i < 4; ++i) m[8 + i] = static_cast<uint8_t>(now >> (8 * i));
  return m;
}

Message GatewayDevice::fromNode(uint8_t address, const Message& inner) {
  Message m{0x93,
            0,
            7,
            0x00,
            0xEF,
            0x01,
            0xFE,
            address,
            0,
            0,
            0,
            0,
            static_cast<uint8_t>(inner.size() + 2),
            0x11,
            0x99};
  m.insert(m.end(), inner.begin(), inner.end());
  // Both length fields are one byte, and this one counts all but the first two bytes. An inner
  // message of 14 bytes gives 27 here and 16 at byte 12; up to 242 inner bytes fit.
  m[1] = static_cast<uint8_t>(m.size() - 2);
  return m;
}

bool GatewayDevice::sendAddressClaims() {
  std::vector<SimulatedNode> nodes;
  {
    std::lock_guard lock(stateMutex_);
    nodes = nodes_;
  }
  std::vector<N2kFrame> claims;
  for (const SimulatedNode& node : nodes) {
    std::vector<uint8_t> name;
    // The NAME goes out as eight bytes, lowest first, to the global address 255.
    for (int i = 0; i < 8; ++i) name.push_back(static_cast<uint8_t>(node.name >> (8 * i)));
    claims.push_back({6, kAddressClaimPgn, 255, node.address, 0, name});
  }
  return sendN2k(claims);
}

void GatewayDevice::setSentenceMode(bool on) {
  std::lock_guard lock(stateMutex_);
  sentenceMode_ = on;
}

bool GatewayDevice::sendSentence(const std::string& text) { return send(sentenceLine(text)); }

std::string GatewayDevice::tunnelSentence(const Message& message) {
  std::vector<uint8_t> payload = message;
  uint8_t sum = 0;
  for (uint8_t b : message) sum = static_cast<uint8_t>(sum + b);
  // Makes all payload bytes add up to 0 modulo 256: for A0 05 the sum is A5 and the added byte 5B.
  // The sentence's own XOR checksum comes on top of it.
  payload.push_back(static_cast<uint8_t>(-sum));
  return sentenceLine("!PZVRB,1,1," + armour(payload));
}

bool GatewayDevice::emit(const std::vector<Message>& messages) {
  bool sentences;
  {
    std::lock_guard lock(stateMutex_);
    sentences = sentenceMode_;
  }
  if (!sentences) return sendMessages(messages);
  std::string lines;
  for (const Message& m : messages) lines += tunnelSentence(m);
  // All lines leave in a single send, in message order.
  return send(lines);
}

}  // namespace Pelorvane::Simulator
