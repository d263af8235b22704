// A player's mod list: a row of mod folders, each holding databases
// anywhere below it. A database is known by its path below its mod folder,
// whatever the letter case, as Windows knows it; each is merged over the
// mods that hold it, in load order, and written below one output folder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/fault.h"
#include "core/base_merge.h"
#include "core/load_order.h"

namespace tessivar {

struct ModDatabase {
  std::string path;                // below its mod folder, folders apart by /, spelled as the first mod spells it
  std::vector<int32_t> mods;       // the mods that hold it, in load order; -1: the game's own folder
  std::vector<std::string> files;  // its file in each, as a path to read
  // Its first file is the game's own, and each mod is read as its changes
  // to it (core/base_merge.h).
  bool overBase = false;
};

// Whether a file name is a database's: it ends in .sdb, in any case.
bool isDatabaseName(std::string_view name);

// The path as a database is known by: ASCII letters folded to lower case.
std::string databaseKey(std::string_view path);

// Every database file below a folder, by its path, in the order of their
// paths below it; the fault of a folder that cannot be read.
std::optional<Fault> findDatabaseFiles(Env& env, const std::string& folder, std::vector<std::string>& paths);

// Every database below the mod folders, ordered by key; the fault of a
// folder that cannot be read.
std::optional<Fault> findModDatabases(Env& env, const std::vector<std::string>& mods, std::vector<ModDatabase>& found);

// Puts the game's own database first in each database that two or more mods
// hold and the game's folder holds too, to be merged over it.
std::optional<Fault> putOverBase(Env& env, const std::string& baseFolder, std::vector<ModDatabase>& databases);

// What became of one database of a mod list.
struct DatabaseOutcome {
  const ModDatabase& database;
  // Held by one mod: its file, copied byte for byte. Else merged: the merge
  // (valid only during the call).
  const LoadOrderMerge* merge = nullptr;
  const BaseMergeReport* base = nullptr;  // merged over the game's own
  // It failed: the fault, and the index in database.mods of the mod it is
  // about (-1: the output).
  std::optional<Fault> fault = {};
  int32_t mod = -1;
};

// Merges the mod list database by database into `outdir` (nothing written
// when it is empty), telling `report` of each as it is done. Every output
// is made complete and flushed beside its place first; only when all are,
// each is put in place. With any failure none is, and all failures are told.
// Gives back how many failed.
int32_t mergeModList(Env& env, const std::vector<ModDatabase>& databases, const std::string& outdir,
                     const std::function<void(const DatabaseOutcome&)>& report);

}  // namespace tessivar
