/*
 * Turns a caption and a description into a small JSON object and back, with one set of keys for
 * errors and another for successes. The four public functions only choose the keys; the two
 * helpers do the work, so a record read with the other kind's function throws for the missing key.
 */
#include "controllers/SignalRecords.h"

#include <nlohmann/json.hpp>

namespace Pelorvane::Quayset {
namespace {

std::string writePair(const char* captionKey, const char* descriptionKey,
                      const std::string& caption, const std::string& description) {
  nlohmann::json j = nlohmann::json::object();
  j[captionKey] = caption;
  j[descriptionKey] = description;
  // Texts that are not valid UTF-8 are written with replacement characters, never thrown.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Malformed JSON throws before the outputs are touched. After that both are cleared, so a missing
// or non-string caption leaves both empty, while a bad description leaves the caption already
// filled.
void parsePair(const char* captionKey, const char* descriptionKey, const std::string& json,
               std::string& caption, std::string& description) {
  const nlohmann::json j = nlohmann::json::parse(json, nullptr, true, false);
  caption.clear();
  description.clear();
  caption = j.at(captionKey).get<std::string>();
  description = j.at(descriptionKey).get<std::string>();
}

}  // namespace

std::string writeErrorJson(const std::string& caption, const std::string& description) {
  return writePair("error_caption", "error_description", caption, description);
}

std::string writeSuccessJson(const std::string& caption, const std::string& description) {
  return writePair("success_caption", "success_description", caption, description);
}

void parseErrorJson(const std::string& json, std::string& caption, std::string& description) {
  parsePair("error_caption", "error_description", json, caption, description);
}

void parseSuccessJson(const std::string& json, std::string& caption, std::string& description) {
  parsePair("success_caption", "success_description", json, caption, description);
}

}  // namespace Pelorvane::Quayset
