// sdbtool diff: the strings two databases do not share, by block, name and
// copy: a name held twice in a block is compared copy by copy.
//
// Neither database is held. A is read once for where each of its strings
// is; B is streamed against that, and each string of B that A holds is
// compared byte for byte with A's, read again from A's file where it lies.
// Names are printed from the files too, once the comparison is done.
#include <array>
#include <map>
#include <algorithm>
#include <bit>

#include "core/byte_source.h"
#include "core/database_reader.h"
#include "core/messages.h"
#include "core/shown_changes.h"
#include "core/version_diff.h"
#include "core/name_occurrences.h"
#include "sdbtool/commands.h"

namespace tessivar::sdbtool {

using namespace std::literals;

namespace {

struct Trailing {
  int64_t offset = -1, count = 0;
};

// A string of either file, by where it is.
struct Place {
  int64_t offset;
  int32_t block;
  int32_t copy;  // 0: the name's first string in the block
  // A short name is kept, so that most names need no second read.
  static constexpr std::size_t kKept = 22;
  uint8_t nameLength = UINT8_MAX;  // UINT8_MAX: not kept
  char name[kKept];

  static Place of(const StringRecord& s, int32_t copy) {
    Place p{s.offset, s.block, copy, UINT8_MAX, {}};
    if (s.name.size() <= kKept) {
      p.nameLength = static_cast<uint8_t>(s.name.size());
      std::copy(s.name.begin(), s.name.end(), p.name);
    }
    return p;
  }
};

// A string of A, by block, name and copy.
struct Key {
  Fingerprint name;
  int32_t block, copy;
  friend bool operator==(const Key&, const Key&) = default;
};
struct KeyHash {
  std::size_t operator()(const Key& k) const {
    return static_cast<std::size_t>(k.name.low ^ (static_cast<uint64_t>(k.block) << 56) ^
                                    (static_cast<uint64_t>(k.copy) * 0x9E3779B97F4A7C15ull));
  }
};

struct AString {
  Key key;
  Place place;
  uint32_t length;
  bool matched = false;
  int32_t seenInB = 0;  // on a name's first copy: B's strings of the name so far
};

// A's strings by key: open addressing over their indexes, nothing
// allocated per string.
class Index {
 public:
  void add(const std::vector<AString>& strings) {
    if (2 * (strings.size() + 1) > slots_.size()) grow(strings);
    place(strings, static_cast<uint32_t>(strings.size() - 1));
  }
  // The string of this key, or -1.
  int64_t find(const std::vector<AString>& strings, const Key& key) const {
    if (slots_.empty()) return -1;
    for (std::size_t i = KeyHash()(key) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == kFree) return -1;
      if (strings[slots_[i]].key == key) return slots_[i];
    }
  }

 private:
  static constexpr uint32_t kFree = UINT32_MAX;
  void place(const std::vector<AString>& strings, uint32_t at) {
    std::size_t i = KeyHash()(strings[at].key) & (slots_.size() - 1);
    while (slots_[i] != kFree) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = at;
  }
  void grow(const std::vector<AString>& strings) {
    // Room for a full table's strings from the start.
    slots_.assign(std::max<std::size_t>(std::bit_ceil(std::size_t{2} * kBlockCount * kSlotsPerBlock), 2 * slots_.size()), kFree);
    for (uint32_t at = 0; at + 1 < strings.size(); ++at) place(strings, at);
  }
  std::vector<uint32_t> slots_;
};

// Both files are read as a merge reads a foreground: a block has room for
// so many strings.
class Counted : public DatabaseVisitor {
 public:
  bool head(const StringRecord& s) override { return blockHasRoom(counts_[static_cast<std::size_t>(s.block)]++); }
  void trailingBytes(int64_t offset, int64_t count) override { trailing = {offset, count}; }
  Trailing trailing;

 protected:
  NameOccurrences copies_;

 private:
  std::array<int32_t, kBlockCount> counts_{};
};

// A, where each of its strings is.
class Indexer final : public Counted {
 public:
  bool body(const StringRecord& s) override {
    const Fingerprint name = copies_.fingerprint(s.name);
    // Its copy: how many of its name the index holds in the block already.
    int32_t copy = 0;
    while (find(Key{name, s.block, copy}) >= 0) ++copy;
    strings.push_back(AString{Key{name, s.block, copy}, Place::of(s, copy), static_cast<uint32_t>(s.layout.length)});
    index.add(strings);
    return true;
  }
  NameOccurrences& names() { return copies_; }
  int64_t find(const Key& key) const { return index.find(strings, key); }

