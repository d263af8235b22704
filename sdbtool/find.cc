// sdbtool find: every file of a load order that holds a name, and the one a
// merge keeps.
#include <map>

#include "core/database_reader.h"
#include "core/merge_rules.h"
#include "core/name_finder.h"
#include "core/messages.h"
#include "core/mod_list.h"
#include "core/shown_changes.h"
#include "core/version_diff.h"
#include "sdbtool/commands.h"

namespace tessivar::sdbtool {

namespace {

struct Hit {
  int32_t group, input, block, index;  // input: within its group
  int64_t offset;
  std::string path;
  std::string bytes;  // with --versions: the string, whole
};

// A version's bytes and, against the one that stands, its changes.
void writeVersion(JsonWriter& json, const Hit& hit, const Hit* stands, const VersionChanges& changes) {
  json.key("bytes_hex").value(hexOf(hit.bytes));
  if (stands == nullptr)
    json.key("differs").null().key("changes").null();
  else
    writeChanges(json, hit.bytes, stands->bytes, changes);
}

}  // namespace

int findCommand(Command& c) {
  // The load orders to look through: the files given, or with mod folders
  // each database's files in the mods that hold it.
  std::vector<std::vector<std::string>> groups;
  if (c.modFolders) {
    std::vector<ModDatabase> databases;
    if (std::optional<Fault> fault = findModDatabases(c.env, c.files, databases)) {
      c.complain(*fault);
      return exitCodeOf(*fault);
    }
    for (const ModDatabase& d : databases) groups.push_back(d.files);
  } else {
    groups.push_back(c.files);
  }
  std::vector<Hit> hits;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (std::size_t i = 0; i < groups[g].size(); ++i) {
      const std::string& path = groups[g][i];
      NameFinder finder(*c.name, c.block, [&](const StringRecord& s) {
        hits.push_back({static_cast<int32_t>(g), static_cast<int32_t>(i), s.block, s.index, s.offset, path,
                        c.versions ? std::string(reinterpret_cast<const char*>(s.bytes),
                                                 static_cast<std::size_t>(s.layout.length))
                                   : std::string()});
      });
      if (std::optional<Fault> fault = readDatabase(c.env, path, finder)) {
        const int code = exitCodeOf(*fault);
        if (c.json) {
          JsonWriter json(c.out);
          json.beginObject();
          c.writeName(json, *c.name);
          json.key("fault");
          writeFault(json, *fault);
          json.key("exit_code").value(code).endObject().finish();
        }
        c.complain(*fault);
        return code;
      }
    }
  }
  // Which copies stand is the merge's own rule, asked block by block of
  // each load order; the hits are in load order, then in file order.
  std::map<std::pair<int32_t, int32_t>, std::vector<std::size_t>> byBlock;
  for (std::size_t i = 0; i < hits.size(); ++i) byBlock[{hits[i].group, hits[i].block}].push_back(i);
  std::vector<bool> standing(hits.size(), false);
  for (const auto& [where, members] : byBlock) {
    std::vector<int32_t> holders;
    for (std::size_t i : members) holders.push_back(hits[i].input);
    const auto last = static_cast<int32_t>(groups[static_cast<std::size_t>(where.first)].size()) - 1;
    const std::vector<bool> stands = standingCopies(holders, last, !c.name->empty());
    for (std::size_t k = 0; k < members.size(); ++k) standing[members[k]] = stands[k];
  }
  auto wins = [&](const Hit& h) { return standing[static_cast<std::size_t>(&h - hits.data())]; };
  // Each version against the first that stands in its block and load
  // order, where one does.
  std::vector<const Hit*> standsFor(hits.size(), nullptr);
  std::vector<VersionChanges> changes(hits.size());
  if (c.versions)
    for (const auto& [where, members] : byBlock) {
      const Hit* first = nullptr;
      for (std::size_t i : members)
        if (standing[i] && first == nullptr) first = &hits[i];
      for (std::size_t i : members) {
        if (first == nullptr || &hits[i] == first) continue;
        standsFor[i] = first;
        changes[i] = compareVersions(hits[i].bytes, first->bytes, c.decoder);
      }
    }
  const int code = hits.empty() ? kFound : kOk;
  if (c.json) {
    JsonWriter json(c.out);
    json.beginObject();
    c.writeName(json, *c.name);
    json.key("found").beginArray();
    for (const Hit& h : hits) {
      json.beginObject();
      writePathFields(json, h.path);
      json.key("input").value(h.input).key("block").value(h.block).key("string").value(h.index);
      json.key("offset").value(h.offset).key("wins").value(wins(h));
      if (c.versions) writeVersion(json, h, standsFor[&h - hits.data()], changes[&h - hits.data()]);
      json.endObject();
    }
    json.endArray().key("exit_code").value(code).endObject().finish();
    return code;
  }
  if (hits.empty()) {
    c.print(c.shownName(*c.name) + ": in none of the files\n");
    return code;
  }
  const ChangeMarks marks = c.colours ? ChangeMarks::kColours : ChangeMarks::kBrackets;
  for (const Hit& h : hits) {
    const std::size_t i = static_cast<std::size_t>(&h - hits.data());
    std::string line = safePath(h.path) + ": block " + std::to_string(h.block) + ", string " + std::to_string(h.index) +
                       " at offset " + std::to_string(h.offset) + (wins(h) ? ": wins" : "");
    if (standsFor[i] != nullptr) line += differsNote(differingBytes(h.bytes, standsFor[i]->bytes), std::string());
    c.print(line + "\n");
    if (!c.versions) continue;
    c.print(standsFor[i] == nullptr ? shownVersion(h.bytes, c.decoder, "  ")
                                    : shownChanges(h.bytes, standsFor[i]->bytes, changes[i], c.decoder, marks, "  "));
  }
  return code;
}

}  // namespace tessivar::sdbtool
