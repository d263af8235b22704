#include "core/version_diff.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "testing/database_builder.h"

namespace tessivar {
namespace {

using namespace tessivar::testing;
using Kind = ChangeRun::Kind;

// The winner, made from the loser by the runs: equal runs from the loser,
// the rest from the winner. Also checks that the runs cover both in order.
std::string applied(const VersionChanges& changes, const std::string& loser, const std::string& winner) {
  std::string out;
  int32_t x = 0, y = 0;
  for (const ChangeRun& r : changes.runs) {
    EXPECT_EQ(r.loserAt, x);
    EXPECT_EQ(r.winnerAt, y);
    EXPECT_EQ(r.loserLength == 0, r.kind == Kind::kInserted);
    EXPECT_EQ(r.winnerLength == 0, r.kind == Kind::kDeleted);
    if (r.kind == Kind::kEqual) {
      EXPECT_EQ(r.loserLength, r.winnerLength);
      out += loser.substr(static_cast<std::size_t>(r.loserAt), static_cast<std::size_t>(r.loserLength));
    } else {
      out += winner.substr(static_cast<std::size_t>(r.winnerAt), static_cast<std::size_t>(r.winnerLength));
    }
    x += r.loserLength;
    y += r.winnerLength;
  }
  EXPECT_EQ(x, static_cast<int32_t>(loser.size()));
  EXPECT_EQ(y, static_cast<int32_t>(winner.size()));
  return out;
}

// The longest common subsequence of two byte strings, by the table.
int32_t lcs(const std::string& a, const std::string& b) {
  std::vector<int32_t> row(b.size() + 1, 0), next(b.size() + 1, 0);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j)
      next[j] = a[i - 1] == b[j - 1] ? row[j - 1] + 1 : std::max(row[j], next[j - 1]);
    std::swap(row, next);
  }
  return row[b.size()];
}

// A string's parts, as the comparison takes them apart: its head, lead
// bytes, name, the name's 0x00 and the rest.
std::vector<std::string> parts(const std::string& s, std::size_t head, std::size_t name) {
  return {s.substr(0, head), s.substr(head, 2), s.substr(head + 2, name), s.substr(head + 2 + name, 1),
          s.substr(head + 3 + name)};
}

// Random versions that share much, in bytes no code page reads: the equal
// runs hold as many bytes as the longest common subsequence of each part,
// and the runs make the winner of the loser.
TEST(VersionDiff, AlignsAsManyBytesAsTheLongestCommonSubsequence) {
  std::mt19937 rng(34);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
  auto text = [&](int length) {
    std::string s = "\x90";
    for (int i = 0; i < length; ++i) s += "ab\x90\xff"[pick(0, 3)];
    return s;
  };
  for (int round = 0; round < 300; ++round) {
    const std::string loserName = text(pick(0, 8)), winnerName = pick(0, 2) ? loserName : text(pick(0, 8));
    std::string loserTail = text(pick(0, round < 270 ? 60 : 200));  // the long form past 127 bytes
    std::string winnerTail = loserTail;
    for (int edits = pick(0, 6); edits > 0; --edits) {
      const std::size_t at = static_cast<std::size_t>(pick(0, static_cast<int>(winnerTail.size())));
      if (pick(0, 1) && at < winnerTail.size())
        winnerTail.erase(at, static_cast<std::size_t>(pick(1, 4)));
      else
        winnerTail.insert(at, text(pick(0, 5)));
    }
    Str loserString(loserName, loserTail), winnerString(winnerName, winnerTail);
    loserString.lead(static_cast<uint8_t>(pick(0, 2)), 0x80);
    winnerString.lead(static_cast<uint8_t>(pick(0, 2)), 0x80);
    const std::string loser = loserString.encode(), winner = winnerString.encode();
    const VersionChanges changes = compareVersions(loser, winner, nullptr);
    ASSERT_FALSE(changes.markedWhole) << "round " << round;
    ASSERT_EQ(applied(changes, loser, winner), winner) << "round " << round;
    int32_t equal = 0;
    for (const ChangeRun& r : changes.runs) equal += r.kind == Kind::kEqual ? r.loserLength : 0;
    const auto a = parts(loser, loser.size() - loserString.payload().size(), loserName.size());
    const auto b = parts(winner, winner.size() - winnerString.payload().size(), winnerName.size());
    int32_t model = 0;
    for (std::size_t p = 0; p < a.size(); ++p) model += lcs(a[p], b[p]);
    EXPECT_EQ(equal, model) << "round " << round;
  }
}

