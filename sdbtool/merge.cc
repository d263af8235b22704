// sdbtool merge: a whole load order into one database, with its conflicts.
#include <algorithm>
#include <map>
#include <set>

#include "core/base_merge.h"
#include "core/database_writer.h"
#include "core/load_order.h"
#include "core/mod_list.h"
#include "core/messages.h"
#include "sdbtool/commands.h"

namespace tessivar::sdbtool {

using namespace std::literals;

namespace {

// The mistakes a load order is easily given: a file named twice, and an
// output that is one of the inputs. A file is the one the system says,
// however its paths are spelled (./a.sdb, a link to it). Gives, for each
// input, the first input that is the same file: itself, or an earlier one.
std::vector<int32_t> warnAboutTheOrder(Command& c, const std::vector<std::string>& inputs) {
  std::vector<int32_t> firstOf;
  std::vector<std::optional<FileIdentity>> files;
  auto identityOf = [&](const std::string& path) -> std::optional<FileIdentity> {
    FileIdentity identity;
    if (c.env.identify(path, identity).ok()) return identity;
    return std::nullopt;
  };
  // The earlier input that is the same file, or -1.
  auto earlier = [&](const std::optional<FileIdentity>& file, const std::string& path, std::size_t before) {
    for (std::size_t j = 0; j < before; ++j)
      if (file ? files[j] == file : inputs[j] == path) return static_cast<int64_t>(j);
    return int64_t{-1};
  };
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    files.push_back(identityOf(inputs[i]));
    const int64_t j = earlier(files.back(), inputs[i], i);
    firstOf.push_back(static_cast<int32_t>(j < 0 ? static_cast<int64_t>(i) : j));
    if (j < 0) continue;
    const std::string& first = inputs[static_cast<std::size_t>(j)];
    c.warn(first == inputs[i] ? safePath(inputs[i]) + " stands more than once in the load order"
                              : safePath(inputs[i]) + " is " + safePath(first) + " again in the load order");
  }
  // A dry run replaces nothing.
  if (c.dryRun) return firstOf;
  const int64_t input = earlier(identityOf(c.output), c.output, inputs.size());
  if (input < 0) return firstOf;
  const std::string& same = inputs[static_cast<std::size_t>(input)];
  c.warn("the output " + safePath(c.output) + " is also an input" + (same == c.output ? "" : " (" + safePath(same) + ")") +
         "; it is replaced once the merge is complete");
  return firstOf;
}

// The merge block by block, its conflicts and repeats, and their counts,
// each line after `indent`; inputs go by the names in `shown`, and a file
// that several inputs are (`firstOf`, where given) is named once among a
// version's losers. A report of tens of thousands of lines goes out in
// large pieces.
void printMerge(Command& c, const LoadOrderMerge& merge, const std::vector<std::string>& shown,
                const std::string& indent, const std::vector<int32_t>* firstOf = nullptr) {
  const MergeModel& model = merge.model();
  const StringTable& table = merge.table();
  std::string text;
  auto line = [&]() -> std::string& {
    if (text.size() >= (64 << 10)) {
      c.print(text);
      text.clear();
    }
    text += indent;
    return text;
  };
  auto file = [&](int32_t input) -> const std::string& { return shown[static_cast<std::size_t>(input)]; };
  auto name = [&](int32_t block, int32_t slot) { appendQuotedName(text, table.slotName(block, slot), c.decoder); };
  for (const MergeModel::Block& b : model.blocks) {
    std::map<int32_t, int64_t> counts;
    for (int32_t source : b.sources) ++counts[source];
    line() += "block " + std::to_string(b.id) + ": " + counted(static_cast<int64_t>(b.sources.size()), "string");
    const char* separator = ": ";
    for (const auto& [source, count] : counts) {
      text += separator + groupedNumber(count) + " from " + file(source);
      separator = ", ";
    }
    text += '\n';
    if (!c.sources) continue;
    for (std::size_t slot = 0; slot < b.sources.size(); ++slot) {
      line() += "  " + std::to_string(slot) + " ";
      name(b.id, static_cast<int32_t>(slot));
      text += " from " + file(b.sources[slot]) + "\n";
    }
  }
  // Who won over whom, made once for a run of conflicts alike.
  std::string outcome;
  const Conflict* outcomeOf = nullptr;
  std::vector<int32_t> listed;  // the files an outcome names
  std::string_view from;        // whose version the winner displaced, where several lost
  std::string tail;             // the outcome and the note on how much differs
  int32_t noteDiffers = -1;     // what the note in `tail` says
  auto sameOutcome = [&](const Conflict& a, const Conflict& b) {
    return a.winner == b.winner &&
           std::equal(model.loserSets.begin() + a.losersAt, model.loserSets.begin() + a.losersAt + model.loserWords(),
                      model.loserSets.begin() + b.losersAt);
  };
  std::string lead = indent + "conflict in block 0 ";
  char& blockDigit = lead[lead.size() - 2];
  static_assert(kBlockCount <= 10);
  for (const Conflict& k : model.conflicts) {
    if (outcomeOf == nullptr || !sameOutcome(*outcomeOf, k)) {
      outcome = ": " + file(k.winner) + " wins over ";
      std::string_view separator;
      listed.clear();
      model.forEachLoser(k, [&](int32_t loser) {
        const int32_t same = firstOf != nullptr ? (*firstOf)[static_cast<std::size_t>(loser)] : loser;
        if (std::find(listed.begin(), listed.end(), same) != listed.end()) return;
        listed.push_back(same);
        outcome += separator;
        outcome += file(loser);
        separator = ", "sv;
      });
      from = listed.size() > 1 ? std::string_view(file(model.latestLoser(k))) : std::string_view();
      outcomeOf = &k;
      noteDiffers = -1;
    }
    // The line's end, made again only where it changes: runs of conflicts
    // alike (a whole table rewritten) share it.
    if (k.differs != noteDiffers) {
      tail = outcome;
      appendDiffersNote(tail, k.differs, from);
      tail += '\n';
      noteDiffers = k.differs;
    }
    if (text.size() >= (64 << 10)) {
      c.print(text);
      text.clear();
    }
    blockDigit = static_cast<char>('0' + k.block);
    const std::string_view shownName = table.slotName(k.block, k.slot);
    if (c.decoder == nullptr && shownName.size() <= kShownNameLength && shownAsIs(shownName)) {
      // The line in one piece: the name goes out as it is, in quotes.
      const std::size_t at = text.size();
      text.resize(at + lead.size() + shownName.size() + 2 + tail.size());
      char* p = text.data() + at;
      p = std::copy(lead.begin(), lead.end(), p);
      *p++ = '"';
      p = std::copy(shownName.begin(), shownName.end(), p);
      *p++ = '"';
      std::copy(tail.begin(), tail.end(), p);
    } else {
      text += lead;
      name(k.block, k.slot);
      text += tail;
    }
  }
  auto bytesOf = [](const Repeat& r) { return r.identical ? "(the same bytes)" : "(other bytes)"; };
  for (const Repeat& r : model.repeats) {
    line() += "repeat in block " + std::to_string(r.block) + " ";
    name(r.block, r.slot);
    text += ": " + file(r.input) + " holds it again; " +
            (r.stands ? "its strings " + std::to_string(r.keptString) + " and " + std::to_string(r.laterString) +
                            " both stand " + bytesOf(r)
                      : "its string " + std::to_string(r.keptString) + " stays, string " +
                            std::to_string(r.laterString) + " " + bytesOf(r) + " is dropped") +
            "\n";
  }
  line() += counted(static_cast<int64_t>(model.conflicts.size()), "conflict") + ", " +
            counted(static_cast<int64_t>(model.repeats.size()), "repeat") + ", " +
            counted(model.identicalDuplicates, "identical duplicate") + " dropped, " +
            counted(model.namelessDropped, "string") + " without a name dropped\n";
  c.print(text);
}

// What reading each mod as its changes to the base did: the strings that
// were the base's own, and the changes that stand where the plain order
// would have put the base's version back.
void printBase(Command& c, const BaseMergeReport& base, const std::vector<std::string>& shown,
               const std::string& indent) {
  for (std::size_t input = 1; input < base.identicalToBase.size(); ++input)
    if (base.identicalToBase[input] != 0)
      c.print(indent + shown[input] + ": " + counted(base.identicalToBase[input], "string") + " in " + shown[0] +
              "'s own bytes, no change\n");
  for (const BaseMergeReport::KeptChange& k : base.kept)
    c.print(indent + "kept in block " + std::to_string(k.block) + " " + c.shownName(k.name) + ": " +
            shown[static_cast<std::size_t>(k.winner)] + "'s change; in the plain order " +
            shown[static_cast<std::size_t>(k.reverter)] + " would have put back " + shown[0] + "'s version\n");
}

void writeBase(Command& c, JsonWriter& json, const BaseMergeReport* base) {
  json.key("base");
  if (base == nullptr) {
    json.null();
    return;
  }
  json.beginObject().key("identical").beginArray();
  for (std::size_t input = 1; input < base->identicalToBase.size(); ++input)
    json.beginObject().key("input").value(static_cast<int64_t>(input)).key("strings").value(base->identicalToBase[input]).endObject();
  json.endArray().key("kept").beginArray();
  for (const BaseMergeReport::KeptChange& k : base->kept) {
    json.beginObject().key("block").value(k.block);
    c.writeName(json, k.name);
    json.key("winner").value(k.winner).key("reverter").value(k.reverter).endObject();
  }
  json.endArray().endObject();
}

// A mod list: each database merged over the mods that hold it, all written
// below OUT or none.
int mergeFolders(Command& c) {
  const std::vector<std::string>& mods = c.files;
  std::vector<ModDatabase> databases;
  std::optional<Fault> found = findModDatabases(c.env, mods, databases);
  if (!found && !c.base.empty()) found = putOverBase(c.env, c.base, databases);
  if (found) return c.failedToWrite(*found);
  auto modName = [&](int32_t mod) { return safePath(mod < 0 ? c.base : mods[static_cast<std::size_t>(mod)]); };
  auto modList = [&](const ModDatabase& d) {
    std::string list;
    for (int32_t mod : d.mods) list += (list.empty() ? "" : ", ") + modName(mod);
    return list;
  };
  StringSink unused;
  JsonWriter json(c.json ? c.out : unused);
  if (c.json) {
    json.beginObject();
    writePathFields(json, c.output, "output");
    json.key("mods").beginArray();
    for (const std::string& mod : mods) {
      json.beginObject();
      writePathFields(json, mod);
      json.endObject();
    }
    json.endArray().key("databases").beginArray();
  }
  int64_t merged = 0, copied = 0;
  int code = kOk;
  const int32_t failed = mergeModList(c.env, databases, c.dryRun ? std::string() : c.output, [&](const DatabaseOutcome& o) {
    const ModDatabase& d = o.database;
    if (o.fault) {
      code = std::max(code, exitCodeOf(*o.fault));
      c.complain(*o.fault);
    } else {
      ++(o.merge ? merged : copied);
    }
    if (c.json) {
      json.beginObject().key("database").value(safePath(d.path)).key("mods").beginArray();
      for (int32_t mod : d.mods) json.value(mod);
      json.endArray().key("copied").value(!o.merge && !o.fault);
      if (o.merge) writeMergeFields(json, *o.merge, d.files, c.sources, c.decoder);
      if (o.merge) writeBase(c, json, o.base);
      json.key("fault");
      if (o.fault)
        writeFault(json, *o.fault);
      else
        json.null();
      json.endObject();
      return;
    }
    if (o.fault) return;
    if (!o.merge) {
      c.print(safePath(d.path) + ": copied from " + modList(d) + ", the one mod that holds it\n");
      return;
    }
    c.print(safePath(d.path) + ": merged from " + modList(d) + "\n");
    std::vector<std::string> shown;
    for (int32_t mod : d.mods) shown.push_back(modName(mod));
    printMerge(c, *o.merge, shown, "  ");
    if (o.base) printBase(c, *o.base, shown, "  ");
  });
  const bool written = failed == 0 && !c.dryRun;
  if (c.json) {
    json.endArray().key("written").value(written).key("failed").value(static_cast<int64_t>(failed));
    json.key("exit_code").value(code).endObject().finish();
    return code;
  }
  const std::string counts = counted(static_cast<int64_t>(databases.size()), "database") + " from " +
                             counted(static_cast<int64_t>(mods.size()), "mod") + ": " + groupedNumber(merged) +
                             " merged, " + groupedNumber(copied) + " copied";
  if (failed != 0) {
    const std::string what = counted(failed, "database") + " of " +
                             counted(static_cast<int64_t>(databases.size()), "database") + " failed";
    if (c.dryRun)
      c.err.write("sdbtool: " + what + "\n", TextKind::kText);
    else
      c.complain(c.output, "nothing written: " + what);
    return code;
  }
  c.print(std::string(c.dryRun ? "would write" : "wrote") + (c.output.empty() ? "" : " " + safePath(c.output)) + ": " +
          counts + "\n");
  return code;
}

}  // namespace