  std::vector<AString> strings;  // in file order
  Index index;
};

// B, streamed against A's index: its k-th string of a name in a block is
// compared with A's k-th.
class Comparer final : public Counted {
 public:
  Comparer(Indexer& a, ByteSource& aFile) : a_(a), aFile_(aFile) {}

  bool body(const StringRecord& s) override {
    // The names are fingerprinted under A's key, so that they can be looked up.
    const Fingerprint name = a_.names().fingerprint(s.name);
    // Its copy: counted on A's first copy of the name, or apart where A
    // has none.
    const int64_t first = a_.find(Key{name, s.block, 0});
    const int32_t copy = first >= 0 ? a_.strings[static_cast<std::size_t>(first)].seenInB++ : copies_.count(s.block, name);
    const int64_t found = copy == 0 ? first : a_.find(Key{name, s.block, copy});
    if (found < 0) {
      onlyInB.push_back(Place::of(s, copy));
      return true;
    }
    AString& a = a_.strings[static_cast<std::size_t>(found)];
    a.matched = true;
    if (found < lastMatched_) reordered = true;
    lastMatched_ = found;
    const std::string_view bytes(reinterpret_cast<const char*>(s.bytes), static_cast<std::size_t>(s.layout.length));
    if (a.length == bytes.size() && readA(a, held_) && sameBytes(held_.data(), bytes.data(), bytes.size())) {
      ++identical;
    } else if (failure) {
      return false;
    } else {
      different.push_back(a.place);
      if (keepVersions) return keepVersion(a, bytes);
    }
    return true;
  }

  // With --versions: A's version and B's of a string that differs.
  [[gnu::noinline]] bool keepVersion(const AString& a, std::string_view b) {
    std::vector<uint8_t> bytes;
    if (!readA(a, bytes)) return false;
    versions.emplace_back(std::string(bytes.begin(), bytes.end()), std::string(b));
    return true;
  }

  // A string of A read again, whole; false where it cannot be.
  [[gnu::always_inline]] bool readA(const AString& a, std::vector<uint8_t>& into) {
    into.resize(a.length);
    std::size_t got = 0;
    const Status status = aFile_.readAt(a.place.offset, into.data(), into.size(), got);
    if (status.ok() && got == into.size()) return true;
    if (!failure) failure = status.ok() ? Status::failure("the file changed while it was read") : status;
    return false;
  }

  std::vector<Place> onlyInB, different;
  // With --versions: A's and B's version of each string in `different`.
  bool keepVersions = false;
  std::vector<std::pair<std::string, std::string>> versions;
  int64_t identical = 0;
  bool reordered = false;
  std::optional<Status> failure;  // reading A again

 private:
  Indexer& a_;
  ByteSource& aFile_;
  std::vector<uint8_t> held_;
  int64_t lastMatched_ = 0;
};

// The files of a diff, each one either read where it lies or, where it can
// only be read in order (a pipe), held whole once read.
class DiffFiles final : public Env {
 public:
  explicit DiffFiles(Env& inner) : inner_(inner) {}

  // Holds the file at path if it cannot be read at an offset.
  Status prepare(const std::string& path) {
    std::unique_ptr<ByteSource> probe;
    if (Status s = inner_.openInput(path, probe); !s.ok()) return s;
    uint8_t byte;
    std::size_t got = 0;
    if (probe->readAt(0, &byte, 1, got).ok()) return {};
    std::string& bytes = held_[path];
    constexpr std::size_t kPiece = 1 << 20;
    for (;;) {
      const std::size_t at = bytes.size();
      bytes.resize(at + kPiece);
      std::size_t n = 0;
      const Status s = probe->read(reinterpret_cast<uint8_t*>(bytes.data()) + at, kPiece, n);
      bytes.resize(at + n);
      if (!s.ok()) return s;
      if (n == 0) return {};
    }
  }

  Status openInput(const std::string& path, std::unique_ptr<ByteSource>& input) override {
    if (auto held = held_.find(path); held != held_.end()) {
      input = std::make_unique<MemorySource>(held->second);
      return {};
    }
    return inner_.openInput(path, input);
  }
  Status createOutput(const std::string& path, std::unique_ptr<OutputFile>& output) override {
    return inner_.createOutput(path, output);
  }
  Status identify(const std::string& path, FileIdentity& identity) override { return inner_.identify(path, identity); }

