/*
 * Builds the JSON answers the page shows: each file's check plus the load-order merge, the mod
 * delta between two databases, and every version of one name along a load order. answerLoadOrder
 * hands the shared merge a ChecksAlongside, so each file's check sees its records while the merge
 * reads them, and a file without a finished report is checked again on its own. The merge and
 * answerDelta's string table are function-local statics that outlast each call. Files go to `out`
 * only when no fault stopped the work, and each answer is written through a JsonWriter into a
 * StringSink and returned as text.
 */
#include "web/page_answer.h"

#include <memory>
#include <optional>

#include "core/database_check.h"
#include "core/delta.h"
#include "core/database_reader.h"
#include "core/name_finder.h"
#include "core/database_writer.h"
#include "core/json_writer.h"
#include "core/load_order.h"
#include "core/merge_rules.h"
#include "core/messages.h"
#include "core/shown_changes.h"
#include "core/version_diff.h"
#include "core/report_json.h"

namespace tessivar::web {

const char kMergedPath[] = "merged.sdb";
const char kDeltaPath[] = "mod.sdb";

namespace {

LoadOrderMerge& loadOrderMerge() {  // its tables are made once
  // Being static, whatever one call leaves in the merge is still there at the next; writeMerge
  // reads merge.table() right after the run that filled it.
  static LoadOrderMerge merge;
  return merge;
}

// Each file checked while the merge reads it: a file is read once where
// all is well. A file the merge did not read whole on its own terms is
// checked apart.
class ChecksAlongside final : public LoadOrderMerge::Alongside {
 public:
  // One DatabaseCheck per file, at the same index the merge uses as `input`, which is the file's
  // position in `order`.
  ChecksAlongside(Env& env, const std::vector<std::string>& order)
      : env_(env), checks_(order.size()), reports_(order.size()) {
    for (std::size_t i = 0; i < order.size(); ++i) checks_[i] = std::make_unique<DatabaseCheck>(order[i]);
  }
  DatabaseVisitor* visitorFor(int32_t input) override { return &checks_[static_cast<std::size_t>(input)]->visitor(); }
  // A report is kept only when the file was read without fault, and the check is released either
  // way once its file is done.
  void finished(int32_t input, const std::optional<Fault>& fault) override {
    if (!fault) reports_[static_cast<std::size_t>(input)] = checks_[static_cast<std::size_t>(input)]->finish(env_, fault);
    checks_[static_cast<std::size_t>(input)].reset();
  }
  CheckReport report(const std::vector<std::string>& order, std::size_t input) {
    // The stored report is moved out, so each input is asked for once, as answerLoadOrder's loop
    // does.
    if (reports_[input]) return std::move(*reports_[input]);
    // Without a kept report (the merge did not run, or faulted on this file) the file is read
    // again by a check of its own.
    return checkDatabase(env_, order[input]);
  }

