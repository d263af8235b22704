/*
 * Finds the database files below a row of mod folders, groups them by their case-folded path, and
 * merges or copies each into one output folder. collect walks one folder tree in sorted name
 * order; findModDatabases runs it over every mod in load order and gathers each key's files, and
 * putOverBase may then put the game's own file first. mergeModList takes that list: a database
 * that one mod holds is checked and copied, the others are merged, and every output is prepared
 * first and committed only after all databases have succeeded.
 */
#include "core/mod_list.h"

#include <algorithm>
#include <map>
#include <memory>

#include "core/database_check.h"
#include "core/database_writer.h"

namespace tessivar {

namespace {

// Folds only ASCII A to Z; bytes above 0x7F stay as they are.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Every database below `folder`, by its path below `top`.
std::optional<Fault> collect(Env& env, const std::string& folder, const std::string& below,
                             std::vector<std::pair<std::string, std::string>>& out) {
  std::vector<FolderEntry> entries;
  // A folder that cannot be listed ends the whole walk with kCannotOpen and the system's reason;
  // what was gathered so far stays in out.
  if (Status listed = env.listFolder(folder, entries); !listed.ok()) {
    Fault f{Fault::Kind::kCannotOpen, folder};
    f.reason = listed.reason();
    return f;
  }
  // Sorted, so that the first spelling met is the same on every system.
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  for (const FolderEntry& entry : entries) {
    const std::string path = folder + "/" + entry.name;
    // At the top `below` is empty, so no relative path ever starts with a slash: "a" and then
    // "a/b.sdb".
    const std::string relative = below.empty() ? entry.name : below + "/" + entry.name;
    if (entry.folder) {
      // A fault anywhere below stops the walk at once.
      if (std::optional<Fault> fault = collect(env, path, relative, out)) return fault;
    } else if (isDatabaseName(entry.name)) {
      out.emplace_back(relative, path);
    }
  }
  return std::nullopt;
}

// Copies a file byte for byte into an output, flushed but not yet in place.
Status copyInto(Env& env, const std::string& from, OutputFile& to, Fault::Kind& kind) {
  std::unique_ptr<ByteSource> source;
  if (Status opened = env.openInput(from, source); !opened.ok()) {
    kind = Fault::Kind::kCannotOpen;
    return opened;
  }
  // Copies in chunks of 256 KiB; a read that gives 0 bytes is taken as the end of the file.
  std::vector<uint8_t> buffer(256 * 1024);
  for (;;) {
    std::size_t got = 0;
    if (Status read = source->read(buffer.data(), buffer.size(), got); !read.ok()) {
      kind = Fault::Kind::kCannotRead;
      return read;
    }
    if (got == 0) break;
    if (Status written = to.write(buffer.data(), got); !written.ok()) {
      kind = Fault::Kind::kCannotWrite;
      return written;
    }
  }
  // Set before prepare, so that a failed flush is reported as a fault in writing the output.
  kind = Fault::Kind::kCannotWrite;
  return to.prepare();
}

std::string folderOf(const std::string& path) {
  // "out/a/b.sdb" gives "out/a"; a path with no slash gives "".
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

bool isDatabaseName(std::string_view name) {
  // Needs more than four bytes, so a file named just ".sdb" is not a database; for "Mod.SDB" the
  // last four bytes fold to ".sdb", so it is one.
  return name.size() > 4 && databaseKey(name.substr(name.size() - 4)) == ".sdb";
}

std::string databaseKey(std::string_view path) {
  std::string key(path);
  std::transform(key.begin(), key.end(), key.begin(), lower);
  return key;
}

std::optional<Fault> findDatabaseFiles(Env& env, const std::string& folder, std::vector<std::string>& paths) {
  std::vector<std::pair<std::string, std::string>> files;
  if (std::optional<Fault> fault = collect(env, folder, "", files)) return fault;
  // The relative paths only set the order here; the readable paths are added after whatever paths
  // already held.
  for (auto& [relative, path] : files) paths.push_back(std::move(path));
  return std::nullopt;
}

std::optional<Fault> findModDatabases(Env& env, const std::vector<std::string>& mods, std::vector<ModDatabase>& found) {
  found.clear();
  // Maps a key to its index in found. The indexes hold only because found is not sorted until
  // every mod has been read.
  std::map<std::string, std::size_t> byKey;
  for (std::size_t mod = 0; mod < mods.size(); ++mod) {
    std::vector<std::pair<std::string, std::string>> files;
    if (std::optional<Fault> fault = collect(env, mods[mod], "", files)) return fault;
    for (const auto& [relative, path] : files) {
      // The first mod that holds a key gives the database its spelling of the path; later mods
      // only add themselves.
      const auto [at, added] = byKey.emplace(databaseKey(relative), found.size());
      if (added) found.push_back(ModDatabase{relative, {}, {}});
      ModDatabase& database = found[at->second];
      // A mod holding two spellings of one name holds it once: its first.
      if (!database.mods.empty() && database.mods.back() == static_cast<int32_t>(mod)) continue;
      // Mods are read in ascending order, so this mod's entry for the key can only be the last
      // one, and checking the back is enough.
      database.mods.push_back(static_cast<int32_t>(mod));
      database.files.push_back(path);
    }
  }
  // Ordered by key, not by spelling: "B.sdb" and "a.sdb" come out as "a.sdb", then "B.sdb".
  std::sort(found.begin(), found.end(),
            [](const ModDatabase& a, const ModDatabase& b) { return databaseKey(a.path) < databaseKey(b.path); });
  return std::nullopt;
}

std::optional<Fault> putOverBase(Env& env, const std::string& baseFolder, std::vector<ModDatabase>& databases) {
  std::vector<ModDatabase> game;
  // The game's folder is read as a list of one mod, so its repeated spellings fold the same way
  // and files[0] is its first spelling.
  if (std::optional<Fault> fault = findModDatabases(env, {baseFolder}, game)) return fault;
  std::map<std::string, std::string> fileOf;
  for (const ModDatabase& d : game) fileOf.emplace(databaseKey(d.path), d.files[0]);
  for (ModDatabase& d : databases) {
    const auto base = fileOf.find(databaseKey(d.path));
    // A database that only one mod holds is left alone and is copied as it is.
    if (d.files.size() < 2 || base == fileOf.end()) continue;
    // The game's file takes index 0, with mod -1, so every mod's index in database.mods moves up
    // by one for these databases.
    d.mods.insert(d.mods.begin(), -1);
    d.files.insert(d.files.begin(), base->second);
    d.overBase = true;
  }
  return std::nullopt;
}

int32_t mergeModList(Env& env, const std::vector<ModDatabase>& databases, const std::string& outdir,
                     const std::function<void(const DatabaseOutcome&)>& report) {
  // Static, so both merges outlive the call; their tables are released after each merged database
  // has been reported.
  static LoadOrderMerge merge, plain;
  BaseMergeReport baseReport;
  struct Ready {
    const ModDatabase* database;
    std::string target;
    std::unique_ptr<OutputFile> output;  // complete and flushed, not yet in place
  };
  std::vector<Ready> outputs;
  int32_t failures = 0;
  // Counts the failure and reports it with no merge; `mod` is an index in database.mods, and -1
  // means the output.
  auto fail = [&](const ModDatabase& database, Fault fault, int32_t mod) {
    ++failures;
    report(DatabaseOutcome{database, nullptr, nullptr, std::move(fault), mod});
  };
  for (const ModDatabase& database : databases) {
    // With an empty outdir the target is empty and open makes no output, so each database is only
    // checked or merged, then reported.
    const std::string target = outdir.empty() ? std::string() : outdir + "/" + database.path;
    std::unique_ptr<OutputFile> output;
    auto open = [&]() -> std::optional<Fault> {
      if (target.empty()) return std::nullopt;
      Fault f{Fault::Kind::kCannotCreate, target};
      Status made = env.makeFolders(folderOf(target));
      if (made.ok()) made = env.createOutput(target, output);
      if (made.ok()) return std::nullopt;
      f.reason = made.reason();
      return f;
    };
    // The single file is checked first, so a copy is made only of a database that a merge would
    // take; a check fault concerns index 0.
    if (database.files.size() == 1) {
      // One mod holds it: it goes out as it is, once a merge would take it.
      const CheckReport check = checkDatabase(env, database.files[0]);
      if (check.fault) {
        fail(database, *check.fault, 0);
        continue;
      }
      if (std::optional<Fault> fault = open()) {
        fail(database, *fault, -1);
        continue;
      }
      if (output) {
        Fault::Kind kind;
        if (Status copied = copyInto(env, database.files[0], *output, kind); !copied.ok()) {
          // A write failure names the output, with index -1; an open or read failure names the
          // source file, with index 0.
          Fault f{kind, kind == Fault::Kind::kCannotWrite ? target : database.files[0]};
          f.reason = copied.reason();
          fail(database, f, kind == Fault::Kind::kCannotWrite ? -1 : 0);
          continue;
        }
        outputs.push_back(Ready{&database, target, std::move(output)});
      }
      report(DatabaseOutcome{database});
      continue;
    }
    // With overBase, each mod is read as changes to the game's file and baseReport is filled;
    // otherwise the files are merged in load order. failure->input is the index in database.mods
    // of the file at fault.
    const std::optional<MergeFailure> failure = database.overBase
                                                    ? mergeOverBase(env, database.files, merge, plain, baseReport)
                                                    : merge.run(env, database.files);
    if (failure) {
      fail(database, failure->fault, failure->input);
      continue;
    }
    if (std::optional<Fault> fault = open()) {
      fail(database, *fault, -1);
      continue;
    }
    if (output) {
      if (std::optional<Fault> fault = writeDatabase(merge.table(), *output, target, noProgress(), false)) {
        fail(database, *fault, -1);
        continue;
      }
      outputs.push_back(Ready{&database, target, std::move(output)});
    }
    // The outcome points at merge and baseReport, which are released or reused once report
    // returns, so report must not keep them.
    report(DatabaseOutcome{database, &merge, database.overBase ? &baseReport : nullptr});
    // The next database's merge starts from nothing, as the first did.
    merge.releaseTables();
    plain.releaseTables();
  }
  if (failures != 0) return failures;  // the outputs go unused, and nothing is replaced
  // Runs only when every database has succeeded. A commit failure is counted and reported, and the
  // later outputs are still committed.
  for (Ready& ready : outputs) {
    if (Status committed = ready.output->commit(); !committed.ok()) {
      Fault f{Fault::Kind::kCannotWrite, ready.target};
      f.reason = committed.reason();
      fail(*ready.database, f, -1);
    }
  }
  return failures;
}

}  // namespace tessivar
