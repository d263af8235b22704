// How the front ends show what a file holds: string names safely, counts
// in words, and JSON for scripts and the page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_sink.h"

namespace tessivar {

// A name as text that is safe on any terminal: printable ASCII as it is,
// every other byte, and the backslash, as \xNN.
std::string escapedName(std::string_view bytes);

// A count with its noun: "1 string", "3 strings".
std::string counted(int64_t count, const std::string& noun);

// The bytes as lower-case hex digits, two a byte.
std::string hexOf(std::string_view bytes);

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
  // A name both ways: "name" as escaped text, "name_hex" as its bytes.
  JsonWriter& name(std::string_view bytes);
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
