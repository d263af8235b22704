#include "core/version_diff.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "core/coding.h"
#include "core/format.h"

namespace tessivar {
namespace {

// How many token comparisons one part may cost before it is marked whole:
// two unrelated 2,000-byte parts stop at a few milliseconds.
constexpr int64_t kWorkBound = 1'500'000;
// The fewest differences tried, however long the parts.
constexpr int32_t kLeastBound = 16;

// A unit of alignment: a byte, a character or a word, by its place.
struct Token {
  int32_t at, length;
  uint64_t hash;
};

uint64_t hashOf(std::string_view bytes) {
  uint64_t h = 14695981039346656037ull;
  for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

// A string's parts, aligned each on its own: its head (the ID and the size
// field), its lead bytes, its name, the name's 0x00 and the rest.
std::array<std::pair<int32_t, int32_t>, 5> partsOf(std::string_view s) {
  const int32_t size = static_cast<int32_t>(s.size());
  if (size < kStringHeadSize) return {{{0, size}, {size, size}, {size, size}, {size, size}, {size, size}}};
  const StringLayout layout = layoutOf(reinterpret_cast<const uint8_t*>(s.data()));
  const int32_t namePos = std::min(layout.namePos, size);
  const int32_t leadPos = namePos - 2;
  const void* end = memchr(s.data() + namePos, 0, static_cast<std::size_t>(size - namePos));
  const int32_t nameEnd = end == nullptr ? size : static_cast<int32_t>(static_cast<const char*>(end) - s.data());
  const int32_t restPos = std::min(nameEnd + 1, size);
  return {{{0, leadPos}, {leadPos, namePos}, {namePos, nameEnd}, {nameEnd, restPos}, {restPos, size}}};
}

// Whether a character belongs in a word: letters and digits, and any
// character past ASCII but spaces, punctuation and the scripts written
// without spaces, whose characters stand each alone.
bool inWord(uint32_t point) {
  if (point < 0x80) return (point >= '0' && point <= '9') || ((point | 0x20) >= 'a' && (point | 0x20) <= 'z');
  return point != 0xA0 && !(point >= 0x2000 && point < 0x2070) && point < 0x2E80;
}

// The characters of bytes [from, to) as (length, code point), or nothing
// where they do not read as text: printable ASCII always does, anything
// else only whole in the decoder's code page.
bool charactersOf(std::string_view s, int32_t from, int32_t to, const NameDecoder* decoder,
                  std::vector<std::pair<int32_t, uint32_t>>& chars) {
  chars.clear();
  const bool ascii = std::all_of(s.begin() + from, s.begin() + to, [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\n' || b == '\r';
  });
  if (ascii) {
    for (int32_t i = from; i < to; ++i) chars.emplace_back(1, static_cast<unsigned char>(s[static_cast<std::size_t>(i)]));
    return true;
  }
  if (decoder == nullptr) return false;
  for (int32_t i = from; i < to;) {
    int32_t taken = 0;
    for (int32_t length = 1; length <= 4 && i + length <= to && taken == 0; ++length) {
      const std::vector<uint32_t> points = decoder->decode(s.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(length)));
      if (points.size() == 1 && points[0] < NameDecoder::kUndecoded && points[0] >= 0x20 && points[0] != 0x7F) {
        chars.emplace_back(length, points[0]);
        taken = length;
      }
    }
    if (taken == 0) return false;
    i += taken;
  }
  return true;
}

// The tokens of bytes [from, to): words and single characters where they
// read as text (`text` set), else bytes.
std::vector<Token> tokensOf(std::string_view s, int32_t from, int32_t to, const NameDecoder* decoder, bool& text) {
  std::vector<Token> tokens;
  std::vector<std::pair<int32_t, uint32_t>> chars;
  text = charactersOf(s, from, to, decoder, chars);
  if (!text) {
    for (int32_t i = from; i < to; ++i) tokens.push_back(Token{i, 1, static_cast<unsigned char>(s[static_cast<std::size_t>(i)])});
    return tokens;
  }
  auto add = [&](int32_t at, int32_t length) {
    tokens.push_back(Token{at, length, hashOf(s.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(length)))});
  };
  int32_t at = from, wordAt = -1;
  for (const auto& [length, point] : chars) {
    if (inWord(point)) {
      if (wordAt < 0) wordAt = at;
    } else {
      if (wordAt >= 0) add(wordAt, at - wordAt);
      wordAt = -1;
      add(at, length);
    }
    at += length;
  }
  if (wordAt >= 0) add(wordAt, at - wordAt);
  return tokens;
}

// Where a string's payload starts: past its ID and size field.
int32_t payloadAt(std::string_view s) {
  if (s.size() < static_cast<std::size_t>(kStringHeadSize)) return static_cast<int32_t>(s.size());
  const StringLayout layout = layoutOf(reinterpret_cast<const uint8_t*>(s.data()));
  return std::min(layout.namePos - 2, static_cast<int32_t>(s.size()));
}

class Aligner {
 public:
  Aligner(std::string_view loser, std::string_view winner, const std::vector<Token>& a, const std::vector<Token>& b)
      : loser_(loser), winner_(winner), a_(a), b_(b) {}