 private:
  Env& env_;
  std::vector<std::unique_ptr<DatabaseCheck>> checks_;
  std::vector<std::optional<CheckReport>> reports_;
};

// Emits both "merge" and "merge_error", exactly one of them null; merged.sdb is written only when
// the merge succeeded, and a failed write is reported like a failed merge.
void writeMerge(JsonWriter& json, Env& out, LoadOrderMerge& merge, const std::optional<MergeFailure>& failure,
                const std::vector<std::string>& order, const NameDecoder* decoder) {
  std::optional<Fault> fault;
  if (failure)
    fault = failure->fault;
  else
    fault = writeDatabaseFile(out, merge.table(), kMergedPath);
  if (fault) {
    json.key("merge").null().key("merge_error").value(safePath(faultLineWithPlace(*fault)));
    return;
  }
  json.key("merge").beginObject();
  writeMergeFields(json, merge, order, true, decoder, true);
  json.endObject().key("merge_error").null();
}

}  // namespace

std::string versionsOf(Env& files, const std::vector<std::string>& order, int32_t block, std::string_view name,
                       const NameDecoder* decoder) {
  StringSink sink;
  JsonWriter json(sink);
  struct Version {
    int32_t input, string;
    std::string bytes;
  };
  std::vector<Version> versions;
  for (std::size_t input = 0; input < order.size(); ++input) {
    NameFinder copies(name, block, [&](const StringRecord& s) {
      versions.push_back(Version{static_cast<int32_t>(input), s.index,
                                 std::string(reinterpret_cast<const char*>(s.bytes), static_cast<std::size_t>(s.layout.length))});
    });
    // NameFinder gathers each string of `name` in `block`, tagged with the file's index. The first
    // read fault ends the answer with an empty "versions", dropping whatever earlier files gave.
    if (std::optional<Fault> fault = readDatabase(files, order[input], copies)) {
      json.beginObject().key("versions").beginArray().endArray().key("fault");
      writeFault(json, *fault);
      json.endObject();
      return sink.text();
    }
  }
  std::vector<int32_t> holders;
  for (const Version& v : versions) holders.push_back(v.input);
  // Yields one flag per entry of `holders`, read below by the same index as `versions`.
  const std::vector<bool> stands = standingCopies(holders, static_cast<int32_t>(order.size()) - 1, !name.empty());
  // The winner: the latest file's first version that stands.
  const Version* winner = nullptr;
  // The strict `>` keeps the first standing version among those of equal input. Standing versions
  // from inputs 0, 2, 2 make the first at input 2 the winner.
  for (std::size_t i = 0; i < versions.size(); ++i)
    if (stands[i] && (winner == nullptr || versions[i].input > winner->input)) winner = &versions[i];
  json.beginObject().key("versions").beginArray();
  for (std::size_t i = 0; i < versions.size(); ++i) {
    const Version& v = versions[i];
    json.beginObject().key("input").value(v.input).key("string").value(v.string);
    json.key("size").value(static_cast<int64_t>(v.bytes.size())).key("bytes_hex").value(hexOf(v.bytes));
    json.key("stands").value(static_cast<bool>(stands[i]));
    // Its text after the name, run by run as changed against the winner.
    json.key("text").beginArray();
    // When nothing stands, or for the winner itself, the whole text after the name is one "equal"
    // run, and "differs" and "changes" are null.
    if (winner == nullptr || &v == winner) {
      json.beginObject().key("kind").value("equal").key("text").value(readableName(restAfterName(v.bytes), decoder));
      json.key("winner_text").value("").endObject().endArray();
      json.key("differs").null().key("changes").null();
    } else {
      const VersionChanges changes = compareVersions(v.bytes, winner->bytes, decoder);
      for (const ShownRun& run : shownRuns(v.bytes, winner->bytes, changes, decoder)) {
        json.beginObject().key("kind").value(changeKindName(run.kind)).key("text").value(run.text);
        json.key("winner_text").value(run.winnerText).endObject();
      }
      json.endArray();
      writeChanges(json, v.bytes, winner->bytes, changes);
    }
    json.endObject();
  }
  json.endArray().key("fault").null().endObject();
  return sink.text();
}

// The static table is reused by each call and is written to kDeltaPath only when makeDelta
// succeeds.
std::string answerDelta(Env& files, Env& out, const ModInputs& inputs, const NameDecoder* decoder) {
  static StringTable table;
  Delta delta;
  std::optional<Fault> fault;
  if (std::optional<DeltaFailure> failure = makeDelta(files, inputs.original, inputs.modified, table, delta)) {
    fault = failure->fault;
    // The fault names the input by its shown name: input 0 is the original, any other the
    // modified.
    fault->path = failure->input == 0 ? inputs.originalShown : inputs.modifiedShown;
  } else {
    fault = writeDatabaseFile(out, table, kDeltaPath);
  }
  StringSink sink;
  JsonWriter json(sink);
  json.beginObject();
  if (fault) {
    json.key("delta").null().key("fault");
    writeFault(json, *fault);
    json.key("fault_line").value(safePath(faultLineWithPlace(*fault)));
  } else {
    json.key("delta").beginObject().key("line").value(deltaLine(delta, inputs.originalShown, inputs.modifiedShown));
    writeDeltaFields(json, delta, inputs.originalShown, inputs.modifiedShown, decoder);
    json.key("block_lines").beginArray();
    for (const DeltaBlock& b : delta.blocks) json.value(deltaBlockLine(b));
    json.endArray().endObject().key("fault").null();
  }
  json.endObject();
  return sink.text();
}

std::string answerLoadOrder(Env& files, Env& out, const std::vector<std::string>& order, const NameDecoder* decoder) {
  StringSink sink;
  JsonWriter json(sink);
  json.beginObject().key("files").beginArray();
  // The merge first, each file checked as it reads it.
  ChecksAlongside checks(files, order);
  LoadOrderMerge& merge = loadOrderMerge();
  std::optional<MergeFailure> failure;
  // The merge runs only with two or more files and must finish before the reports are read, since
  // the checks fill them during the run.
  if (order.size() >= 2) failure = merge.run(files, order, &checks);
  bool allGood = true;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const CheckReport report = checks.report(order, i);
    // Any faulted file check keeps the merge out of the answer, even when the merge itself
    // succeeded.
    allGood &= !report.fault.has_value();
    json.beginObject();
    writeCheckFields(json, report, decoder);
    json.endObject();
  }
  json.endArray();
  if (order.size() >= 2 && allGood)
    writeMerge(json, out, merge, failure, order, decoder);
  else
    json.key("merge").null().key("merge_error").null();
  json.endObject();
  return sink.text();
}

}  // namespace tessivar::web
