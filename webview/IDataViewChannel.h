// The only path from the data view to browsers: queue text frames for every browser or one, take
// what browsers sent, and ask who is connected. Every operation may be called from any thread and
// returns without waiting for the network.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Pelorvane {

struct InboundMessage {
  uint64_t clientId = 0;
  std::string text;
};

class IDataViewChannel {
 public:
  virtual ~IDataViewChannel() = default;
  // To every browser; with retain the text is also what each browser that connects later gets
  // first. The text is taken over, so a producer that moves it in copies nothing.
  virtual void post(std::string text, bool retain) = 0;
  // To every browser, as post; a browser that connects later gets `retained` first instead: for a
  // stream of changes, the whole state they have led to. A frame posted this way or with retain
  // that is still queued when a browser connects does not reach it (its retained text holds it).
  virtual void postRetaining(std::string text, std::string retained) = 0;
  // To one browser; id 0 is ignored, an id that has gone finds no connection.
  virtual void sendTo(uint64_t clientId, std::string text) = 0;
  // What browsers sent since the last call, oldest first.
  virtual std::vector<InboundMessage> takeInbound() = 0;
  // Ids of the open WebSocket connections, oldest first; never 0.
  virtual std::vector<uint64_t> clients() = 0;
  virtual uint64_t clientCount() = 0;
  // The browser runs on this computer (its peer is a loopback address); false for unknown ids.
  virtual bool isLocalClient(uint64_t clientId) = 0;
};

}  // namespace Pelorvane
