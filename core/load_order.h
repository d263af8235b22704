// The merge of a whole load order: every later database wins. The result is
// exactly what chaining the two-file merge leaves:
//
//   merge(DB1 under DB2) = T1, merge(T1 under DB3) = T2, ...
//
// each later database being the foreground over the merge of those before
// it. Beside the merged table it keeps a plain record of where every string
// came from and which names were held in different versions.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/fault.h"
#include "core/string_table.h"

namespace tessivar {

class DatabaseVisitor;

// A name whose merge lost bytes: a version of it from another file was
// dropped, and no version that stands has its bytes. Identical copies are
// never a conflict, and a file never loses to itself.
struct Conflict {
  int32_t block;
  int32_t slot;      // where the first version that stands is in the result
  int32_t winner;    // the input it came from
  uint32_t losersAt; // where its losers' set starts in MergeModel::loserSets
  // How many bytes the version it displaced (the latest loser's) differs
  // by from it: differingBytes.
  int32_t differs;
};

// A name held more than once in a block of one file. The last input keeps
// every copy, as a foreground does; any other keeps its first copy and
// drops a later one for it, as chained merges do.
struct Repeat {
  int32_t block;
  int32_t slot;           // where the first copy is in the result
  int32_t input;
  int32_t keptString;     // the copies' indexes under their block headers
  int32_t laterString;
  bool stands;            // the later copy stands too (the last input)
  bool identical;         // the later copy's bytes are the first one's
};

struct MergeModel {
  // Per present block, ascending: the input each string came from, by slot.
  struct Block {
    int32_t id;
    std::vector<int32_t> sources;
  };
  std::vector<Block> blocks;
  // Ordered by block and slot of the version that stands. A conflict is
  // always between different inputs.
  std::vector<Conflict> conflicts;
  // The inputs that lost bytes in each conflict, as a set of bits over the
  // inputs: a few bytes a conflict, however many files lost.
  std::vector<uint64_t> loserSets;
  int32_t inputs = 0;
  // A conflict's losers, each once, in load order.
  std::vector<int32_t> losersOf(const Conflict& conflict) const;
  template <typename F>
  void forEachLoser(const Conflict& conflict, F&& f) const {
    for (std::size_t w = 0; w < loserWords(); ++w)
      for (uint64_t bits = loserSets[conflict.losersAt + w]; bits != 0; bits &= bits - 1)
        f(static_cast<int32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
  }
  // Words of loserSets a conflict takes.
  std::size_t loserWords() const { return (static_cast<std::size_t>(inputs) + 63) / 64; }
  // The latest input that lost to a conflict's winner: the version it
  // displaced, whose difference the conflict carries.
  int32_t latestLoser(const Conflict& conflict) const;
  // Ordered by block and slot of the first copy, then the later one.
  std::vector<Repeat> repeats;
  // Strings dropped whose bytes a string of the same name that stands has,
  // from another input.
  int64_t identicalDuplicates = 0;
  // Strings dropped because they have no name, which a background never adds.
  int64_t namelessDropped = 0;
  // Inputs with bytes after their end information, which a merge never
  // reads: the input and how many bytes.
  std::vector<std::pair<int32_t, int64_t>> trailing;
};

// Where a merge stopped: the fault, and the input it is about (the one
// being read, or the one the merge so far overflowed under).
struct MergeFailure {
  Fault fault;
  int32_t input;
};

class LoadOrderMerge {
 public:
  // Its tables are made once and reused by every run.
  LoadOrderMerge();
  ~LoadOrderMerge();

  // What else reads each file as the merge does, where a front end wants
  // more of it (a check) without reading it twice.
  class Alongside {
   public:
    virtual ~Alongside() = default;
    // The visitor that reads the input too, or null.
    virtual DatabaseVisitor* visitorFor(int32_t input) = 0;
    // The input's reading has ended, with the reader's fault or none. An
    // input is read once at most, and not at all where the merge stops
    // before it.
    virtual void finished(int32_t input, const std::optional<Fault>& fault) = 0;
  };

  // Merges two or more databases, the last winning. The result stays in
  // table() and model() until the next run.
  std::optional<MergeFailure> run(Env& env, const std::vector<std::string>& paths, Alongside* alongside = nullptr);

  const StringTable& table() const { return *current_; }
  // Gives the tables' memory back to the system, the result with it: a
  // run after another then takes no more than the first.
  void releaseTables();
  const MergeModel& model() const { return model_; }

 private:
  std::optional<MergeFailure> chainFailure(Env& env, const std::vector<std::string>& paths);

  std::unique_ptr<StringTable> current_, next_;
  MergeModel model_;
};

}  // namespace tessivar
