// JSON for scripts and the page, written as it goes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_sink.h"

namespace tessivar {

// Text as a JSON string, quotes included. Bytes that are not UTF-8 cannot
// stand in JSON; each becomes U+FFFD, so that the document always parses.
// (Callers give names and paths in escaped forms that never need it.)
std::string jsonQuoted(std::string_view text);

// Writes one JSON document as it goes, so that a long listing never has to
// be held in memory. Keys and strings are UTF-8 text.
class JsonWriter {
 public:
  explicit JsonWriter(TextSink& sink) : sink_(sink) {}

  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();
  JsonWriter& key(std::string_view name);
  JsonWriter& value(std::string_view text);
  JsonWriter& value(const char* text) { return value(std::string_view(text)); }
  JsonWriter& value(int64_t number);
  JsonWriter& value(int32_t number) { return value(static_cast<int64_t>(number)); }
  JsonWriter& value(bool flag);
  JsonWriter& null();
  // Ends the document with a line feed.
  void finish() { sink_.write("\n", TextKind::kText); }

 private:
  void separate();
  void put(std::string_view text) { sink_.write(text, TextKind::kText); }

  TextSink& sink_;
  std::vector<bool> first_;  // per open object or array: nothing in it yet
  bool afterKey_ = false;
};

}  // namespace tessivar
