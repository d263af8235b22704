#include "core/escaped_text.h"

#include <cstring>
#include <map>
#include <vector>

#include "core/coding.h"
#include "core/utf8.h"

namespace tessivar {

namespace {

const char kHex[] = "0123456789abcdef";

void appendEscape(std::string& out, unsigned char byte) {
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

void appendPoint(std::string& out, uint32_t point) {
  if (point == '\\')
    out += "\\\\";
  else
    appendUtf8(out, point);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Without an encoding: ASCII as itself, every other byte escaped. Runs of
// bytes that stand for themselves go out whole.
std::string asciiText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t run = i + plainRunLength(bytes, i, 0, 0x80, '\\', '\\');
    out.append(bytes.substr(i, run - i));
    if (run == bytes.size()) break;
    const auto byte = static_cast<unsigned char>(bytes[run]);
    if (byte < 0x80)
      appendPoint(out, byte);
    else
      appendEscape(out, byte);
    i = run + 1;
  }
  return out;
}

bool allAscii(std::string_view bytes) {
  uint64_t any = 0;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, bytes.data() + i, 8);
    any |= w;
  }
  for (; i < bytes.size(); ++i) any |= static_cast<unsigned char>(bytes[i]);
  return (any & 0x8080808080808080ull) == 0;
}

// Whether the encoding reads and writes every ASCII byte as itself, as
// most code pages do (Shift_JIS, read by some systems with a yen for the
// backslash, may not): asked once for each.
bool asciiAsItself(const NameDecoder& decoder) {
  static std::map<const NameDecoder*, bool> known;
  const auto [it, added] = known.try_emplace(&decoder, false);
  if (added) {
    std::string ascii;
    for (int c = 0; c < 0x80; ++c) ascii += static_cast<char>(c);
    const std::vector<uint32_t> points = decoder.decode(ascii);
    bool same = points.size() == ascii.size() && decoder.encode(ascii) == std::optional<std::string>(ascii);
    for (std::size_t c = 0; same && c < points.size(); ++c) same = points[c] == c;
    it->second = same;
  }
  return it->second;
}

// One character at a time, for bytes whose whole decoding does not encode
// back to them: each character stands only where its own bytes come back.
std::string carefulText(std::string_view bytes, const NameDecoder& decoder) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t taken = 0;
    for (std::size_t k = 1; k <= 4 && i + k <= bytes.size() && taken == 0; ++k) {
      const std::string_view piece = bytes.substr(i, k);
      const std::vector<uint32_t> points = decoder.decode(piece);
      if (points.size() != 1 || points[0] >= NameDecoder::kUndecoded || points[0] > 0x10FFFF ||
          isSurrogate(points[0]))
        continue;
      std::string text;
      appendUtf8(text, points[0]);
      if (decoder.encode(text) == std::optional<std::string>(std::string(piece))) {
        appendPoint(out, points[0]);
        taken = k;
      }
    }
    if (taken == 0) {
      appendEscape(out, static_cast<unsigned char>(bytes[i]));
      taken = 1;
    }
    i += taken;
  }
  return out;
}

}  // namespace

std::optional<std::vector<uint8_t>> bytesOfHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hexValue(text[i]), low = hexValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return out;
}

std::string bytesAsText(std::string_view bytes, const NameDecoder* decoder) {
  if (decoder == nullptr || (allAscii(bytes) && asciiAsItself(*decoder))) return asciiText(bytes);
  std::string out;
  bool whole = true;  // every point is a character or a byte
  for (uint32_t point : decoder->decode(bytes)) {
    if (point >= NameDecoder::kUndecoded) {
      appendEscape(out, static_cast<unsigned char>(point - NameDecoder::kUndecoded));
    } else if (point > 0x10FFFF || isSurrogate(point)) {
      whole = false;
    } else {
      appendPoint(out, point);
    }
  }
  // The text must give back these very bytes: some encodings read two
  // byte sequences as one character, and write it back as only one of them.
  std::string error;
  if (whole && textAsBytes(out, decoder, error) != std::optional<std::string>(std::string(bytes))) whole = false;
  if (!whole) return carefulText(bytes, *decoder);
  return out;
}

std::optional<std::string> textAsBytes(std::string_view text, const NameDecoder* decoder, std::string& error) {
  std::string out, run;  // run: text between escapes, not yet encoded
  auto flush = [&]() {
    if (run.empty()) return true;
    if (decoder == nullptr) {
      for (char c : run)
        if (static_cast<unsigned char>(c) >= 0x80) {
          error = "'" + run + "' is not ASCII; without an encoding, write other bytes as \\xHH";
          return false;
        }
      out += run;
    } else {
      std::optional<std::string> bytes = decoder->encode(run);
      if (!bytes) {
        error = "'" + run + "' has characters the encoding cannot write; write their bytes as \\xHH";
        return false;
      }
      out += *bytes;
    }
    run.clear();
    return true;
  };
  // ASCII in an encoding that writes it as itself needs no encoding.
  const bool plain = decoder == nullptr || (allAscii(text) && asciiAsItself(*decoder));
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      std::size_t end = i;
      while (end < text.size() && text[end] != '\\') ++end;
      (plain && decoder != nullptr ? out : run).append(text.substr(i, end - i));
      i = end - 1;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      (plain && decoder != nullptr ? out : run) += '\\';
      ++i;
      continue;
    }
    const int high = i + 3 < text.size() && text[i + 1] == 'x' ? hexValue(text[i + 2]) : -1;
    const int low = high >= 0 ? hexValue(text[i + 3]) : -1;
    if (low < 0) {
      error = "a backslash starts \\xHH (a byte in hex) or \\\\ (a backslash), not '" +
              std::string(text.substr(i, 4)) + "'";
      return std::nullopt;
    }
    if (!flush()) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 3;
  }
  if (!flush()) return std::nullopt;
  return out;
}

}  // namespace tessivar
