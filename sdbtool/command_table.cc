/*
 * Holds the static tables of commands, options and exit statuses behind sdbtool's parser and help,
 * and the lookups over them. Commands are found by exact name. An option's commands field is a
 * space-separated list of command names, or empty for every command, and takenBy matches whole
 * words in it. One option id may stand in several rows, each giving different help to different
 * commands, so takes asks whether any row with that id lists the command.
 */
#include "sdbtool/command_table.h"

#include "sdbtool/commands.h"

namespace tessivar::sdbtool {

namespace {

// The completion word that marks an option's value as a file name.
constexpr std::string_view kDbFiles = "FILE";

// Each row holds the name, operand synopsis, summary, help paragraphs, example, minimum and
// maximum operand counts, and runner. A maximum of 0 means no upper bound, so check takes one or
// more files and diff exactly two. Only help has no runner, and its operand completion is
// "COMMAND" instead of the default "FILE".
const CommandInfo kCommands[] = {
    {"list", "DB", "the file header, every block and every string of DB",
     "Shows the file header of DB (its database size field, and the bytes the\n"
     "blocks really take), each block (Block_ID, size field, string count,\n"
     "offset) and each string (index, offset, size, short or long form, name).\n"
     "A string the file ends inside is shown as cut.\n",
     "sdbtool list --block 3 --name Fire spells.sdb", 1, 1, listCommand},
    {"check", "DB...", "whether a merge accepts each DB, and likely mistakes",
     "Reads each DB by exactly the rules a merge reads it with, and prints ok\n"
     "with its counts, or its fault in the merge's words with where it is\n"
     "(block, string, byte offset) and, where a size field disagrees with the\n"
     "strings after it, the likely cause. Also warns about what a merge accepts\n"
     "but is very likely a mistake: size fields that disagree with the bytes\n"
     "after them, a Block_ID met again, a name met again in its block, a size\n"
     "field that looks written in the other form, an empty name, bytes after\n"
     "the end information.\n",
     "sdbtool check --as background base.sdb", 1, 0, checkCommand},
    {"diff", "A B", "the strings A and B do not share, by block and name",
     "Compares A and B by block and name: the names only in A, only in B, and\n"
     "in both with different bytes, how many are identical, and a note when the\n"
     "same strings stand in another order. A name held more than once in a\n"
     "block is compared copy by copy, the first with the first.\n"
     "\n"
     "Exit status: 0 the two hold the same strings, each as often; 1 they\n"
     "differ; 2 trouble, a broken input among it.\n",
     "sdbtool diff -q old/spells.sdb new/spells.sdb && echo same", 2, 2, diffCommand},
    {"merge", "DB1 DB2...", "merges a load order into OUT, each later DB winning",
     "Merges a load order into OUT: every later DB wins. OUT gets exactly what\n"
     "'tessivar DB1 DB2 T1', then 'tessivar T1 DB3 T2', ... leave in the last\n"
     "file, and is replaced as safely as tessivar replaces its output. Prints,\n"
     "per block, how many strings came from each DB, every conflict (a name\n"
     "held by more than one DB with different bytes: the DB whose version won\n"
     "and those whose versions were dropped) and every name a DB holds twice\n"
     "in a block whose later copy was dropped. Identical duplicates are\n"
     "counted, not listed.\n"
     "\n"
     "With mod folders, OUT is a folder: every database below the mods (a\n"
     "file named *.sdb, known by its path below its mod in any letter case)\n"
     "is merged over the mods that hold it, or copied from the one that\n"
     "does, to the same path below OUT. Every output is complete before any\n"
     "is put in place; if one database fails, none is.\n",
     "sdbtool merge -o merged.sdb base.sdb mod1.sdb mod2.sdb", 2, 0, mergeCommand},
    {"find", "NAME DB...", "every DB that holds NAME, and which one wins",
     "Shows every DB that holds a string named NAME (exactly, byte for byte),\n"
     "in which block, at which index and offset, and which one a merge of the\n"
     "DBs in this order keeps.\n",
     "sdbtool find Fireball base.sdb @mods.txt", 1, 0, findCommand},
    {"delta", "ORIGINAL MODIFIED", "what MODIFIED changes in ORIGINAL, as a mod",
     "Writes to OUT the smallest database that, merged over ORIGINAL (ORIGINAL\n"
     "first, OUT after it), gives the strings of MODIFIED: per block, every\n"
     "string of MODIFIED whose name ORIGINAL lacks there, or whose bytes differ\n"
     "from ORIGINAL's version of it. A mod made so wins only where it changes\n"
     "something. Prints, per block, how many strings were added, changed and\n"
     "left to ORIGINAL, and what a delta cannot say, with exit status 1: a\n"
     "name MODIFIED deleted (the merge brings it back), a string without a\n"
     "name, a name MODIFIED holds twice, and strings a merge would put in\n"
     "another order.\n",
     "sdbtool delta -o mymod.sdb spells.sdb edited/spells.sdb", 2, 2, deltaCommand},
    {"export", "DB", "DB as JSON text, which import turns back into DB",
     "Writes to OUT the text form of DB: one JSON object per block header and\n"
     "one line per string, in file order, with each string's form, lead bytes\n"
     "(hex), name and the rest of its payload as text in the --encoding\n"
     "(\\xHH for a byte that is no text there, \\\\ for a backslash). Size\n"
     "fields other than the ones the writer computes, and bytes after the end\n"
     "information, are kept in hex, so that import gives back DB byte for\n"
     "byte. A DB that check calls broken is refused with its fault.\n",
     "sdbtool export --encoding cp1252 -o spells.json spells.sdb", 1, 1, exportCommand},
    {"import", "TEXT", "the database a text form describes",
     "Writes to OUT the database that TEXT, made by export and perhaps edited,\n"
     "describes, in the encoding TEXT names. What was not edited comes back\n"
     "byte for byte; the size fields of edited strings and blocks are\n"
     "computed afresh. An error in TEXT is shown with its line and column,\n"
     "and nothing is written.\n",
     "sdbtool import -o spells.sdb spells.json", 1, 1, importCommand},
    {"repair", "DB", "a copy of DB mended of what check warns about",
     "Writes to OUT a copy of DB with its size fields recomputed, later copies\n"
     "of a name in a block dropped (kept with --keep-repeats), the strings of a\n"
     "Block_ID met again joined to its first block, and bytes after the end\n"
     "information dropped. Every change is listed; nothing else changes: kept\n"
     "strings keep their payloads and blocks their order. A DB that needs no\n"
     "repair is copied unchanged, and a DB that cannot be read to its end is\n"
     "refused.\n",
     "sdbtool repair -o fixed.sdb spells.sdb", 1, 1, repairCommand},
    {"help", "[COMMAND]", "a command's help, with an example",
     "Shows the help of COMMAND, or without one the list of commands.\n", "sdbtool help merge", 0, 1, nullptr,
     "COMMAND"},
};

// kOutput and kQuiet each appear twice, with different help for different commands. Lookup by long
// or short name returns the first row, which carries the same id. Rows with an empty command list
// (json, encoding, help, version, generate) are taken by every command. Only the output rows are
// marked required, and only generate is hidden.
const OptionInfo kOptions[] = {
    {OptionId::kOutput, 'o', "output", "OUT", "merge delta import repair", "the database to write", kDbFiles, true},
    {OptionId::kOutput, 'o', "output", "OUT", "export", "the text to write", kDbFiles, true},
    {OptionId::kAs, 0, "as", "foreground|background", "check",
     "read each DB as the foreground of a merge, where\n"
     "every string takes one of a block's 2000 slots (the\n"
     "default), or as the background, where only the first\n"
     "string of each name does",
     "foreground background"},
    {OptionId::kBlock, 0, "block", "N", "list find", "only block N", "0 1 2 3 4 5 6 7 8 9"},
    {OptionId::kName, 0, "name", "TEXT", "list", "only strings whose name holds TEXT", ""},
    {OptionId::kStrict, 0, "strict", "", "check", "warnings are findings too", ""},
    {OptionId::kDryRun, 0, "dry-run", "", "merge delta repair", "report, but write nothing (no -o needed)", ""},
    {OptionId::kKeepRepeats, 0, "keep-repeats", "", "repair", "keep the later copies of a name in a block", ""},
    {OptionId::kSources, 0, "sources", "", "merge", "list every string of the result with its DB", ""},
    {OptionId::kBase, 0, "base", "ORIGINAL", "merge",
     "the game's own database (with mod folders, its folder),\n"
     "merged first: a string a mod holds in ORIGINAL's very\n"
     "bytes is no change, and never wins over another mod's",
     kDbFiles},
    {OptionId::kVersions, 0, "versions", "", "find diff",
     "show each version's text after the name, its changes\n"
     "against the one that stands (diff: B's against A's)\n"
     "marked [-taken out-]{+put in+}",
     ""},
    {OptionId::kColor, 0, "color", "auto|always|never", "find diff",
     "mark changes in the terminal's colours: auto (where\n"
     "standard output is a terminal; the default), always\n"
     "or never",
     "auto always never"},
    {OptionId::kQuiet, 'q', "quiet", "", "check", "print only the files with a fault or a warning", ""},
    {OptionId::kQuiet, 'q', "quiet", "", "diff", "print nothing; only the exit status tells", ""},
    {OptionId::kJson, 0, "json", "", "", "one JSON document on standard output instead of text", ""},
    {OptionId::kEncoding, 0, "encoding", "NAME", "",
     "read names in the game's code page: cp1252, cp1251,\n"
     "cp1250, cp932, cp936 or utf-8 (default: the system's\n"
     "code page on Windows, escaped bytes elsewhere)",
     "cp1252 cp1251 cp1250 cp932 cp936 utf-8"},
    {OptionId::kHelp, 'h', "help", "", "", "this help (also /? and -?)", ""},
    {OptionId::kVersion, 0, "version", "", "", "the version", ""},
    {OptionId::kGenerate, 0, "generate", "man|bash-completion", "", "the man page or the bash completion", "", false,
     true},
};

// Codes and meanings in the order 0, 1, 2, matching kOk, kFound and kTrouble, listed once for
// every command.
const ExitStatus kExitStatuses[] = {
    {kOk, "all is well"},
    {kFound, "a finding: a broken input, a difference, a refused merge, or\nwarnings under --strict"},
    {kTrouble,
     "trouble: a usage error, a file that cannot be opened or read (for\n"
     "diff also a broken one), an output or standard output that cannot\n"
     "be written"},
};

}  // namespace

// Text shared by every help: the usage line, the one-line summary, and how an @FILE argument is
// read as a load order.
const std::string_view kUsageSynopsis = "sdbtool [OPTION]... COMMAND [OPTION]... ARGUMENT...";
const std::string_view kProgramSummary = "Lists, checks, compares, merges, converts and mends game databases.";
const std::string_view kLoadOrderFiles =
    "A DB argument @FILE reads a load order from FILE: one path a line, blank\n"
    "lines and lines starting with # skipped, paths relative to FILE's folder.\n";

// Spans over the static arrays. They stay valid for the whole run, so callers may keep pointers
// into them, as GivenOption::info and CommandLine::command do.
std::span<const CommandInfo> commands() { return kCommands; }
// Every row is returned, both kOutput and both kQuiet rows included, so a caller iterating it
// meets those ids twice.
std::span<const OptionInfo> options() { return kOptions; }
std::span<const ExitStatus> exitStatuses() { return kExitStatuses; }

// Linear search with exact, case-sensitive comparison; "List" or "lis" gives null, which the
// parser keeps as commandWord.
const CommandInfo* commandNamed(std::string_view name) {
  for (const CommandInfo& c : kCommands)
    if (name == c.name) return &c;
  // An empty name also ends here, since no row has an empty name.
  return nullptr;
}

// True when any row with the id lists the command. takes("diff", kQuiet) matches the second quiet
// row, while takes("list", kOutput) finds no row naming list and is false.
bool takes(std::string_view command, OptionId id) {
  for (const OptionInfo& o : kOptions)
    if (o.id == id && o.takenBy(command)) return true;
  return false;
}

// Walks the space-separated names one word at a time and compares whole words, so "merge" never
// matches a prefix such as "mer". Tracing "find diff" against "diff": the first space is at 4,
// "find" differs, and rest becomes "diff". No space is left, so the whole rest is compared and
// matches.
bool OptionInfo::takenBy(std::string_view command) const {
  // Rows for common options such as --json have an empty list and so are taken by every command,
  // help included.
  if (commands.empty()) return true;
  std::string_view rest = commands;
  while (!rest.empty()) {
    // find gives npos when no space remains, and substr(0, npos) then yields the whole remaining
    // word.
    const std::size_t blank = rest.find(' ');
    if (rest.substr(0, blank) == command) return true;
    // After the last word, rest becomes empty and the loop ends with no match.
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
  }
  return false;
}

// Short form first when there is one, as in "-o, --output"; otherwise only the long form, as in
// "--json".
std::string OptionInfo::spellings() const {
  std::string s;
  if (shortName != 0) s = std::string("-") + shortName + ", ";
  return s + longForm();
}

}  // namespace tessivar::sdbtool