// Text aligns on words: one word changed is one run, whatever letters the
// two words share, and nothing else is marked; words replaced one after
// another are one change.
TEST(VersionDiff, TextAlignsOnWords) {
  const std::string name = "Fireball";
  const struct {
    std::string loser, winner;
    std::vector<std::tuple<Kind, std::string, std::string>> changes;  // what each non-equal run holds
  } cases[] = {
      {"A stronger fireball.", "A weaker fireball.", {{Kind::kReplaced, "stronger", "weaker"}}},
      {"Burns everything.", "Burns everything in a small circle.", {{Kind::kInserted, "", " in a small circle"}}},
      {"A small, hot fireball.", "A hot fireball.", {{Kind::kDeleted, "small, ", ""}}},
      {"Same.", "Same.", {}},
      // A blank kept between words replaced is taken into one change.
      {"Pelbrook: an older, weaker fireball.", "Dunmarsh: burns everything in a small circle.",
       {{Kind::kReplaced, "Pelbrook: an older, weaker fireball", "Dunmarsh: burns everything in a small circle"}}},
  };
  for (const auto& c : cases) {
    const std::string loser = Str(name, c.loser).encode(), winner = Str(name, c.winner).encode();
    const VersionChanges changes = compareVersions(loser, winner, nullptr);
    EXPECT_EQ(applied(changes, loser, winner), winner);
    std::vector<std::tuple<Kind, std::string, std::string>> got;
    for (const ChangeRun& r : changes.runs)
      if (r.kind != Kind::kEqual && r.loserAt >= 2)  // the size field differs with the length
        got.emplace_back(r.kind, loser.substr(static_cast<std::size_t>(r.loserAt), static_cast<std::size_t>(r.loserLength)),
                         winner.substr(static_cast<std::size_t>(r.winnerAt), static_cast<std::size_t>(r.winnerLength)));
    EXPECT_EQ(got, c.changes) << c.winner;
  }
}

// Two unrelated 2,000-byte versions stop at the bound in a few
// milliseconds, marked whole between what they share at each end.
TEST(VersionDiff, UnrelatedVersionsAreMarkedWholeWithinTheBound) {
  std::mt19937 rng(2000);
  std::string a, b;
  for (int i = 0; i < 1990; ++i) a += static_cast<char>(rng()), b += static_cast<char>(rng());
  const std::string loser = Str("x", a).encode(), winner = Str("x", b).encode();
  const auto started = std::chrono::steady_clock::now();
  const VersionChanges changes = compareVersions(loser, winner, nullptr);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  EXPECT_TRUE(changes.markedWhole);
  EXPECT_EQ(applied(changes, loser, winner), winner);
  EXPECT_LT(ms, 200.0);  // a few milliseconds, with room for the sanitizers
}

// Payloads compared from both ends: the size field, which differs with the
// length, counts for nothing.
TEST(VersionDiff, DifferingBytesIsWhatLiesBetweenTheSharedStartAndEnd) {
  const struct {
    std::string a, b;
    int64_t bytes;
  } cases[] = {
      {"", "", 0},      {"abc", "abc", 0},  {"abc", "abd", 1},
      {"abc", "abXYc", 2}, {"aaa", "aa", 1}, {"A stronger one", "A weaker one", 6},
      {"xyz", "", 3},   {"abcd", "dcba", 4}, {std::string(300, 'a'), std::string(2, 'a'), 298},
  };
  for (const auto& c : cases) {
    const std::string a = Str("x", c.a).encode(), b = Str("x", c.b).encode();
    EXPECT_EQ(differingBytes(a, b), c.bytes) << c.a << " / " << c.b;
    EXPECT_EQ(differingBytes(b, a), c.bytes) << c.b << " / " << c.a;
  }
  // Eight bytes at a time from each end: a byte changed, added or taken away
  // at every place of every length up to past three words.
  for (std::size_t length = 0; length <= 30; ++length)
    for (std::size_t at = 0; at <= length; ++at) {
      const std::string tail(length, 'q');
      std::string changed = tail, added = tail, taken = tail;
      if (at < length) changed[at] = 'r', taken.erase(at, 1);
      added.insert(at, "r");
      const std::string base = Str("x", tail).encode();
      EXPECT_EQ(differingBytes(base, Str("x", changed).encode()), at < length ? 1 : 0) << length << " " << at;
      EXPECT_EQ(differingBytes(base, Str("x", added).encode()), 1) << length << " " << at;
      EXPECT_EQ(differingBytes(base, Str("x", taken).encode()), at < length ? 1 : 0) << length << " " << at;
      // And a second byte changed further on: all between differs.
      for (std::size_t other = at + 1; other < length; ++other) {
        std::string twice = changed;
        twice[other] = 's';
        EXPECT_EQ(differingBytes(base, Str("x", twice).encode()), static_cast<int64_t>(other - at + 1))
            << length << " " << at << " " << other;
      }
    }
}

}  // namespace
}  // namespace tessivar
