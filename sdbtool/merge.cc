// sdbtool merge: a whole load order into one database, with its conflicts.
#include <map>
#include <set>

#include "core/database_writer.h"
#include "core/load_order.h"
#include "core/messages.h"
#include "sdbtool/commands.h"

namespace tessivar::sdbtool {

namespace {

// The mistakes a load order is easily given: a file named twice, and an
// output that is one of the inputs. A file is the one the system says,
// however its paths are spelled (./a.sdb, a link to it).
void warnAboutTheOrder(Command& c, const std::vector<std::string>& inputs) {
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
    if (j < 0) continue;
    const std::string& first = inputs[static_cast<std::size_t>(j)];
    c.warn(first == inputs[i] ? safePath(inputs[i]) + " stands more than once in the load order"
                              : safePath(inputs[i]) + " is " + safePath(first) + " again in the load order");
  }
  // A dry run replaces nothing.
  if (c.dryRun) return;
  const int64_t input = earlier(identityOf(c.output), c.output, inputs.size());
  if (input < 0) return;
  const std::string& same = inputs[static_cast<std::size_t>(input)];
  c.warn("the output " + safePath(c.output) + " is also an input" + (same == c.output ? "" : " (" + safePath(same) + ")") +
         "; it is replaced once the merge is complete");
}

}  // namespace

int mergeCommand(Command& c) {
  const std::vector<std::string>& inputs = c.files;
  warnAboutTheOrder(c, inputs);
  LoadOrderMerge merge;
  std::optional<Fault> fault;
  if (std::optional<MergeFailure> failure = merge.run(c.env, inputs))
    fault = failure->fault;
  else if (!c.dryRun)
    fault = writeDatabaseFile(c.env, merge.table(), c.output);
  if (fault) return c.failedToWrite(*fault);

  const MergeModel& model = merge.model();
  const StringTable& table = merge.table();
  for (const auto& [input, count] : model.trailing)
    c.warn(safePath(inputs[static_cast<std::size_t>(input)]) + ": " + trailingBytesLine(count));
  if (c.json) {
    JsonWriter json(c.out);
    json.beginObject();
    writePathFields(json, c.output, "output");
    json.key("written").value(!c.dryRun);
    writeMergeFields(json, merge, inputs, c.sources, c.decoder);
    json.key("exit_code").value(kOk).endObject().finish();
    return kOk;
  }

  std::vector<std::string> shown;
  for (const std::string& in : inputs) shown.push_back(safePath(in));
  auto file = [&](int32_t input) { return shown[static_cast<std::size_t>(input)]; };
  std::size_t total = 0;
  for (const MergeModel::Block& b : model.blocks) total += b.sources.size();
  c.print(std::string(c.dryRun ? "would write" : "wrote") + (c.output.empty() ? "" : " " + safePath(c.output)) +
          ": " + counted(static_cast<int64_t>(total), "string") + " in " +
          counted(static_cast<int64_t>(model.blocks.size()), "block") + " from " +
          counted(static_cast<int64_t>(inputs.size()), "file") + "\n");
  for (const MergeModel::Block& b : model.blocks) {
    std::map<int32_t, int64_t> counts;
    for (int32_t source : b.sources) ++counts[source];
    std::string line = "block " + std::to_string(b.id) + ": " + counted(static_cast<int64_t>(b.sources.size()), "string");
    const char* separator = ": ";
    for (const auto& [source, count] : counts) {
      line += separator + groupedNumber(count) + " from " + file(source);
      separator = ", ";
    }
    c.print(line + "\n");
    if (!c.sources) continue;
    for (std::size_t slot = 0; slot < b.sources.size(); ++slot)
      c.print("  " + std::to_string(slot) + " " + c.shownName(table.slotName(b.id, static_cast<int32_t>(slot))) +
              " from " + file(b.sources[slot]) + "\n");
  }
  for (const Conflict& k : model.conflicts) {
    std::string line = "conflict in block " + std::to_string(k.block) + " " +
                       c.shownName(table.slotName(k.block, k.slot)) + ": " + file(k.winner) + " wins over ";
    for (std::size_t i = 0; i < k.losers.size(); ++i) line += (i == 0 ? "" : ", ") + file(k.losers[i]);
    c.print(line + "\n");
  }
  auto bytesOf = [](const Repeat& r) { return r.identical ? "(the same bytes)" : "(other bytes)"; };
  for (const Repeat& r : model.repeats)
    c.print("repeat in block " + std::to_string(r.block) + " " + c.shownName(table.slotName(r.block, r.slot)) + ": " +
            file(r.input) + " holds it again; " +
            (r.stands ? "its strings " + std::to_string(r.keptString) + " and " + std::to_string(r.laterString) +
                            " both stand " + bytesOf(r)
                      : "its string " + std::to_string(r.keptString) + " stays, string " +
                            std::to_string(r.laterString) + " " + bytesOf(r) + " is dropped") +
            "\n");
  c.print(counted(static_cast<int64_t>(model.conflicts.size()), "conflict") + ", " +
          counted(static_cast<int64_t>(model.repeats.size()), "repeat") + ", " +
          counted(model.identicalDuplicates, "identical duplicate") + " dropped, " +
          counted(model.namelessDropped, "string") + " without a name dropped\n");
  return kOk;
}

}  // namespace tessivar::sdbtool
