// One NMEA 2000 message: the plain record N2KMsg_s that the device library, the logs and the
// translation produce, and N2KMsg, which adds the lazily decoded field list, the row key, the
// RUV form and the texts of its title and field tables. N2KMsg has no lock: the first decoding
// call (getKey, getFieldCount, getPgnRef, getPgnName) changes it, so decode before sharing it or
// use it from one thread at a time. Bad contents never throw; they give texts and empty results.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/PeloBuf.h"
#include "nmea/nmea2000/N2KFieldInfo.h"
#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane {

inline constexpr uint32_t kN2kMaxData = 224;

struct N2KMsg_s {
  uint32_t timestamp;  // getTickMs at reception
  uint32_t pgn;        // 18 bits used
  uint8_t priority;
  uint8_t source;
  uint8_t destination;  // 255 global
  uint32_t length;
  uint8_t data[kN2kMaxData];
};

// The same message with its data elsewhere.
struct N2kMessageView {
  uint32_t timestamp;
  uint32_t pgn;
  uint8_t priority;
  uint8_t source;
  uint8_t destination;
  uint32_t length;
  uint32_t capacity;
  const uint8_t* data;
};

// Where a received message came from; the libraries only store and hand it back.
class IEndpoint {
 public:
  virtual ~IEndpoint() = default;
  virtual uint8_t channel() const = 0;
  virtual const char* name() const = 0;
};

class NullEndpoint : public IEndpoint {
 public:
  uint8_t channel() const override { return 0; }
  const char* name() const override { return "Null"; }
  // The one process-wide instance, the origin of messages that were given none.
  static NullEndpoint& instance();
};

class IMessage {
 public:
  virtual ~IMessage() = default;
  // Stable row key of the received-message list.
  virtual std::string getKey() const = 0;
  // The message as a RUV message, without the serial envelope.
  virtual std::shared_ptr<PeloBuf> toRuvBuffer() const = 0;
};

class IMessageObject : public IMessage {};

class N2KMsg : public N2KMsg_s, public IMessageObject {
 public:
  // Empty message: all header fields 0, no data.
  N2KMsg();
  // A copy of the record when its length is at most 224 (what the record holds), else an empty
  // message.
  explicit N2KMsg(const N2KMsg_s& msg);
  // A copy when the length is 1 to 224 and there is data, else an empty message.
  explicit N2KMsg(const N2kMessageView& view);
  // Copies the record only; the copy decodes again on first use.
  N2KMsg(const N2KMsg& other);
  N2KMsg& operator=(const N2KMsg&) = delete;
  ~N2KMsg() override;

  // "p{pgn:06}_i{instance:03}_s{source:02X}_d{destination:02X}"; instance 0 when the PGN has
  // none or it lies beyond the data.
  std::string getKey() const override;
  // RUV 0x94: id, length + 7, priority, PGN (3 bytes), destination, source, length, data.
  // An empty buffer for a message longer than 224 bytes.
  std::shared_ptr<PeloBuf> toRuvBuffer() const override;

  virtual uint32_t getDescriptionRowCount() const { return 4; }
  virtual std::string getDescription(uint32_t row) const;
  virtual uint32_t getFieldCount() const;
  virtual uint32_t getColumnCount() const { return 4; }
  virtual std::string getFieldText(uint32_t index) const;
  virtual std::string getColumnName(uint32_t column) const;
  virtual std::string getCell(uint32_t row, const std::string& columnName) const;

  uint32_t getLength() const { return length; }
  uint32_t getPgn() const { return pgn; }
  const uint8_t* getData() const { return data; }
  const PgnRef& getPgnRef() const;
  // Decoded field n, or null (does not decode).
  const N2KFieldInfo* getField(uint32_t n) const;
  std::string getPgnName() const;
  // Same PGN and data, allowing for a changed SID or reserved bits and a trailing SID.
  bool isSameContent(const N2KMsg& other) const;
  uint32_t getRequestedPgn() const;
  uint32_t getNakPgn() const;
  void stampNow();
  N2kMessageView toView() const;

  std::string getLineText(bool hex) const;
  std::string getDataText(bool hex, bool comma = true) const;
  std::string getDestinationText(bool hex) const;
  std::string getPgnText(bool hex) const;
  std::string getPriorityText(bool hex) const;
  std::string getSizeText(bool hex) const;
  std::string getSourceText(bool hex) const;

 private:
  void decodeFields() const;
  void ensureDecoded() const {
    if (!decoded_) decodeFields();
  }
  uint32_t advance(const PgnFieldRef& ref, uint32_t position) const;
  // Repeats of the group starting at `start`, from its count field; 255 when it cannot be read.
  uint32_t countOfGroup(const PgnFieldEntry* start) const;
  bool hasGroupAfter(uint32_t index, uint32_t count) const;

  mutable PgnRef pgnRef_;
  mutable std::vector<N2KFieldInfo> fields_;
  mutable bool decoded_ = false;
};

}  // namespace Pelorvane
