/*
 * Turns chunks of a stuffed byte stream into checked messages, keeping all parse state in members
 * so that a frame may be cut anywhere between calls. deserialise() skips noise and copies plain
 * body runs in bulk, and gives the remaining bytes to step(), which resolves DLE pairs and passes
 * data bytes to plainByte(). The length field opens the body through beginBody(), and DLE ETX ends
 * it in endFrame(), which checks and delivers. Both paths must update checksum, raw count and body
 * length alike. Every way out of a frame passes through abortFrame().
 */
#include "link/StreamDeserialiser_BDTP.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/Tick.h"
#include "link/StreamSerialiser_BDTP.h"

namespace Pelorvane {

namespace {

// Publishes the counters however deserialise() ends, also when a callback throws.
class PublishOnExit {
 public:
  explicit PublishOnExit(std::atomic<uint32_t>& delivered, const uint32_t& deliveredTotal,
                         std::atomic<uint32_t>& pending, const uint32_t& rawCount)
      : delivered_(delivered),
        deliveredTotal_(deliveredTotal),
        pending_(pending),
        rawCount_(rawCount) {}
  // The references are read here, at scope exit, so the values stored are those the call ended
  // with and not those it began with.
  ~PublishOnExit() {
    pending_.store(rawCount_, std::memory_order_release);
    delivered_.store(deliveredTotal_, std::memory_order_release);
  }

 private:
  std::atomic<uint32_t>& delivered_;
  const uint32_t& deliveredTotal_;
  std::atomic<uint32_t>& pending_;
  const uint32_t& rawCount_;
};

}  // namespace

[[gnu::hot]] void StreamDeserialiser_BDTP::deserialise(const uint8_t* bytes, size_t count,
                                                       IEndpoint* context,
                                                       IStreamDeserialiserCallback* callback) {
  // Declared ahead of the early return, so a null or empty call publishes the counters too.
  PublishOnExit publish(publishedDelivered_, deliveredTotal_, publishedPending_, rawCount_);
  if (bytes == nullptr || count == 0) return;
  const uint8_t* p = bytes;
  const uint8_t* const end = bytes + count;
  while (p < end) {
    if (!dlePending_ && state_ == kIdle) {
      // Hunting: only a DLE can matter.
      const void* dle = std::memchr(p, kDle, static_cast<size_t>(end - p));
      if (dle == nullptr) return;
      p = static_cast<const uint8_t*>(dle);
    } else if (!dlePending_ && state_ == kBody) {
      // Take the run up to the next DLE in one step, as far as the declared length reaches.
      const size_t room = expected_ - message_->buffer().body().length;
      const size_t limit = std::min(room, static_cast<size_t>(end - p));
      const void* dle = std::memchr(p, kDle, limit);
      const size_t run = dle ? static_cast<size_t>(static_cast<const uint8_t*>(dle) - p) : limit;
      // A run of 0 means a DLE or a full body, which only step() can get past; a single byte is
      // left to it as well.
      if (run >= 2) {
        appendRun(p, run);
        p += run;
        continue;
      }
    }
    step(*p++, context, callback);
  }
}

void StreamDeserialiser_BDTP::step(uint8_t b, IEndpoint* context,
                                   IStreamDeserialiserCallback* callback) {
  // Counts stuffing and envelope bytes too. The opening DLE STX passes while idle and is covered
  // by the 2 that startFrame() sets.
  if (state_ != kIdle) ++rawCount_;
  if (!dlePending_ && b == kDle) {
    dlePending_ = true;
    return;
  }
  if (state_ == kIdle) {
    if (dlePending_) {
      // A DLE pair is used up as a pair even while hunting, so the STX in DLE DLE STX does not
      // open a frame.
      dlePending_ = false;
      if (b == kStx) startFrame();
    }
    return;
  }
  if (dlePending_) {
    dlePending_ = false;
    if (b == kStx) {
      startFrame();
      return;
    }
    // Outside kBody there may be no message to finish, so an early ETX falls through to the abort
    // below.
    if (b == kEtx && state_ == kBody) {
      endFrame(context, callback);
      return;
    }
    if (b != kDle) {
      abortFrame();
      return;
    }
  }
  plainByte(b);
}

void StreamDeserialiser_BDTP::plainByte(uint8_t b) {
  // The sender picks the checksum so that everything adds up to 0 modulo 256: A1 + 01 + 4E = F0,
  // and the checksum 10 brings it to 100, which is 0 in a byte.
  checksum_ = static_cast<uint8_t>(checksum_ + b);
  switch (state_) {
    case kIdentifier:
      identifier_ = b;
      state_ = kLength;
      break;
    case kLength:
      takeLengthByte(b);
      break;
    case kBody: {
      PeloBuf_s& body = message_->buffer().body();
      if (body.length < expected_) {
        body.data[body.length++] = b;
      } else if (++overflowCount_ > 1) {
        abortFrame();
      }
      break;
    }
    default:
      break;
  }
}

[[gnu::hot]] void StreamDeserialiser_BDTP::takeLengthByte(uint8_t b) {
  const uint8_t seen = lengthBytesSeen_++;
  if (identifier_ < kFirstLongIdentifier) {
    // A short length counts the payload alone, so identifier and length byte are added: 5 gives a
    // message of 7 bytes.
    if (!beginBody(b + 2u)) return;
    PeloBuf_s& body = message_->buffer().body();
    body.data[body.length++] = identifier_;
    body.data[body.length++] = b;
    return;
  }
  if (seen == 0) {
    lengthLow_ = b;
    return;
  }
  // The low byte comes first: F8 06 is 6 * 256 + 248 = 1784, the largest length accepted.
  const uint32_t length = b * 256u + lengthLow_;
  if (length > kMaxLongLength) {
    abortFrame();
    return;
  }
  if (length < 3) {  // cannot even hold its own identifier and length
    if (identifier_ == kFirstLongIdentifier) lengthErrors_.fetch_add(1, std::memory_order_relaxed);
    abortFrame();
    return;
  }
  if (!beginBody(length)) return;
  PeloBuf_s& body = message_->buffer().body();
  body.data[body.length++] = identifier_;
  body.data[body.length++] = lengthLow_;
  body.data[body.length++] = b;
}

[[gnu::hot]] bool StreamDeserialiser_BDTP::beginBody(uint32_t expected) {
  if (message_ == nullptr) {
    message_ = std::make_shared<Ruv::RuvMessage>(expected);
  }
  if (!message_->prepare(expected, frameStartTick_)) {
    // Discards the object that could not be prepared, so the next frame begins with a new one.
    message_.reset();
    abortFrame();
    return false;
  }
  expected_ = expected;
  state_ = kBody;
  return true;
}

void StreamDeserialiser_BDTP::appendRun(const uint8_t* run, size_t n) {
  if (n == 0) return;
  uint8_t sum = checksum_;
  for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + run[i]);
  checksum_ = sum;
  rawCount_ += static_cast<uint32_t>(n);
  PeloBuf_s& body = message_->buffer().body();
  // The caller has limited n to what the declared length still allows; nothing is checked here.
  std::memcpy(body.data + body.length, run, n);
  body.length += n;
}

