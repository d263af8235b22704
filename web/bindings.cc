// The page's way into the core: the files the user dropped are held in
// memory by name, and one call checks each and merges them in load order.
// Everything comes back as one JSON document; the merged bytes stay here
// until the page asks for them.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/database_check.h"
#include "core/env.h"
#include "core/json_writer.h"
#include "core/load_order.h"
#include "core/passes.h"

namespace tessivar::web {

namespace {

// The dropped files, by the name the page shows.
class PageFiles final : public Env {
 public:
  std::map<std::string, std::string> files;

  std::unique_ptr<ByteSource> openInput(const std::string& path) override {
    auto it = files.find(path);
    if (it == files.end()) return nullptr;
    return std::make_unique<MemorySource>(it->second);
  }
  std::unique_ptr<OutputFile> createOutput(const std::string&) override { return nullptr; }
};

class MergedBytes final : public OutputFile {
 public:
  explicit MergedBytes(std::string& bytes) : bytes_(bytes) {}
  bool write(const uint8_t* data, std::size_t size) override {
    bytes_.append(reinterpret_cast<const char*>(data), size);
    return true;
  }
  bool commit() override { return true; }

 private:
  std::string& bytes_;
};

PageFiles& pageFiles() {
  static PageFiles env;
  return env;
}

LoadOrderMerge& loadOrder() {
  static LoadOrderMerge merge;
  return merge;
}

std::string merged;    // the bytes to save
std::string document;  // the last answer

void writeMerge(JsonWriter& json, const std::vector<std::string>& order) {
  merged.clear();
  std::optional<MergeFailure> failure = loadOrder().run(pageFiles(), order);
  if (failure) {
    json.key("merge").null().key("merge_error").value(mergeFailureLine(*failure, order));
    return;
  }
  StringTable& table = loadOrder().table();
  MergedBytes out(merged);
  Progress quiet;
  (void)writeDatabase(table, out, quiet, "merged");
  const MergeModel& model = loadOrder().model();

  // Which strings won a conflict, and over whom.
  std::map<std::pair<int32_t, int32_t>, const Conflict*> conflicts;
  for (const Conflict& c : model.conflicts) conflicts[{c.block, c.slot}] = &c;

  json.key("merge").beginObject().key("bytes").value(static_cast<int64_t>(merged.size()));
  json.key("conflicts").value(static_cast<int64_t>(model.conflicts.size()));
  json.key("identical_duplicates").value(model.identicalDuplicates);
  json.key("nameless_dropped").value(model.namelessDropped);
  std::vector<int64_t> perFile(order.size(), 0);
  json.key("blocks").beginArray();
  for (const MergeModel::Block& b : model.blocks) {
    json.beginObject().key("block").value(b.id).key("strings").beginArray();
    for (std::size_t slot = 0; slot < b.sources.size(); ++slot) {
      ++perFile[static_cast<std::size_t>(b.sources[slot])];
      json.beginObject().key("from").value(b.sources[slot]);
      json.key("name").value(escapedName(table.slotName(b.id, static_cast<int32_t>(slot))));
      auto c = conflicts.find({b.id, static_cast<int32_t>(slot)});
      if (c != conflicts.end()) {
        json.key("won_over").beginArray();
        for (int32_t loser : c->second->losers) json.value(loser);
        json.endArray();
      }
      json.endObject();
    }
    json.endArray().endObject();
  }
  json.endArray().key("per_file").beginArray();
  for (int64_t n : perFile) json.value(n);
  json.endArray().endObject().key("merge_error").null();
}

}  // namespace

}  // namespace tessivar::web

using namespace tessivar;
using namespace tessivar::web;

extern "C" {

// Holds a copy of a dropped file under its name.
void tessivar_add_file(const char* name, const uint8_t* bytes, std::size_t size) {
  pageFiles().files[name] = std::string(reinterpret_cast<const char*>(bytes), size);
}

void tessivar_remove_file(const char* name) { pageFiles().files.erase(name); }

// Checks every file of the load order (names one per line) and, with two or
// more that all hold to the format, merges them. Gives back the JSON answer.
const char* tessivar_analyze(const char* lines) {
  std::vector<std::string> order;
  std::string rest = lines;
  for (std::size_t end; !rest.empty(); rest = end == std::string::npos ? "" : rest.substr(end + 1)) {
    end = rest.find('\n');
    order.push_back(rest.substr(0, end));
  }
  StringSink sink;
  JsonWriter json(sink);
  json.beginObject().key("files").beginArray();
  bool allGood = true;
  for (const std::string& file : order) {
    const CheckReport report = checkDatabase(pageFiles(), file);
    allGood &= !report.fault.has_value();
    json.beginObject().key("name").value(file).key("ok").value(!report.fault.has_value());
    json.key("line").value(checkLine(report));
    json.key("strings").value(report.strings);
    json.key("warnings").beginArray();
    for (const Warning& w : report.warnings) json.value(warningLine(w));
    json.endArray().endObject();
  }
  json.endArray();
  if (order.size() >= 2 && allGood)
    writeMerge(json, order);
  else
    json.key("merge").null().key("merge_error").null();
  json.endObject();
  document = sink.text();
  return document.c_str();
}

const uint8_t* tessivar_merged_data() { return reinterpret_cast<const uint8_t*>(merged.data()); }
std::size_t tessivar_merged_size() { return merged.size(); }

}  // extern "C"
