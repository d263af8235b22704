// sdbtool find: every file of a load order that holds a name, and the one a
// merge keeps.
#include <map>

#include "core/database_reader.h"
#include "core/merge_rules.h"
#include "core/name_finder.h"
#include "core/messages.h"
#include "sdbtool/commands.h"

namespace tessivar::sdbtool {

namespace {

struct Hit {
  int32_t input, block, index;
  int64_t offset;
};

}  // namespace

int findCommand(Command& c) {
  std::vector<Hit> hits;
  for (std::size_t i = 0; i < c.files.size(); ++i) {
    const auto input = static_cast<int32_t>(i);
    NameFinder finder(*c.name, c.block, [&](const StringRecord& s) { hits.push_back({input, s.block, s.index, s.offset}); });
    if (std::optional<Fault> fault = readDatabase(c.env, c.files[i], finder)) {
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
  // Which copies stand is the merge's own rule, asked block by block; the
  // hits are in load order, then in file order.
  std::map<int32_t, std::vector<std::size_t>> byBlock;
  for (std::size_t i = 0; i < hits.size(); ++i) byBlock[hits[i].block].push_back(i);
  std::vector<bool> standing(hits.size(), false);
  const auto last = static_cast<int32_t>(c.files.size()) - 1;
  for (const auto& [block, members] : byBlock) {
    std::vector<int32_t> holders;
    for (std::size_t i : members) holders.push_back(hits[i].input);
    const std::vector<bool> stands = standingCopies(holders, last, !c.name->empty());
    for (std::size_t k = 0; k < members.size(); ++k) standing[members[k]] = stands[k];
  }
  auto wins = [&](const Hit& h) { return standing[static_cast<std::size_t>(&h - hits.data())]; };
  const int code = hits.empty() ? kFound : kOk;
  if (c.json) {
    JsonWriter json(c.out);
    json.beginObject();
    c.writeName(json, *c.name);
    json.key("found").beginArray();
    for (const Hit& h : hits) {
      json.beginObject();
      writePathFields(json, c.files[static_cast<std::size_t>(h.input)]);
      json.key("input").value(h.input).key("block").value(h.block).key("string").value(h.index);
      json.key("offset").value(h.offset).key("wins").value(wins(h)).endObject();
    }
    json.endArray().key("exit_code").value(code).endObject().finish();
    return code;
  }
  if (hits.empty()) {
    c.print(c.shownName(*c.name) + ": in none of the files\n");
    return code;
  }
  for (const Hit& h : hits)
    c.print(safePath(c.files[static_cast<std::size_t>(h.input)]) + ": block " + std::to_string(h.block) + ", string " +
            std::to_string(h.index) + " at offset " + std::to_string(h.offset) + (wins(h) ? ": wins" : "") + "\n");
  return code;
}

}  // namespace tessivar::sdbtool
