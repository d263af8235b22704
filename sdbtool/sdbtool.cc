#include "sdbtool/sdbtool.h"

#include <string_view>

#include "core/messages.h"
#include "sdbtool/commands.h"

namespace tessivar::sdbtool {

namespace {

const char kUsage[] =
    "Usage: sdbtool COMMAND [--json] ARGUMENTS\n"
    "\n"
    "Commands:\n"
    "  list DB                    the file header, every block and every string of DB\n"
    "  check [--strict] DB...     what a merge would refuse in each DB, and likely mistakes\n"
    "  diff A B                   the strings A and B do not share, by block and name\n"
    "  merge [--dry-run] OUT DB1 DB2...\n"
    "                             merges a load order into OUT, each later DB winning,\n"
    "                             and lists every conflict\n"
    "\n"
    "Options:\n"
    "  --json      one JSON document on standard output instead of text\n"
    "  --help      this help, or a command's with 'sdbtool COMMAND --help'\n";

struct CommandInfo {
  const char* name;
  int (*run)(Command&);
  int minFiles, maxFiles;  // maxFiles 0: any number
  const char* usage;
  const char* help;
};

const CommandInfo kCommands[] = {
    {"list", listCommand, 1, 1, "Usage: sdbtool list [--json] DB\n",
     "Shows the file header of DB (its database size field, and the bytes the blocks\n"
     "really take), each block (Block_ID, size field, string count, offset) and each\n"
     "string (index, offset, size, short or long form, name). Names show printable\n"
     "ASCII as it is and every other byte as \\xNN.\n"
     "\n"
     "Exit status: 0 listed whole, 1 the file is broken (listed up to the fault),\n"
     "2 trouble (it cannot be opened or read, a usage error).\n"},
    {"check", checkCommand, 1, 0, "Usage: sdbtool check [--strict] [--json] DB...\n",
     "Reads each DB by exactly the rules a merge reads a foreground with, and prints\n"
     "ok with its counts, or its fault in the merge's words with where it is (block,\n"
     "string, byte offset). Also warns about what a merge accepts but is very likely\n"
     "a mistake: size fields that disagree with the bytes after them, a Block_ID met\n"
     "again, a name met again in its block, a size field that looks written in the\n"
     "other form, an empty name.\n"
     "\n"
     "  --strict   warnings fail too\n"
     "\n"
     "Exit status: 0 a merge accepts every DB, 1 it would refuse one (or, with\n"
     "--strict, one has a warning), 2 a usage error.\n"},
    {"diff", diffCommand, 2, 2, "Usage: sdbtool diff [--json] A B\n",
     "Compares A and B by block and name: the names only in A, only in B, and in both\n"
     "with different bytes, how many are identical, and a note when the same strings\n"
     "stand in another order. A name held twice in a block is compared by its first\n"
     "string.\n"
     "\n"
     "Exit status: 0 the two hold the same strings, 1 they differ, 2 trouble.\n"},
    {"merge", mergeCommand, 3, 0, "Usage: sdbtool merge [--dry-run] [--json] OUT DB1 DB2...\n",
     "Merges a load order into OUT: every later DB wins. OUT gets exactly what\n"
     "'tessivar DB1 DB2 T1', then 'tessivar T1 DB3 T2', ... leave in the last file,\n"
     "and is replaced as safely as tessivar replaces its output. Prints, per block,\n"
     "how many strings came from each DB, and every conflict: a name held by more\n"
     "than one DB with different bytes, with the DB whose version won and those whose\n"
     "versions were dropped. Identical duplicates are counted, not listed.\n"
     "\n"
     "  --dry-run  merge and report, but write nothing\n"
     "\n"
     "Exit status: 0 merged, 1 a DB is broken or OUT cannot be written, 2 a usage\n"
     "error.\n"},
};

int usageError(TextSink& err, const std::string& what, const char* usage) {
  err.write("sdbtool: " + what + "\n" + usage + "Try 'sdbtool --help' for more.\n", TextKind::kText);
  return kTrouble;
}

}  // namespace

int run(const std::vector<std::string>& args, Env& env, TextSink& out, TextSink& err) {
  if (args.empty()) return usageError(err, "no command given", kUsage);
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    out.write(kUsage, TextKind::kText);
    return kOk;
  }
  const CommandInfo* info = nullptr;
  for (const CommandInfo& c : kCommands)
    if (args[0] == c.name) info = &c;
  if (info == nullptr) return usageError(err, "unknown command '" + args[0] + "'", kUsage);

  Command command{env, out, err, {}};
  bool optionsEnd = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnd || a.size() < 2 || a[0] != '-') {
      command.files.push_back(a);
    } else if (a == "--") {
      optionsEnd = true;
    } else if (a == "--help" || a == "-h") {
      out.write(std::string(info->usage) + "\n" + info->help, TextKind::kText);
      return kOk;
    } else if (a == "--json") {
      command.json = true;
    } else if (a == "--strict" && info->run == checkCommand) {
      command.strict = true;
    } else if (a == "--dry-run" && info->run == mergeCommand) {
      command.dryRun = true;
    } else {
      return usageError(err, std::string(info->name) + ": unknown option '" + a + "'", info->usage);
    }
  }
  const int count = static_cast<int>(command.files.size());
  if (count < info->minFiles || (info->maxFiles != 0 && count > info->maxFiles))
    return usageError(err, std::string(info->name) + ": " + (count < info->minFiles ? "too few" : "too many") +
                               " files",
                      info->usage);
  return info->run(command);
}

void Command::complain(const std::string& file, const std::string& text) {
  err.write("sdbtool: " + file + ": " + text + "\n", TextKind::kText);
}

int exitCodeOf(const Fault& fault) { return fault.isTrouble() ? kTrouble : kFound; }

int reportFailure(TextSink& err, const Fault& fault) {
  err.write("sdbtool: " + safePath(faultLine(fault)) + "\n", TextKind::kText);
  return exitCodeOf(fault);
}

void Command::complain(const Fault& fault) { complain(fault.path, faultLineWithPlace(fault)); }

}  // namespace tessivar::sdbtool
