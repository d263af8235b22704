/*
 * Merges a load order over a base database so that a mod's copy of a base string counts as no
 * change. Each mod becomes a delta against the base. WithDeltas holds these deltas in memory under
 * names of their own and passes every other path on to the files. The base and the deltas are then
 * merged in load order. A plain merge of the same inputs runs first, and the two results are
 * compared name by name.
 */
#include "core/base_merge.h"

#include <map>
#include <memory>

#include "core/database_writer.h"
#include "core/delta.h"

namespace tessivar {

namespace {

// The inputs' deltas, held in memory under names no file has; every other
// path is the files'.
class WithDeltas final : public Env {
 public:
  explicit WithDeltas(Env& files) : files_(files) {}

  // The leading 0x01 byte keeps these names apart from the files' paths; input 2 is held as
  // "\x01delta 2".
  static std::string nameOf(std::size_t input) { return std::string("\x01") + "delta " + std::to_string(input); }

  Status openInput(const std::string& path, std::unique_ptr<ByteSource>& input) override {
    const auto it = deltas_.find(path);
    if (it == deltas_.end()) return files_.openInput(path, input);
    input = std::make_unique<MemorySource>(it->second);
    return {};
  }
  Status createOutput(const std::string& path, std::unique_ptr<OutputFile>& output) override {
    // Every created output is held in memory, and Held empties an earlier one of the same name.
    output = std::make_unique<Held>(deltas_[path]);
    return {};
  }
  Status identify(const std::string& path, FileIdentity& identity) override {
    if (deltas_.count(path) == 0) return files_.identify(path, identity);
    identity = FileIdentity{UINT64_MAX, std::hash<std::string>()(path)};
    return {};
  }

 private:
  class Held final : public OutputFile {
   public:
    explicit Held(std::string& bytes) : bytes_(bytes) { bytes_.clear(); }
    Status write(const uint8_t* data, std::size_t size) override {
      bytes_.append(reinterpret_cast<const char*>(data), size);
      return {};
    }
    Status commit() override { return {}; }

   private:
    std::string& bytes_;
  };
  Env& files_;
  std::map<std::string, std::string> deltas_;
};

}  // namespace

std::optional<MergeFailure> mergeOverBase(Env& env, const std::vector<std::string>& inputs, LoadOrderMerge& merge,
                                          LoadOrderMerge& plain, BaseMergeReport& report) {
  report = BaseMergeReport();
  report.identicalToBase.assign(inputs.size(), 0);
  // The plain merge's failure is not reported; it only skips the comparison at the end.
  const bool plainMerged = !plain.run(env, inputs).has_value();

  WithDeltas deltas(env);
  std::vector<std::string> order = {inputs[0]};
  {
    StringTable table;
    for (std::size_t input = 1; input < inputs.size(); ++input) {
      Delta delta;
      if (std::optional<DeltaFailure> failure = makeDelta(env, inputs[0], inputs[input], table, delta))
        return MergeFailure{failure->fault, failure->input == 0 ? 0 : static_cast<int32_t>(input)};
      for (const DeltaBlock& b : delta.blocks) report.identicalToBase[input] += b.unchanged;
      order.push_back(WithDeltas::nameOf(input));
      // Written through deltas, so it lands in memory under its name, ready for merge.run.
      if (std::optional<Fault> fault = writeDatabaseFile(deltas, table, order.back()))
        return MergeFailure{*fault, static_cast<int32_t>(input)};
    }
  }
  if (std::optional<MergeFailure> failure = merge.run(deltas, order)) {
    // A fault of a delta is one of its mod's.
    if (failure->input > 0) failure->fault.path = inputs[static_cast<std::size_t>(failure->input)];
    return failure;
  }
  if (!plainMerged) return std::nullopt;

  // Where the two merges keep other bytes of a name, the plain order put a
  // copy of the base's version over another mod's change.
  const StringTable& kept = merge.table();
  const StringTable& reverted = plain.table();
  for (const MergeModel::Block& b : merge.model().blocks) {
    const MergeModel::Block* other = nullptr;
    for (const MergeModel::Block& p : plain.model().blocks)
      if (p.id == b.id) other = &p;
    if (other == nullptr) continue;
    for (int32_t slot = 0; slot < static_cast<int32_t>(b.sources.size()); ++slot) {
      const std::string_view name = kept.slotName(b.id, slot);
      // Only the slot that findName gives for its name counts, so a name held in several slots is
      // checked once.
      if (name.empty() || kept.findName(b.id, kept.hashedName(name)) != slot) continue;
      const int32_t at = reverted.findName(b.id, reverted.hashedName(name));
      // Skips names that the plain merge lacks or holds with the same bytes.
      if (at < 0 || reverted.slotBytes(b.id, at) == kept.slotBytes(b.id, slot)) continue;
      report.kept.push_back(BaseMergeReport::KeptChange{b.id, std::string(name), b.sources[static_cast<std::size_t>(slot)],
                                                        other->sources[static_cast<std::size_t>(at)]});
    }
  }
  return std::nullopt;
}

}  // namespace tessivar
