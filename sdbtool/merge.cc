// sdbtool merge: a whole load order into one database, with its conflicts.
#include <map>

#include "core/database_writer.h"
#include "core/load_order.h"
#include "core/messages.h"
#include "sdbtool/commands.h"

namespace tessivar::sdbtool {

int mergeCommand(Command& c) {
  const std::string& outPath = c.files[0];
  const std::vector<std::string> inputs(c.files.begin() + 1, c.files.end());
  LoadOrderMerge merge;
  if (std::optional<MergeFailure> failure = merge.run(c.env, inputs)) {
    c.complain(failure->fault);
    return kFound;
  }
  if (!c.dryRun) {
    if (std::optional<Fault> fault = writeDatabaseFile(c.env, merge.table(), outPath)) {
      c.complain(*fault);
      return kFound;
    }
  }

  const MergeModel& model = merge.model();
  std::size_t total = 0;
  for (const MergeModel::Block& b : model.blocks) total += b.sources.size();
  auto fromCounts = [&](const MergeModel::Block& b) {
    std::map<int32_t, int64_t> counts;
    for (int32_t source : b.sources) ++counts[source];
    return counts;
  };

  if (c.json) {
    JsonWriter json(c.out);
    json.beginObject();
    writePathFields(json, outPath, "output");
    json.key("written").value(!c.dryRun);
    writeMergeFields(json, merge, inputs, false);
    json.endObject().finish();
    return kOk;
  }

  c.print(std::string(c.dryRun ? "would write " : "wrote ") + outPath + ": " +
          counted(static_cast<int64_t>(total), "string") + " in " +
          counted(static_cast<int64_t>(model.blocks.size()), "block") + " from " +
          counted(static_cast<int64_t>(inputs.size()), "file") + "\n");
  for (const MergeModel::Block& b : model.blocks) {
    std::string line = "block " + std::to_string(b.id) + ": " + counted(static_cast<int64_t>(b.sources.size()), "string");
    const char* separator = ": ";
    for (const auto& [source, count] : fromCounts(b)) {
      line += separator + std::to_string(count) + " from " + inputs[static_cast<std::size_t>(source)];
      separator = ", ";
    }
    c.print(line + "\n");
  }
  for (const Conflict& k : model.conflicts) {
    std::string line = "conflict in block " + std::to_string(k.block) + " \"" +
                       escapedName(merge.table().slotName(k.block, k.slot)) + "\": " +
                       inputs[static_cast<std::size_t>(k.winner)] + " wins over ";
    for (std::size_t i = 0; i < k.losers.size(); ++i)
      line += (i == 0 ? "" : ", ") + inputs[static_cast<std::size_t>(k.losers[i])];
    c.print(line + "\n");
  }
  c.print(counted(static_cast<int64_t>(model.conflicts.size()), "conflict") + ", " +
          counted(model.identicalDuplicates, "identical duplicate") + " dropped, " +
          counted(model.namelessDropped, "string") + " without a name dropped\n");
  return kOk;
}

}  // namespace tessivar::sdbtool