int mergeCommand(Command& c) {
  if (c.modFolders) return mergeFolders(c);
  // With --base, the game's database comes first, and each mod counts by
  // its changes to it.
  std::vector<std::string> inputs = c.files;
  if (!c.base.empty()) inputs.insert(inputs.begin(), c.base);
  const std::vector<int32_t> firstOf = warnAboutTheOrder(c, inputs);
  static LoadOrderMerge merge, plain;
  BaseMergeReport base;
  std::optional<Fault> fault;
  if (std::optional<MergeFailure> failure =
          c.base.empty() ? merge.run(c.env, inputs) : mergeOverBase(c.env, inputs, merge, plain, base))
    fault = failure->fault;
  else if (!c.dryRun)
    fault = writeDatabaseFile(c.env, merge.table(), c.output);
  if (fault) return c.failedToWrite(*fault);

  const MergeModel& model = merge.model();
  // A file the order names twice is warned of once.
  for (const auto& [input, count] : model.trailing)
    if (firstOf[static_cast<std::size_t>(input)] == input)
      c.warn(safePath(inputs[static_cast<std::size_t>(input)]) + ": " + trailingBytesLine(count));
  if (c.json) {
    JsonWriter json(c.out);
    json.beginObject();
    writePathFields(json, c.output, "output");
    json.key("written").value(!c.dryRun);
    writeMergeFields(json, merge, inputs, c.sources, c.decoder);
    writeBase(c, json, c.base.empty() ? nullptr : &base);
    json.key("exit_code").value(kOk).endObject().finish();
    return kOk;
  }

  std::vector<std::string> shown;
  for (const std::string& in : inputs) shown.push_back(safePath(in));
  std::size_t total = 0;
  for (const MergeModel::Block& b : model.blocks) total += b.sources.size();
  c.print(std::string(c.dryRun ? "would write" : "wrote") + (c.output.empty() ? "" : " " + safePath(c.output)) +
          ": " + counted(static_cast<int64_t>(total), "string") + " in " +
          counted(static_cast<int64_t>(model.blocks.size()), "block") + " from " +
          counted(static_cast<int64_t>(inputs.size()), "file") + "\n");
  printMerge(c, merge, shown, "", &firstOf);
  if (!c.base.empty()) printBase(c, base, shown, "");
  return kOk;
}

}  // namespace tessivar::sdbtool
