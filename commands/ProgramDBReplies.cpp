/*
 * Unpacks ProgramDB replies into records the caller owns. Each decoder checks the frame, which
 * also fills the record's ack, then reads the content in wire order, and finish() gives the
 * verdict on the layout. Fields are stored before that verdict, so rely on them only when the
 * result is 0.
 */
#include "commands/ProgramDBReplies.h"

namespace Pelorvane {

int32_t decodeProgramDBSetSector(const PeloBuf_s* frame, DecodeProgramDBSector_s* record) {
  if (record == nullptr) return ZVR_MISSING_OBJECT;
  // Set before the frame is checked, so a reused record cannot show the sector of an earlier reply
  // after a bad frame.
  record->sectorId = kProgramDBNoSector;
  if (frame == nullptr) return ZVR_MISSING_OBJECT;
  if (int32_t rc = checkReplyFrame(*frame, record->ack); rc != ZVR_OK) return rc;
  ReplyReader reader(*frame);
  record->sectorId = reader.u32();
  record->sectorSize = reader.u32();
  record->blockCapacity = reader.u8();
  return reader.finish();
}

int32_t decodeProgramDBFinalise(const PeloBuf_s* frame, DecodeProgramDBFinalise_s* record) {
  if (frame == nullptr || record == nullptr) return ZVR_MISSING_OBJECT;
  if (int32_t rc = checkReplyFrame(*frame, record->ack); rc != ZVR_OK) return rc;
  if (record->ack.header.error != 0) return record->ack.header.error;
  ReplyReader reader(*frame);
  record->sectorId = reader.u32();
  record->sectorCrc = reader.u32();
  // A short reply must not pass as a CRC of 0.
  return reader.finish();
}

int32_t decodeProgramDBRead(const PeloBuf_s* frame, DecodeProgramDBRead_s* record) {
  if (frame == nullptr || record == nullptr) return ZVR_MISSING_OBJECT;
  if (int32_t rc = checkReplyFrame(*frame, record->ack); rc != ZVR_OK) return rc;
  if (record->ack.header.error != 0) return record->ack.header.error;
  ReplyReader reader(*frame);
  record->sectorId = reader.u32();
  record->addressOffset = reader.u32();
  const uint8_t blockSize = reader.u8();
  // The size byte can say up to 255 but block holds 128, so this must precede the copy.
  if (blockSize > kProgramDBMaxBlock) return ZVR_NOT_BEM_REPLY;
  record->blockSize = blockSize;
  reader.bytes(record->block, blockSize);
  return reader.finish();
}

}  // namespace Pelorvane
