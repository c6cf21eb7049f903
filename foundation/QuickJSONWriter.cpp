/*
 * Creates the shared text first, then the writer that appends to it.
 */
#include "foundation/QuickJSONWriter.h"

namespace Pelorvane {

QuickJSONWriter::QuickJSONWriter(size_t reserve)
    : text_(std::make_shared<std::string>()), writer_(std::make_shared<JSONWriter>(text_)) {
  text_->reserve(reserve);
}

}  // namespace Pelorvane