  // Each token of both, in order, as kept (0), only the loser's (1) or
  // only the winner's (2); false where they differ past the bound.
  bool align(std::vector<uint8_t>& steps) {
    const int32_t n = static_cast<int32_t>(a_.size()), m = static_cast<int32_t>(b_.size());
    int32_t start = 0, endA = n, endB = m;
    while (start < n && start < m && same(start, start)) ++start;
    while (endA > start && endB > start && same(endA - 1, endB - 1)) --endA, --endB;
    steps.assign(static_cast<std::size_t>(start), 0);
    std::vector<uint8_t> middle;
    if (!myers(start, endA, start, endB, middle)) return false;
    steps.insert(steps.end(), middle.begin(), middle.end());
    steps.insert(steps.end(), static_cast<std::size_t>(n - endA), 0);
    return true;
  }

 private:
  bool same(int32_t i, int32_t j) const {
    const Token& x = a_[static_cast<std::size_t>(i)];
    const Token& y = b_[static_cast<std::size_t>(j)];
    return x.hash == y.hash && x.length == y.length &&
           memcmp(loser_.data() + x.at, winner_.data() + y.at, static_cast<std::size_t>(x.length)) == 0;
  }

  // Myers' greedy algorithm on a_[a0, a1) and b_[b0, b1), each way it
  // goes kept for the walk back.
  bool myers(int32_t a0, int32_t a1, int32_t b0, int32_t b1, std::vector<uint8_t>& steps) {
    const int32_t n = a1 - a0, m = b1 - b0;
    if (n == 0 || m == 0) {
      steps.assign(static_cast<std::size_t>(n), 1);
      steps.insert(steps.end(), static_cast<std::size_t>(m), 2);
      return true;
    }
    const int32_t most = static_cast<int32_t>(
        std::min<int64_t>(n + m, std::max<int64_t>(kLeastBound, kWorkBound / (n + m))));
    const int32_t offset = most + 1;
    std::vector<int32_t> v(static_cast<std::size_t>(2 * most + 3), 0);
    std::vector<std::vector<int32_t>> trace;
    for (int32_t d = 0; d <= most; ++d) {
      trace.push_back(v);
      for (int32_t k = -d; k <= d; k += 2) {
        const std::size_t at = static_cast<std::size_t>(k + offset);
        int32_t x = (k == -d || (k != d && v[at - 1] < v[at + 1])) ? v[at + 1] : v[at - 1] + 1;
        int32_t y = x - k;
        while (x < n && y < m && same(a0 + x, b0 + y)) ++x, ++y;
        v[at] = x;
        if (x >= n && y >= m) {
          walkBack(trace, n, m, offset, steps);
          return true;
        }
      }
    }
    return false;
  }

