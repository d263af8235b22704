#include "testing/database_builder.h"

#include <algorithm>

#include "core/name_hash.h"

namespace tessivar::testing {

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

const std::string& endInformation() {
  // Built on first use: databases are also encoded during static initialisation.
  static const std::string end = bytes({0x00, 0x00, 0x02, 0x0C, 0x02, 0x08, 0x01, 0x00, 0x00, 0x00});
  return end;
}

std::vector<std::string> collidingNames(uint64_t seed, int count, std::size_t length) {
  // The hash sums a product per eight bytes: (m0 + k0) * (m1 + k1). With
  // m1 = -k1 the product is 0 whatever m0 is, so names that differ only in
  // that m0 all hash alike. The pair is the first whose m1 has no 0x00,
  // which would end the name.
  const NameHasher hasher(seed);
  std::size_t pair = 0;
  uint32_t m1 = 0;
  for (;; ++pair) {
    m1 = 0u - hasher.keyWord(2 * pair + 1);
    if ((m1 & 0xFF) && (m1 & 0xFF00) && (m1 & 0xFF0000) && (m1 & 0xFF000000)) break;
  }
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    std::string name(std::max(length, 8 * pair + 8), 'n');
    for (int d = 0, n = i; d < 4; ++d, n /= 26) name[8 * pair + d] = static_cast<char>('a' + n % 26);
    for (int b = 0; b < 4; ++b) name[8 * pair + 4 + b] = static_cast<char>(m1 >> (8 * b));
    names.push_back(name);
  }
  return names;
}

std::string numbered(std::string prefix, int number) { return prefix.append(std::to_string(number)); }

std::string longField(uint32_t value) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
  return out;
}

std::string Str::payload() const {
  std::string p = lead_ + name_;
  if (terminated_) p.push_back('\0');
  return p + tail_;
}

std::string Str::encode() const {
  const std::string p = payload();
  const uint32_t n = static_cast<uint32_t>(p.size());
  std::string out(1, static_cast<char>(id_));
  if (sizeField_)
    out += *sizeField_;
  else if (longForm_ || n > 127)
    out += longField(2 * n + 1);
  else
    out.push_back(static_cast<char>(2 * n));
  return out + p;
}

std::string Block::encode() const {
  std::string strings;
  for (const Str& s : strings_) strings += s.encode();
  uint32_t size = size_ ? static_cast<uint32_t>(*size_) : static_cast<uint32_t>(strings.size());
  std::string out(1, static_cast<char>(id_));
  out.append(longField(2 * size + 1));
  out.append(strings);
  return out;
}

std::string Database::encode() const {
  std::string body;
  for (const Block& b : blocks_) body += b.encode();
  uint32_t size = size_ ? static_cast<uint32_t>(*size_) : static_cast<uint32_t>(body.size());
  const std::string& end = end_ ? *end_ : endInformation();
  std::string out("\x01");
  out.append(longField(2 * size + 1));
  out.append(body);
  out.append(end);
  return out;
}

}  // namespace tessivar::testing
