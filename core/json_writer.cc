/*
 * Writes JSON text straight to a sink as calls arrive. jsonQuoted escapes strings and copies plain
 * ASCII runs whole. The writer keeps a stack of nothing-yet flags, one per open object or array,
 * so separate() puts a comma before every element but the first. A flag set by key() stops the
 * comma before the value that follows it.
 */
#include "core/json_writer.h"

#include "core/coding.h"
#include "core/utf8.h"

namespace tessivar {

namespace {

const char kHex[] = "0123456789abcdef";

}  // namespace

std::string jsonQuoted(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (std::size_t i = 0; i < text.size();) {
    // A run of ASCII that needs no escape goes out whole.
    const std::size_t run = i + plainRunLength(text, i, 0x20, 0x80, '"', '\\');
    if (run > i) {
      out.append(text.substr(i, run - i));
      i = run;
      continue;
    }
    const auto [point, length] = decodeUtf8(text, i);
    // A zero length means the byte at i starts no valid UTF-8 sequence, so that one byte becomes
    // U+FFFD and is skipped.
    if (length == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    const char c = text[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (point < 0x20) {
      out += "\\u00";
      out += kHex[point >> 4];
      out += kHex[point & 15];
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out + "\"";
}


void JsonWriter::separate() {
  // A value right after its key takes no comma, since key() already separated the pair.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) put(",");
    first_.back() = false;
  }
}

JsonWriter& JsonWriter::beginObject() {
  separate();
  put("{");
  // Each begin pushes a flag that its matching end pops, so commas are tracked per nesting level.
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::endObject() {
  first_.pop_back();
  put("}");
  return *this;
}

JsonWriter& JsonWriter::beginArray() {
  separate();
  put("[");
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::endArray() {
  first_.pop_back();
  put("]");
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  separate();
  put(jsonQuoted(name));
  put(":");
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
  separate();
  put(jsonQuoted(text));
  return *this;
}

JsonWriter& JsonWriter::value(int64_t number) {
  separate();
  put(std::to_string(number));
  return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
  separate();
  put(flag ? "true" : "false");
  return *this;
}

JsonWriter& JsonWriter::null() {
  separate();
  put("null");
  return *this;
}

}  // namespace tessivar
