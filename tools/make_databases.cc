// Writes the project's generated databases: the examples, the fuzzer's seed
// corpus and the benchmark's inputs.
//
//   make_databases examples DIR   background.sdb and foreground.sdb
//   make_databases seeds DIR      a seed corpus for the merge fuzzer
//   make_databases bench DIR      three benchmark cases, each a fore and back
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "testing/database_builder.h"

using namespace tessivar::testing;

namespace {

bool save(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  out.close();
  if (!out) std::printf("Can't write %s\n", path.c_str());
  return static_cast<bool>(out);
}

std::string text(const std::string& words, std::size_t length) {
  std::string out;
  while (out.size() < length) out += words;
  out.resize(length);
  return out;
}

// A foreground and a background that share some names, with strings of
// both forms, so that a merge both adds and skips.
bool examples(const std::string& dir) {
  const Database foreground{{
      Block(0, {Str("Fireball", "Dunmarsh: burns everything in a small circle."),
                Str("Frost Nova", text("Dunmarsh: a ring of ice that holds every foe in place. ", 180))}),
      Block(2, {Str("Healing Light", "Dunmarsh: mends the caster.").lead(0x00, 0x02)}),
  }};
  const Database background{{
      Block(0, {Str("Fireball", "Pelbrook: an older, weaker fireball."),
                Str("Lightning", "Pelbrook: strikes the nearest foe."),
                Str("Meteor", text("Pelbrook: calls a falling star down on a wide area. ", 300))}),
      Block(2, {Str("Healing Light", "Pelbrook: mends a friend."), Str("", "a record without a name")}),
      Block(5, {Str("Teleport", "Pelbrook: carries the party home.")}),
  }};
  return save(dir + "/foreground.sdb", foreground.encode()) && save(dir + "/background.sdb", background.encode());
}

// Small inputs that reach every path of the readers and the writer. Each
// seed is a foreground and a background, joined as the fuzzer splits them:
// two bytes of foreground length (little-endian, bit 15 for info mode).
bool seeds(const std::string& dir) {
  auto pair = [](const std::string& fore, const std::string& back, bool info) {
    uint16_t n = static_cast<uint16_t>(fore.size() | (info ? 0x8000u : 0u));
    std::string out{static_cast<char>(n & 0xFF), static_cast<char>(n >> 8)};
    out.append(fore);
    out.append(back);
    return out;
  };
  const std::string empty = Database{}.encode();
  const std::string small = Database{{Block(3, {Str("abc")})}}.encode();
  const std::string mixed = Database{{Block(0, {Str("a", "tail"), Str("long", std::string(150, 'x'))}),
                                      Block(9, {Str("", "anon").lead(0, 2)}), Block(0, {Str("b")})}}
                                .encode();
  const std::string other = Database{{Block(0, {Str("a", "other"), Str("c")}), Block(4, {})}}.encode();
  const std::vector<std::string> corpus = {
      pair(empty, empty, false),
      pair(small, small, true),
      pair(mixed, other, true),
      pair(other, mixed, false),
      pair(small, Database{{Block(3, {Str("abc").unterminated()})}}.encode(), true),
      pair(small, Database{{Block(11, {})}}.encode(), true),
      pair(small, Database{{Block(1, {Str("x").id(2)})}}.encode(), false),
      pair(mixed, mixed.substr(0, mixed.size() - 12), true),
  };
  for (std::size_t i = 0; i < corpus.size(); ++i)
    if (!save(numbered(dir + "/seed-", static_cast<int>(i)), corpus[i])) return false;
  return true;
}

// The command fuzzer's seeds: a mode byte, then files apart by FF FE FD.
bool commandSeeds(const std::string& dir) {
  const std::string separator("\xff\xfe\xfd", 3);
  const std::string a = Database{{Block(0, {Str("Fireball", "a"), Str("Ice", std::string(150, 'i'))}),
                                  Block(2, {Str("", "anon"), Str("Fireball")})}}.encode();
  const std::string b = Database{{Block(0, {Str("Fireball", "b")}), Block(5, {})}}.encode();
  const std::string c = Database{{Block(0, {Str("Wind")}), Block(0, {Str("Fireball", "c")})}}.encode();
  const std::string cut = a.substr(0, 30);
  // A name twice in a file, once with the bytes of another file's copy.
  const std::string twice = Database{{Block(0, {Str("Fireball", "b"), Str("Fireball", "d")})}}.encode();
  const std::vector<std::string> corpus = {
      a,
      a + "trailing",
      b + separator + a,
      a + separator + b + separator + c,
      c + separator + cut + separator + b,
      a + separator + c + separator + b + separator + a,
      b + separator + twice,
      twice + separator + b + separator + twice,
  };
  int n = 0;
  for (const std::string& files : corpus)
    for (char mode = 0; mode < 6; ++mode)
      if (!save(numbered(dir + "/seed-", n++), std::string(1, mode) + files)) return false;
  return true;
}

// Names of `length` bytes that differ only in their last characters.
std::string name(int block, int i, std::size_t length) {
  std::string tag(1, '-');
  tag.append(std::to_string(block)).append(1, '-').append(std::to_string(i));
  return std::string(length > tag.size() ? length - tag.size() : 0, 'n') + tag;
}

// A database of 10 blocks of `count` strings from number `first` on, each
// `length` bytes on disk, with names of nameLength bytes; `fill` varies
// the bytes after the names.
std::string generated(int count, int first, std::size_t length, std::size_t nameLength, char fill = 'a') {
  std::vector<Block> blocks;
  for (int b = 0; b < 10; ++b) {
    std::vector<Str> strings;
    for (int i = first; i < first + count; ++i) {
      std::string n = name(b, i, nameLength);
      std::size_t head = (length > 130 ? 5 : 2) + 2 + n.size() + 1;
      strings.push_back(Str(n, std::string(length > head ? length - head : 0, static_cast<char>(fill + i % 26))));
    }
    blocks.emplace_back(b, strings);
  }
  return Database(blocks).encode();
}

// One block of 2000 strings with the given names in the foreground, and a
// background of 20,000 strings (40 MB) that all repeat its last name: each
// background string is looked up and skipped.
bool lookups(const std::string& dir, const std::string& stem, const std::vector<std::string>& names) {
  std::vector<Str> fore;
  for (const std::string& n : names) fore.push_back(Str(n, std::string(1990 - 5 - 2 - n.size() - 1, 'f')));
  const Str last(names.back(), std::string(1990 - 5 - 2 - names.back().size() - 1, 'b'));
  const std::vector<Str> back(20000, last);
  return save(dir + "/" + stem + "-fore.sdb", Database{{Block(0, fore)}}.encode()) &&
         save(dir + "/" + stem + "-back.sdb", Database{{Block(0, back)}}.encode());
}

// A load order of fifty full tables of the same names, each with its own
// bytes after the names: every name conflicts in every file.
bool loadOrder(const std::string& dir) {
  for (int i = 0; i < 50; ++i)
    if (!save(numbered(dir + "/order-", i) + ".sdb", generated(2000, 0, 1900, 12, static_cast<char>('a' + i)))) return false;
  return true;
}

bool bench(const std::string& dir) {
  // 1: a full table, half of the background's names already in the foreground.
  // 2: the same sizes, with names as long as the strings allow.
  // 3: many small strings; the foreground fills the table, so every
  //    background string is looked up and skipped.
  std::vector<std::string> ordinaryNames;
  for (int i = 0; i < 2000; ++i) ordinaryNames.push_back(name(0, i, 1900));
  return save(dir + "/full-fore.sdb", generated(1000, 0, 1900, 12)) &&
         save(dir + "/full-back.sdb", generated(2000, 0, 1900, 12)) &&
         save(dir + "/names-fore.sdb", generated(1000, 0, 1990, 1900)) &&
         save(dir + "/names-back.sdb", generated(2000, 0, 1990, 1900)) &&
         save(dir + "/small-fore.sdb", generated(2000, 0, 20, 8)) &&
         save(dir + "/small-back.sdb", generated(2000, 0, 20, 8, 'A')) &&
         // 4: names made to share one hash under the key of a fixed seed,
         //    as a file made against a known key would; 5: ordinary ones.
         lookups(dir, "collide", collidingNames(2024, 2000, 1900)) && lookups(dir, "ordinary", ordinaryNames) &&
         loadOrder(dir);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("Usage: make_databases examples|seeds|command-seeds|bench DIR\n");
    return 1;
  }
  const std::string what = argv[1], dir = argv[2];
  bool ok = what == "examples"        ? examples(dir)
            : what == "seeds"         ? seeds(dir)
            : what == "command-seeds" ? commandSeeds(dir)
            : what == "bench"         ? bench(dir)
                                      : false;
  return ok ? 0 : 1;
}
