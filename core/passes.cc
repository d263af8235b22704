/*
 * Each pass hands the run's shared table to readDatabase with a visitor, or to the writer; loading
 * and merging differ only in the visitor.
 */
#include "core/passes.h"

#include "core/database_writer.h"
#include "core/table_loaders.h"

namespace tessivar {

std::optional<Fault> loadForeground(Run& run, const std::string& path) {
  ForegroundLoader loader(run.table, run.watcher);
  return readDatabase(run.env, path, loader);
}

// Same read as loadForeground; the visitor alone decides which strings enter the table.
std::optional<Fault> mergeBackground(Run& run, const std::string& path) {
  BackgroundMerger merger(run.table, run.watcher);
  return readDatabase(run.env, path, merger);
}

std::optional<Fault> writeOutput(Run& run, const std::string& path) {
  return writeDatabaseFile(run.env, run.table, path, run.progress);
}

}  // namespace tessivar
