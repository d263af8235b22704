// sdbtool diff: the strings two databases do not share, by block and name.
#include <array>
#include <set>

#include "core/messages.h"
#include "core/table_loaders.h"
#include "sdbtool/commands.h"

namespace tessivar::sdbtool {

namespace {

struct Entry {
  int32_t block;
  std::string name;
};

// A, read as a merge reads a foreground, remembering its file order.
class OrderedLoader final : public ForegroundLoader {
 public:
  using ForegroundLoader::ForegroundLoader;
  std::vector<std::pair<int32_t, int32_t>> order;  // (block, slot) of names met first

 private:
  void kept(const StringRecord& string, int32_t slot) override {
    if (table_.findName(string.block, table_.hashedName(string.name)) == slot) order.emplace_back(string.block, slot);
  }
};

// B, streamed against A's table.
class Comparer final : public DatabaseVisitor {
 public:
  explicit Comparer(const StringTable& a) : a_(a) {}

  // Read as a merge reads a foreground: a block has room for so many strings.
  bool head(const StringRecord& s) override { return blockHasRoom(counts_[static_cast<std::size_t>(s.block)]++); }

  bool body(const StringRecord& s) override {
    const std::size_t b = static_cast<std::size_t>(s.block);
    if (!seen_[b].insert(std::string(s.name)).second) return true;  // compared by its first string
    const int32_t slot = a_.findName(s.block, a_.hashedName(s.name));
    if (slot < 0) {
      onlyInB.push_back({s.block, std::string(s.name)});
      return true;
    }
    matched[b].insert(slot);
    order.emplace_back(s.block, slot);
    if (a_.slotBytes(s.block, slot) ==
        std::string_view(reinterpret_cast<const char*>(s.bytes), static_cast<std::size_t>(s.layout.length)))
      ++identical;
    else
      different.push_back({s.block, std::string(s.name)});
    return true;
  }

  std::vector<Entry> onlyInB, different;
  std::array<std::set<int32_t>, kBlockCount> matched;
  std::vector<std::pair<int32_t, int32_t>> order;
  int64_t identical = 0;

 private:
  const StringTable& a_;
  std::array<std::set<std::string>, kBlockCount> seen_;
  std::array<int32_t, kBlockCount> counts_{};
};

}  // namespace

int diffCommand(Command& c) {
  const std::string& pathA = c.files[0];
  const std::string& pathB = c.files[1];
  StringTable a;
  OrderedLoader loader(a, noProgress());
  if (std::optional<Fault> fault = readDatabase(c.env, pathA, loader)) {
    c.complain(*fault);
    return kTrouble;
  }
  Comparer comparer(a);
  if (std::optional<Fault> fault = readDatabase(c.env, pathB, comparer)) {
    c.complain(*fault);
    return kTrouble;
  }
  std::vector<Entry> onlyInA;
  for (const auto& [block, slot] : loader.order) {
    if (comparer.matched[static_cast<std::size_t>(block)].count(slot) != 0) continue;
    onlyInA.push_back({block, std::string(a.slotName(block, slot))});
  }
  const bool same = onlyInA.empty() && comparer.onlyInB.empty() && comparer.different.empty();
  const bool reordered = same && comparer.order != loader.order;

  if (c.json) {
    JsonWriter json(c.out);
    auto list = [&](const char* key, const std::vector<Entry>& entries) {
      json.key(key).beginArray();
      for (const Entry& e : entries) {
        json.beginObject().key("block").value(e.block);
        writeNameFields(json, e.name);
        json.endObject();
      }
      json.endArray();
    };
    json.beginObject();
    writePathFields(json, pathA, "a");
    writePathFields(json, pathB, "b");
    json.key("same").value(same);
    list("only_in_a", onlyInA);
    list("only_in_b", comparer.onlyInB);
    list("different", comparer.different);
    json.key("identical").value(comparer.identical).key("other_order").value(reordered).endObject().finish();
  } else {
    auto list = [&](const std::string& what, const std::vector<Entry>& entries) {
      for (const Entry& e : entries)
        c.print(what + ": block " + std::to_string(e.block) + " \"" + escapedName(e.name) + "\"\n");
    };
    list("only in " + pathA, onlyInA);
    list("only in " + pathB, comparer.onlyInB);
    list("different", comparer.different);
    c.print(std::to_string(comparer.identical) + " identical, " + std::to_string(onlyInA.size()) + " only in " +
            pathA + ", " + std::to_string(comparer.onlyInB.size()) + " only in " + pathB + ", " +
            std::to_string(comparer.different.size()) + " different\n");
    if (reordered) c.print("the same strings stand in another order\n");
  }
  return same ? kOk : kFound;
}

}  // namespace tessivar::sdbtool
