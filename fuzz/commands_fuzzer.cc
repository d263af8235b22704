// Fuzzes what sdbtool and the page do with any bytes. The input is a mode
// byte, then up to four files separated by the bytes FF FE FD:
//
//   mode 0, check:  its fault and offset are the foreground reader's; a file
//                   it accepts, written back, checks clean of every warning
//                   a writer cannot leave;
//   mode 1, JSON:   every command's --json output parses and carries the
//                   run's exit code;
//   mode 2, merge:  a load order of three or four files merges to exactly
//                   what chained two-file runs leave;
//   mode 3, page:   the page's answer parses, and what it saves is the
//                   load order merge;
//   mode 4, find:   every string find calls a winner is in the merge, from
//                   the file --sources says, and nothing else is;
//   mode 5, text:   a file a merge accepts, exported as text and imported
//                   again, is the same file, in the encoding the file's
//                   last byte picks.
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/database_check.h"
#include "core/database_reader.h"
#include "core/database_writer.h"
#include "core/load_order.h"
#include "core/table_loaders.h"
#include "core/text_form.h"
#include "sdbtool/sdbtool.h"
#include "system/code_pages.h"
#include "tessivar/driver.h"
#include "tessivar/exit_codes.h"
#include "testing/json.h"
#include "testing/memory_env.h"
#include "web/page_answer.h"

using namespace tessivar;

namespace {

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "fault: %s\n", what);
  std::abort();
}

std::vector<std::string> split(std::string_view bytes) {
  static const std::string_view kSeparator("\xff\xfe\xfd", 3);
  std::vector<std::string> files;
  while (files.size() < 3) {
    const std::size_t at = bytes.find(kSeparator);
    if (at == std::string_view::npos) break;
    files.emplace_back(bytes.substr(0, at));
    bytes.remove_prefix(at + kSeparator.size());
  }
  files.emplace_back(bytes);
  return files;
}

StringTable& table() {
  static StringTable t;
  return t;
}

void checkAgreesWithTheReader(MemoryEnv& env, const std::string& path) {
  const CheckReport report = checkDatabase(env, path);
  table().clear();
  ForegroundLoader loader(table());
  const std::optional<Fault> read = readDatabase(env, path, loader);
  if (read.has_value() != report.fault.has_value()) fault("check and the reader disagree on a fault");
  if (read) {
    if (read->kind != report.fault->kind || read->offset != report.fault->offset) fault("another fault or offset");
    return;
  }
  // Written back by the writer: sizes agree, each block once, nothing after.
  if (writeDatabaseFile(env, table(), "rewritten")) fault("an accepted file cannot be written back");
  const CheckReport again = checkDatabase(env, "rewritten");
  if (again.fault) fault("a written file is refused");
  for (const Warning& w : again.warnings)
    if (w.kind == Warning::Kind::kDatabaseSize || w.kind == Warning::Kind::kBlockSize ||
        w.kind == Warning::Kind::kRepeatedBlock || w.kind == Warning::Kind::kTrailingBytes)
      fault("a written file warns of what a writer never leaves");
}

void jsonParses(MemoryEnv& env, std::vector<std::string> args) {
  args.insert(args.begin(), "--json");
  StringSink out, err;
  const int code = sdbtool::run(args, env, out, err);
  const testing::Json document = testing::Json::parse(out.text());  // throws, and so fails, on bad JSON
  if (document["exit_code"].number() != code) fault("the document's exit code is not the run's");
  args.erase(args.begin());
  StringSink text, textErr;
  if (sdbtool::run(args, env, text, textErr) != code) fault("text and JSON runs end differently");
}

// The chained two-file runs: T1 = f0 under f1, T2 = T1 under f2, ...
int chained(MemoryEnv& env, std::size_t count, std::string& result) {
  std::string below = "f0";
  for (std::size_t i = 1; i < count; ++i) {
    const std::string out = "t" + std::to_string(i);
    StringSink sink;
    const int code = runTool({below, "f" + std::to_string(i), out}, env, sink, table());
    if (code != 0) return code;
    below = out;
  }
  result = env.files.at(below);
  return 0;
}

