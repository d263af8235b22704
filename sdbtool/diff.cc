// sdbtool diff: the strings two databases do not share, by block, name and
// copy: a name held twice in a block is compared copy by copy.
#include <array>
#include <set>

#include "core/messages.h"
#include "core/name_occurrences.h"
#include "core/table_loaders.h"
#include "sdbtool/commands.h"

namespace tessivar::sdbtool {

namespace {

struct Entry {
  int32_t block;
  std::string name;
  int32_t copy;  // 0: the name's first string in the block
};

struct Trailing {
  int64_t offset = -1, count = 0;
};

// A, read as a merge reads a foreground, remembering its file order.
class OrderedLoader final : public ForegroundLoader {
 public:
  explicit OrderedLoader(StringTable& table) : ForegroundLoader(table) {}
  std::vector<std::pair<int32_t, int32_t>> order;  // (block, slot) in file order
  Trailing trailing;

 private:
  void kept(const StringRecord& string, int32_t slot, const StringName&) override { order.emplace_back(string.block, slot); }
  void trailingBytes(int64_t offset, int64_t count) override { trailing = {offset, count}; }
};

// B, streamed against A's table: its k-th string of a name in a block is
// compared with A's k-th.
class Comparer final : public DatabaseVisitor {
 public:
  explicit Comparer(const StringTable& a) : a_(a) {}

  // Read as a merge reads a foreground: a block has room for so many strings.
  bool head(const StringRecord& s) override { return blockHasRoom(counts_[static_cast<std::size_t>(s.block)]++); }

  bool body(const StringRecord& s) override {
    const int32_t copy = copies_.count(s.block, s.name);
    const StringName name = a_.hashedName(s.name);
    int32_t slot = a_.findName(s.block, name);
    for (int32_t k = 0; k < copy && slot >= 0; ++k) slot = a_.findNameAfter(s.block, name, slot);
    if (slot < 0) {
      onlyInB.push_back({s.block, std::string(s.name), copy});
      return true;
    }
    matched[static_cast<std::size_t>(s.block)].insert(slot);
    order.emplace_back(s.block, slot);
    if (a_.slotBytes(s.block, slot) ==
        std::string_view(reinterpret_cast<const char*>(s.bytes), static_cast<std::size_t>(s.layout.length)))
      ++identical;
    else
      different.push_back({s.block, std::string(s.name), copy});
    return true;
  }

  void trailingBytes(int64_t offset, int64_t count) override { trailing = {offset, count}; }

  std::vector<Entry> onlyInB, different;
  std::array<std::set<int32_t>, kBlockCount> matched;
  std::vector<std::pair<int32_t, int32_t>> order;
  int64_t identical = 0;
  Trailing trailing;

 private:
  const StringTable& a_;
  NameOccurrences copies_;
  std::array<int32_t, kBlockCount> counts_{};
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
  StringTable a;
  OrderedLoader loader(a);
  if (std::optional<Fault> fault = readDatabase(c.env, pathA, loader)) return failed(*fault);
  Comparer comparer(a);
  if (std::optional<Fault> fault = readDatabase(c.env, pathB, comparer)) return failed(*fault);

  std::vector<Entry> onlyInA;
  NameOccurrences copiesInA;
  for (const auto& [block, slot] : loader.order) {
    const int32_t copy = copiesInA.count(block, a.slotName(block, slot));
    if (comparer.matched[static_cast<std::size_t>(block)].count(slot) != 0) continue;
    onlyInA.push_back({block, std::string(a.slotName(block, slot)), copy});
  }
  const bool same = onlyInA.empty() && comparer.onlyInB.empty() && comparer.different.empty();
  const bool reordered = same && comparer.order != loader.order;
  const int code = same ? kOk : kFound;

  if (c.json) {
    JsonWriter json(c.out);
    auto list = [&](const char* key, const std::vector<Entry>& entries) {
      json.key(key).beginArray();
      for (const Entry& e : entries) {
        json.beginObject().key("block").value(e.block);
        c.writeName(json, e.name);
        json.key("copy").value(e.copy + 1).endObject();
      }
      json.endArray();
    };
    auto trailing = [&](const char* key, const Trailing& t) {
      json.key(key);
      if (t.count == 0)
        json.null();
      else
        json.beginObject().key("offset").value(t.offset).key("bytes").value(t.count).endObject();
    };
    json.beginObject();
    writePathFields(json, pathA, "a");
    writePathFields(json, pathB, "b");
    json.key("same").value(same);
    list("only_in_a", onlyInA);
    list("only_in_b", comparer.onlyInB);
    list("different", comparer.different);
    json.key("identical").value(comparer.identical).key("other_order").value(reordered);
    trailing("trailing_a", loader.trailing);
    trailing("trailing_b", comparer.trailing);
    json.key("exit_code").value(code).endObject().finish();
    return code;
  }
  if (c.quiet) return code;
  const std::string shownA = safePath(pathA), shownB = safePath(pathB);
  auto list = [&](const std::string& what, const std::vector<Entry>& entries) {
    for (const Entry& e : entries)
      c.print(what + ": block " + std::to_string(e.block) + " " + c.shownName(e.name) + copyNote(e.copy) + "\n");
  };
  list("only in " + shownA, onlyInA);
  list("only in " + shownB, comparer.onlyInB);
  list("different", comparer.different);
  c.print(std::to_string(comparer.identical) + " identical, " + std::to_string(onlyInA.size()) + " only in " + shownA +
          ", " + std::to_string(comparer.onlyInB.size()) + " only in " + shownB + ", " +
          std::to_string(comparer.different.size()) + " different\n");
  if (reordered) c.print("the same strings stand in another order\n");
  for (const auto& [shown, t] : {std::pair{shownA, loader.trailing}, std::pair{shownB, comparer.trailing}}) {
    if (t.count != 0)
      c.print("note: " + shown + ": " + trailingBytesLine(t.count) + " (offset " + std::to_string(t.offset) + ")\n");
  }
  return code;
}

}  // namespace tessivar::sdbtool
