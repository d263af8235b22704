#include "web/page_answer.h"

#include "core/database_check.h"
#include "core/database_writer.h"
#include "core/json_writer.h"
#include "core/load_order.h"
#include "core/messages.h"
#include "core/report_json.h"

namespace tessivar::web {

const char kMergedPath[] = "merged.sdb";

namespace {

LoadOrderMerge& loadOrderMerge() {  // its tables are made once
  static LoadOrderMerge merge;
  return merge;
}

void writeMerge(JsonWriter& json, Env& files, Env& out, const std::vector<std::string>& order) {
  LoadOrderMerge& merge = loadOrderMerge();
  std::optional<Fault> fault;
  if (std::optional<MergeFailure> failure = merge.run(files, order))
    fault = failure->fault;
  else
    fault = writeDatabaseFile(out, merge.table(), kMergedPath);
  if (fault) {
    json.key("merge").null().key("merge_error").value(safePath(faultLineWithPlace(*fault)));
    return;
  }
  json.key("merge").beginObject();
  writeMergeFields(json, merge, order, true);
  json.endObject().key("merge_error").null();
}

}  // namespace

std::string answerLoadOrder(Env& files, Env& out, const std::vector<std::string>& order) {
  StringSink sink;
  JsonWriter json(sink);
  json.beginObject().key("files").beginArray();
  bool allGood = true;
  for (const std::string& file : order) {
    const CheckReport report = checkDatabase(files, file);
    allGood &= !report.fault.has_value();
    json.beginObject();
    writeCheckFields(json, report);
    json.endObject();
  }
  json.endArray();
  if (order.size() >= 2 && allGood)
    writeMerge(json, files, out, order);
  else
    json.key("merge").null().key("merge_error").null();
  json.endObject();
  return sink.text();
}

}  // namespace tessivar::web