// For every name the files hold, find's winners in each block, by input,
// are the strings the merge's sources give that name there.
void findAgreesWithTheMerge(MemoryEnv& env, const std::vector<std::string>& paths, const LoadOrderMerge& merge) {
  std::set<std::string> names;
  for (const std::string& path : paths) {
    struct Names final : DatabaseVisitor {
      bool body(const StringRecord& s) override {
        if (found.size() < 24) found.emplace(s.name);
        return true;
      }
      std::set<std::string> found;
    } reader;
    readDatabase(env, path, reader);
    names.insert(reader.found.begin(), reader.found.end());
  }
  for (const std::string& name : names) {
    std::vector<std::string> args = {"--json", "find", "--", name};
    args.insert(args.end(), paths.begin(), paths.end());
    StringSink out, err;
    sdbtool::run(args, env, out, err);
    std::map<std::pair<int64_t, int64_t>, int> winners, sources;  // (block, input) -> strings
    const testing::Json found = testing::Json::parse(out.text());
    for (const testing::Json& hit : found["found"].array())
      if (hit["wins"].boolean()) ++winners[{hit["block"].number(), hit["input"].number()}];
    for (const MergeModel::Block& b : merge.model().blocks)
      for (std::size_t slot = 0; slot < b.sources.size(); ++slot)
        if (merge.table().slotName(b.id, static_cast<int32_t>(slot)) == name) ++sources[{b.id, b.sources[slot]}];
    if (winners != sources) fault("find's winners are not what the merge keeps");
  }
}

void textGivesBackTheFile(MemoryEnv& env, const std::string& path) {
  if (checkDatabase(env, path).fault) return;
  static const char* const kEncodings[] = {"ascii", "utf-8", "cp1252", "cp932", "cp936"};
  const std::string& bytes = env.files.at(path);
  const char* encoding = kEncodings[bytes.empty() ? 0 : static_cast<unsigned char>(bytes.back()) % 5];
  std::unique_ptr<NameDecoder> decoder = std::string_view(encoding) == kNoEncoding ? nullptr : openNameDecoder(encoding);
  TextFormCounts counts;
  if (exportDatabase(env, path, decoder.get(), encoding, "text", counts)) fault("export refused what a merge accepts");
#ifdef TESSIVAR_HAS_IMPORT
  auto open = [](std::string_view name, std::unique_ptr<NameDecoder>& d) {
    d = name == kNoEncoding ? nullptr : openNameDecoder(std::string(name));
    return name == kNoEncoding || d != nullptr;
  };
  if (importDatabase(env, "text", "back", open, counts)) fault("import refused what export wrote");
  if (env.files.at("back") != bytes) fault("import of the export is another file");
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int mode = data[0] % 6;
  const std::vector<std::string> contents = split({reinterpret_cast<const char*>(data + 1), size - 1});
  MemoryEnv env;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    paths.push_back("f" + std::to_string(i));
    env.files[paths.back()] = contents[i];
  }
  static LoadOrderMerge merge;
  switch (mode) {
    case 0:
      for (const std::string& path : paths) checkAgreesWithTheReader(env, path);
      break;
    case 1:
      jsonParses(env, {"list", paths[0]});
      jsonParses(env, {"check", paths[0], "missing"});
      jsonParses(env, {"check", "--as", "background", paths[0]});
      if (paths.size() >= 2) jsonParses(env, {"diff", paths[0], paths[1]});
      if (paths.size() >= 2) jsonParses(env, {"find", "Fireball", paths[0], paths[1]});
      jsonParses(env, {"merge", "--dry-run", "--sources", paths[0], paths.back()});
      break;
    case 2: {
      if (paths.size() < 3) break;
      std::string expected;
      const int code = chained(env, paths.size(), expected);
      const std::optional<MergeFailure> failure = merge.run(env, paths);
      if (failure.has_value() != (code != 0)) fault("the load order merge and chained runs disagree on success");
      if (failure && static_cast<int>(exitCodeOf(failure->fault)) != code) fault("they fail another way");
      if (failure) break;
      MemoryEnv out;
      if (writeDatabaseFile(out, merge.table(), "m")) fault("the load order merge cannot be written");
      if (out.files.at("m") != expected) fault("the load order merge wrote other bytes than chained runs");
      break;
    }
    case 3: {
      MemoryEnv saved;
      const testing::Json answer = testing::Json::parse(web::answerLoadOrder(env, saved, paths));
      if (answer["merge"].isNull()) {
        if (saved.files.count(web::kMergedPath) != 0) fault("the page saved a failed merge");
        break;
      }
      if (merge.run(env, paths)) fault("the page merged what the load order merge refuses");
      MemoryEnv out;
      if (writeDatabaseFile(out, merge.table(), "m")) fault("the load order merge cannot be written");
      if (saved.files.at(web::kMergedPath) != out.files.at("m")) fault("the page saves other bytes");
      break;
    }
    case 4:
      if (paths.size() < 2 || merge.run(env, paths)) break;
      findAgreesWithTheMerge(env, paths, merge);
      break;
    case 5:
      textGivesBackTheFile(env, paths[0]);
      break;
  }
  return 0;
}
