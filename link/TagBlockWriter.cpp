/*
 * Builds a fresh block on each call, with source, time and line count in that order. The results
 * of addField() are not tested, because a failure marks the block invalid and format() then
 * returns an empty string.
 */
#include "link/TagBlockWriter.h"

#include <memory>
#include <utility>

#include "link/TagBlock.h"

namespace Pelorvane {

TagBlockWriter::TagBlockWriter(TagBlockWriterSettings settings, Clock clock,
                               ITagBlockErrorObserver* observer)
    : settings_(std::move(settings)), clock_(std::move(clock)), observer_(observer) {}

std::string TagBlockWriter::nextBlock() {
  std::unique_ptr<TagBlock> block;
  if (settings_.kind == 1) {
    block = std::make_unique<Iec61162TagBlock>(observer_);
  } else {
    block = std::make_unique<Nmea0183TagBlock>(observer_);
  }
  // Both kinds demand a source here, so an empty one yields no block.
  if (!settings_.source.empty()) block->addField('s', settings_.source);
  const std::optional<uint64_t> now = clock_ ? clock_() : std::nullopt;
  if (settings_.writeTime && now) {
    const uint64_t value = block->usesMilliseconds() ? *now : *now / 1000;
    block->addField('c', std::to_string(value));
  }
  if (settings_.writeLineCount) block->addField('n', std::to_string(lineCounter_));
  std::string text = block->format();
  // A failed block uses up no number.
  if (!text.empty() && settings_.writeLineCount)
    lineCounter_ = lineCounter_ >= 999 ? 1 : lineCounter_ + 1;
  return text;
}

}  // namespace Pelorvane
