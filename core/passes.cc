#include "core/passes.h"

#include "core/database_writer.h"
#include "core/table_loaders.h"

namespace tessivar {

namespace {

std::optional<Fault> readInto(Run& run, const std::string& path, DatabaseVisitor& visitor) {
  run.progress.readingFile(path);
  std::optional<Fault> fault = readDatabase(run.env, path, visitor);
  if (!fault) run.progress.fileRead(path);
  return fault;
}

}  // namespace

std::optional<Fault> loadForeground(Run& run, const std::string& path) {
  ForegroundLoader loader(run.table, run.progress);
  return readInto(run, path, loader);
}

std::optional<Fault> mergeBackground(Run& run, const std::string& path) {
  BackgroundMerger merger(run.table, run.progress);
  return readInto(run, path, merger);
}

std::optional<Fault> writeOutput(Run& run, const std::string& path) {
  return writeDatabaseFile(run.env, run.table, path, run.progress);
}

}  // namespace tessivar