void StreamDeserialiser_BDTP::startFrame() {
  abortFrame();
  frameStartTick_ = getTickMs();
  state_ = kIdentifier;
  rawCount_ = 2;
}

void StreamDeserialiser_BDTP::abortFrame() {
  // message_ is left alone, so its buffer serves the next frame, and deliveredTotal_ keeps
  // running.
  state_ = kIdle;
  lengthBytesSeen_ = 0;
  checksum_ = 0;
  overflowCount_ = 0;
  rawCount_ = 0;
  expected_ = 0;
  dlePending_ = false;
}

[[gnu::hot]] void StreamDeserialiser_BDTP::endFrame(IEndpoint* context,
                                                    IStreamDeserialiserCallback* callback) {
  if (checksum_ != 0) {
    abortFrame();
    return;
  }
  PeloBuf_s& body = message_->buffer().body();
  if (identifier_ == kFirstLongIdentifier) {
    // A CAN frame must fill its declared length exactly, and only the checksum lies beyond it.
    if (body.length != expected_ || overflowCount_ != 1) {
      lengthErrors_.fetch_add(1, std::memory_order_relaxed);
      abortFrame();
      return;
    }
  } else if (overflowCount_ == 0) {
    // Shorter than declared: delivered with what arrived, which the decoders refuse by size.
    // The checksum went into the buffer; it is no message byte, and kept it would make a frame
    // one byte short look whole. A frame that ends right after its length has no checksum.
    const uint32_t header = identifier_ < kFirstLongIdentifier ? 2 : 3;
    // The bytes 93 6D add up to 0 on their own and would pass the checksum test, yet they hold
    // only a header.
    if (body.length <= header) {
      abortFrame();
      return;
    }
    --body.length;
  }
  const uint32_t raw = rawCount_;
  deliveredTotal_ += raw;
  // The state is reset before the callback, so a callback that throws leaves the reader hunting.
  // The raw count was copied first because this clears it.
  abortFrame();
  std::shared_ptr<Ruv::RuvMessage> message = std::move(message_);
  message->setContext(context);
  if (callback != nullptr) callback->onMessage(message, raw);
  if (message.use_count() == 1) message_ = std::move(message);  // nobody kept it: reuse
}

std::unique_ptr<IStreamDeserialiser> makeBdtpDeserialiser() {
  return std::unique_ptr<IStreamDeserialiser>(new (std::nothrow) StreamDeserialiser_BDTP());
}

}  // namespace Pelorvane