  static void walkBack(const std::vector<std::vector<int32_t>>& trace, int32_t n, int32_t m, int32_t offset,
                       std::vector<uint8_t>& steps) {
    std::vector<uint8_t> backwards;
    int32_t x = n, y = m;
    for (int32_t d = static_cast<int32_t>(trace.size()) - 1; d >= 0; --d) {
      const std::vector<int32_t>& v = trace[static_cast<std::size_t>(d)];
      const int32_t k = x - y;
      const std::size_t at = static_cast<std::size_t>(k + offset);
      const int32_t previousK = (k == -d || (k != d && v[at - 1] < v[at + 1])) ? k + 1 : k - 1;
      const int32_t previousX = v[static_cast<std::size_t>(previousK + offset)];
      const int32_t previousY = previousX - previousK;
      while (x > previousX && y > previousY) {
        backwards.push_back(0);
        --x, --y;
      }
      if (d > 0) backwards.push_back(x == previousX ? 2 : 1);
      x = previousX, y = previousY;
    }
    steps.assign(backwards.rbegin(), backwards.rend());
  }

  std::string_view loser_, winner_;
  const std::vector<Token>& a_;
  const std::vector<Token>& b_;
};

void addRun(std::vector<ChangeRun>& runs, ChangeRun::Kind kind, int32_t loserAt, int32_t loserLength, int32_t winnerAt,
            int32_t winnerLength) {
  if (loserLength == 0 && winnerLength == 0) return;
  if (!runs.empty()) {
    ChangeRun& last = runs.back();
    if (last.kind == kind && kind == ChangeRun::Kind::kEqual) {
      last.loserLength += loserLength;
      last.winnerLength += winnerLength;
      return;
    }
  }
  runs.push_back(ChangeRun{kind, loserAt, loserLength, winnerAt, winnerLength});
}

ChangeRun::Kind changeKind(int32_t loserLength, int32_t winnerLength) {
  if (loserLength == 0) return ChangeRun::Kind::kInserted;
  if (winnerLength == 0) return ChangeRun::Kind::kDeleted;
  return ChangeRun::Kind::kReplaced;
}

// Text reads better in whole phrases: a stretch kept between two changes,
// no longer than either of them (a blank between two words replaced), is
// taken into one change with them, as diff's semantic clean-up does.
void joinChangesAcrossShortKeeps(std::vector<ChangeRun>& runs) {
  auto larger = [](const ChangeRun& r) { return std::max(r.loserLength, r.winnerLength); };
  for (bool joined = true; joined;) {
    joined = false;
    for (std::size_t i = 1; i + 1 < runs.size(); ++i) {
      const ChangeRun &before = runs[i - 1], &kept = runs[i], &after = runs[i + 1];
      if (kept.kind != ChangeRun::Kind::kEqual || before.kind == ChangeRun::Kind::kEqual ||
          after.kind == ChangeRun::Kind::kEqual || kept.loserLength > larger(before) || kept.loserLength > larger(after))
        continue;
      const int32_t loserLength = before.loserLength + kept.loserLength + after.loserLength;
      const int32_t winnerLength = before.winnerLength + kept.winnerLength + after.winnerLength;
      runs[i - 1] = ChangeRun{changeKind(loserLength, winnerLength), before.loserAt, loserLength, before.winnerAt, winnerLength};
      runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(i), runs.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      joined = true;
    }
  }
}

}  // namespace