 private:
  Env& inner_;
  std::map<std::string, std::string> held_;
};

std::string copyNote(int32_t copy) { return copy == 0 ? "" : " (copy " + std::to_string(copy + 1) + ")"; }

}  // namespace

int diffCommand(Command& c) {
  const std::string& pathA = c.files[0];
  const std::string& pathB = c.files[1];
  auto failed = [&](const Fault& fault) {
    // diff cannot compare what it cannot read whole: trouble, as for diff.
    if (c.json) {
      JsonWriter json(c.out);
      json.beginObject();
      writePathFields(json, pathA, "a");
      writePathFields(json, pathB, "b");
      json.key("fault");
      writeFault(json, fault);
      json.key("exit_code").value(kTrouble).endObject().finish();
    }
    c.complain(fault);
    return kTrouble;
  };
  auto cannotRead = [&](const std::string& path, const Status& status) {
    Fault fault{Fault::Kind::kCannotRead, path};
    fault.reason = status.reason();
    return failed(fault);
  };
  DiffFiles files(c.env);
  for (const std::string* path : {&pathA, &pathB})
    if (Status s = files.prepare(*path); !s.ok()) {
      // The reader says why, as for any file it cannot open or read.
      Indexer unread;
      if (std::optional<Fault> fault = readDatabase(c.env, *path, unread)) return failed(*fault);
      return cannotRead(*path, s);
    }
  Indexer indexer;
  if (std::optional<Fault> fault = readDatabase(files, pathA, indexer)) return failed(*fault);
  std::unique_ptr<ByteSource> aFile, bFile;
  if (Status s = files.openInput(pathA, aFile); !s.ok()) return cannotRead(pathA, s);
  Comparer comparer(indexer, *aFile);
  comparer.keepVersions = c.versions;
  if (std::optional<Fault> fault = readDatabase(files, pathB, comparer)) {
    if (comparer.failure) return cannotRead(pathA, *comparer.failure);
    return failed(*fault);
  }
  std::vector<Place> onlyInA;
  for (const AString& a : indexer.strings)
    if (!a.matched) onlyInA.push_back(a.place);
  const bool same = onlyInA.empty() && comparer.onlyInB.empty() && comparer.different.empty();
  const bool reordered = same && comparer.reordered;
  const int code = same ? kOk : kFound;
  if (c.quiet && !c.json) return code;

  // The names, read from the files again: B's from B.
  if (!comparer.onlyInB.empty())
    if (Status s = files.openInput(pathB, bFile); !s.ok()) return cannotRead(pathB, s);
  // A string's name, from the string read again where it lies: its first
  // bytes, and the rest only where the name goes on past them.
  std::vector<uint8_t> bytes(256);
  auto nameAt = [&](ByteSource& file, const Place& p, std::string& name) -> std::optional<Status> {
    if (p.nameLength != UINT8_MAX) {
      name.assign(p.name, p.nameLength);
      return std::nullopt;
    }
    std::size_t got = 0;
    Status s = file.readAt(p.offset, bytes.data(), 256, got);
    if (s.ok() && got >= kStringHeadSize) {
      const StringLayout layout = layoutOf(bytes.data());
      const std::size_t length = static_cast<std::size_t>(layout.length);
      if (length > got) {
        if (bytes.size() < length) bytes.resize(length);
        s = file.readAt(p.offset, bytes.data(), length, got);
      }
      if (s.ok() && got >= length) {
        name.assign(nameInString(bytes.data(), layout).value_or(std::string_view()));
        return std::nullopt;
      }
    }
    return s.ok() ? Status::failure("the file changed while it was read") : s;
  };
  struct Listed {
    const char* key;
    std::string what;
    const std::vector<Place>* places;
    ByteSource* file;
    const std::string* path;
  };
  const std::string shownA = safePath(pathA), shownB = safePath(pathB);
  const Listed lists[] = {{"only_in_a", "only in " + shownA, &onlyInA, aFile.get(), &pathA},
                          {"only_in_b", "only in " + shownB, &comparer.onlyInB, bFile.get(), &pathB},
                          {"different", "different", &comparer.different, aFile.get(), &pathA}};
  // Every name first, so that a file that cannot be read again fails the
  // run before anything is printed.
  std::vector<std::vector<std::string>> names(3);
  for (std::size_t l = 0; l < 3; ++l)
    for (const Place& p : *lists[l].places) {
      names[l].emplace_back();
      if (auto s = nameAt(*lists[l].file, p, names[l].back())) return cannotRead(*lists[l].path, *s);
    }

  if (c.json) {
    JsonWriter json(c.out);
    json.beginObject();
    writePathFields(json, pathA, "a");
    writePathFields(json, pathB, "b");
    json.key("same").value(same);
    for (std::size_t l = 0; l < 3; ++l) {
      json.key(lists[l].key).beginArray();
      for (std::size_t i = 0; i < names[l].size(); ++i) {
        json.beginObject().key("block").value((*lists[l].places)[i].block);
        c.writeName(json, names[l][i]);
        json.key("copy").value((*lists[l].places)[i].copy + 1);
        if (l == 2 && c.versions) {
          const auto& [a, b] = comparer.versions[i];
          json.key("a_bytes_hex").value(hexOf(a)).key("b_bytes_hex").value(hexOf(b));
          writeChanges(json, a, b, compareVersions(a, b, c.decoder));
        }
        json.endObject();
      }
      json.endArray();
    }
    auto trailing = [&](const char* key, const Trailing& t) {
      json.key(key);
      if (t.count == 0)
        json.null();
      else
        json.beginObject().key("offset").value(t.offset).key("bytes").value(t.count).endObject();
    };
    json.key("identical").value(comparer.identical).key("other_order").value(reordered);
    trailing("trailing_a", indexer.trailing);
    trailing("trailing_b", comparer.trailing);
    json.key("exit_code").value(code).endObject().finish();
    return code;
  }
  std::string text;
  // With --versions, the strings that differ go out below, with their versions.
  for (std::size_t l = 0; l < (c.versions ? 2 : 3); ++l)
    for (std::size_t i = 0; i < names[l].size(); ++i) {
      if (text.size() >= (64 << 10)) {
        c.print(text);
        text.clear();
      }
      const Place& p = (*lists[l].places)[i];
      const std::string& name = names[l][i];
      text += lists[l].what;
      static_assert(kBlockCount <= 10);
      char block[] = ": block 0 ";
      block[8] = static_cast<char>('0' + p.block);
      text.append(block, sizeof block - 1);
      if (c.decoder == nullptr && name.size() <= kShownNameLength && shownAsIs(name)) {
        const std::size_t at = text.size();
        text.resize(at + name.size() + 3);
        char* q = text.data() + at;
        *q++ = '"';
        q = std::copy(name.begin(), name.end(), q);
        *q++ = '"';
        *q = '\n';
        if (p.copy == 0) continue;
        text.pop_back();
      } else {
        appendQuotedName(text, name, c.decoder);
      }
      if (p.copy != 0) text += copyNote(p.copy);
      text += '\n';
    }
  // A's version of each, what B changes in it marked.
  for (std::size_t i = 0; c.versions && i < names[2].size(); ++i) {
    const Place& p = comparer.different[i];
    const auto& [a, b] = comparer.versions[i];
    text += lists[2].what + ": block " + std::to_string(p.block) + " ";
    appendQuotedName(text, names[2][i], c.decoder);
    if (p.copy != 0) text += copyNote(p.copy);
    text += differsNote(differingBytes(a, b), std::string_view()) + "\n";
    text += shownChanges(a, b, compareVersions(a, b, c.decoder), c.decoder,
                         c.colours ? ChangeMarks::kColours : ChangeMarks::kBrackets, "  ");
    if (text.size() >= (64 << 10)) {
      c.print(text);
      text.clear();
    }
  }
  c.print(text);
  auto count = [](std::size_t n) { return groupedNumber(static_cast<int64_t>(n)); };
  c.print(groupedNumber(comparer.identical) + " identical, " + count(onlyInA.size()) + " only in " + shownA + ", " +
          count(comparer.onlyInB.size()) + " only in " + shownB + ", " + count(comparer.different.size()) +
          " different\n");
  if (reordered) c.print("the same strings stand in another order\n");
  for (const auto& [shown, t] : {std::pair{shownA, indexer.trailing}, std::pair{shownB, comparer.trailing}}) {
    if (t.count != 0)
      c.print("note: " + shown + ": " + trailingBytesLine(t.count) + " (offset " + std::to_string(t.offset) + ")\n");
  }
  return code;
}

}  // namespace tessivar::sdbtool