VersionChanges compareVersions(std::string_view loser, std::string_view winner, const NameDecoder* decoder) {
  VersionChanges changes;
  const auto loserParts = partsOf(loser), winnerParts = partsOf(winner);
  changes.loserPayloadAt = loserParts[0].second;
  changes.winnerPayloadAt = winnerParts[0].second;
  changes.loserRestAt = loserParts[4].first;
  changes.winnerRestAt = winnerParts[4].first;
  for (std::size_t part = 0; part < loserParts.size(); ++part) {
    const auto [a0, a1] = loserParts[part];
    const auto [b0, b1] = winnerParts[part];
    bool textA = false, textB = false;
    const std::vector<Token> a = tokensOf(loser, a0, a1, decoder, textA), b = tokensOf(winner, b0, b1, decoder, textB);
    std::vector<uint8_t> steps;
    Aligner aligner(loser, winner, a, b);
    if (!aligner.align(steps)) {
      // Too different to align: what they share at the start and the end,
      // and the rest marked whole.
      changes.markedWhole = true;
      int32_t start = 0;
      while (a0 + start < a1 && b0 + start < b1 && loser[static_cast<std::size_t>(a0 + start)] == winner[static_cast<std::size_t>(b0 + start)]) ++start;
      int32_t end = 0;
      while (a1 - end > a0 + start && b1 - end > b0 + start &&
             loser[static_cast<std::size_t>(a1 - end - 1)] == winner[static_cast<std::size_t>(b1 - end - 1)])
        ++end;
      addRun(changes.runs, ChangeRun::Kind::kEqual, a0, start, b0, start);
      const int32_t loserLength = a1 - end - a0 - start, winnerLength = b1 - end - b0 - start;
      addRun(changes.runs, changeKind(loserLength, winnerLength), a0 + start, loserLength, b0 + start, winnerLength);
      addRun(changes.runs, ChangeRun::Kind::kEqual, a1 - end, end, b1 - end, end);
      continue;
    }
    // Runs of steps alike become runs of bytes; a change is every step
    // between two kept ones.
    std::vector<ChangeRun> runs;
    std::size_t i = 0, j = 0;  // tokens of a and b
    int32_t x = a0, y = b0;    // bytes
    for (std::size_t s = 0; s < steps.size();) {
      if (steps[s] == 0) {
        int32_t length = 0;
        for (; s < steps.size() && steps[s] == 0; ++s, ++i, ++j) length += a[i].length;
        runs.push_back(ChangeRun{ChangeRun::Kind::kEqual, x, length, y, length});
        x += length, y += length;
        continue;
      }
      int32_t loserLength = 0, winnerLength = 0;
      for (; s < steps.size() && steps[s] != 0; ++s) {
        if (steps[s] == 1)
          loserLength += a[i++].length;
        else
          winnerLength += b[j++].length;
      }
      runs.push_back(ChangeRun{changeKind(loserLength, winnerLength), x, loserLength, y, winnerLength});
      x += loserLength, y += winnerLength;
    }
    if (textA && textB) joinChangesAcrossShortKeeps(runs);
    for (const ChangeRun& r : runs) addRun(changes.runs, r.kind, r.loserAt, r.loserLength, r.winnerAt, r.winnerLength);
  }
  return changes;
}

std::string_view restAfterName(std::string_view string) {
  return string.substr(static_cast<std::size_t>(partsOf(string)[4].first));
}

int64_t differingBytes(std::string_view a, std::string_view b) {
  return differingPayloadBytes(a.substr(static_cast<std::size_t>(payloadAt(a))),
                               b.substr(static_cast<std::size_t>(payloadAt(b))));
}

int64_t differingPayloadBytes(std::string_view a, std::string_view b, std::size_t sameName) {
  const std::size_t shorter = std::min(a.size(), b.size());
  // Eight bytes at a time from each end, where words read little end first.
  constexpr bool kLittle = std::endian::native == std::endian::little;
  auto word = [](const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  };
  // Past the name both share, where the lead bytes are the same too.
  std::size_t start = shorter >= 2 + sameName && a[0] == b[0] && a[1] == b[1] ? 2 + sameName : 0;
  if (kLittle)
    for (; start + 8 <= shorter; start += 8)
      if (const uint64_t x = word(a.data() + start) ^ word(b.data() + start); x != 0) {
        start += static_cast<std::size_t>(std::countr_zero(x)) / 8;
        break;
      }
  while (start < shorter && a[start] == b[start]) ++start;
  const std::size_t most = shorter - start;  // the shared end stops at the shared start
  std::size_t end = 0;
  if (kLittle)
    for (; end + 8 <= most; end += 8)
      if (const uint64_t x = word(a.data() + a.size() - end - 8) ^ word(b.data() + b.size() - end - 8); x != 0) {
        end += static_cast<std::size_t>(std::countl_zero(x)) / 8;
        break;
      }
  while (end < most && a[a.size() - 1 - end] == b[b.size() - 1 - end]) ++end;
  return static_cast<int64_t>(std::max(a.size(), b.size()) - start - end);
}

}  // namespace tessivar
