#include "sdbtool/sdbtool.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "core/byte_source.h"
#include "core/messages.h"
#include "sdbtool/commands.h"
#include "system/code_pages.h"

#ifndef TESSIVAR_VERSION
#error "the build gives the version"
#endif

namespace tessivar::sdbtool {

namespace {

#define USAGE_LINE "Usage: sdbtool [OPTION]... COMMAND [OPTION]... ARGUMENT...\n"
const char kUsageLine[] = USAGE_LINE;
const char kUsage[] =
    USAGE_LINE
    "Lists, checks, compares and merges game databases.\n"
    "\n"
    "Commands:\n"
    "  list DB              the file header, every block and every string of DB\n"
    "  check DB...          whether a merge accepts each DB, and likely mistakes\n"
    "  diff A B             the strings A and B do not share, by block and name\n"
    "  merge -o OUT DB...   merges a load order into OUT, each later DB winning\n"
    "  find NAME DB...      every DB that holds NAME, and which one wins\n"
    "  help COMMAND         a command's help, with an example\n"
    "\n"
    "Options for every command, before or after it:\n"
    "  --json           one JSON document on standard output instead of text\n"
    "  -q, --quiet      check: print only problems; diff: print nothing\n"
    "  --encoding NAME  read names in the game's code page: cp1252, cp1251,\n"
    "                   cp1250, cp932, cp936 or utf-8 (default: the system's\n"
    "                   code page on Windows, escaped bytes elsewhere)\n"
    "  -h, --help       this help\n"
    "  --version        the version\n"
    "\n"
    "A DB argument @FILE reads a load order from FILE: one path a line, blank\n"
    "lines and lines starting with # skipped, paths relative to FILE's folder.\n"
    "\n"
    "Exit status, for every command:\n"
    "  0  all is well\n"
    "  1  a finding: a broken input, a difference, a refused merge, or\n"
    "     warnings under --strict\n"
    "  2  trouble: a usage error, a file that cannot be opened or read (for\n"
    "     diff also a broken one), an output or standard output that cannot\n"
    "     be written\n"
    "\n"
    "Example: sdbtool merge -o merged.sdb base.sdb mod1.sdb mod2.sdb\n";

struct CommandInfo {
  const char* name;
  int (*run)(Command&);
  int minFiles, maxFiles;  // maxFiles 0: any number
  const char* usage;
  const char* help;
};

const CommandInfo kCommands[] = {
    {"list", listCommand, 1, 1, "Usage: sdbtool list [--block N] [--name TEXT] [--json] DB\n",
     "Shows the file header of DB (its database size field, and the bytes the\n"
     "blocks really take), each block (Block_ID, size field, string count,\n"
     "offset) and each string (index, offset, size, short or long form, name).\n"
     "A string the file ends inside is shown as cut.\n"
     "\n"
     "  --block N    only block N\n"
     "  --name TEXT  only strings whose name holds TEXT\n"
     "\n"
     "Example: sdbtool list --block 3 --name Fire spells.sdb\n"},
    {"check", checkCommand, 1, 0, "Usage: sdbtool check [--as foreground|background] [--strict] [-q] [--json]\n"
     "                     DB...\n",
     "Reads each DB by exactly the rules a merge reads it with, and prints ok\n"
     "with its counts, or its fault in the merge's words with where it is\n"
     "(block, string, byte offset) and, where a size field disagrees with the\n"
     "strings after it, the likely cause. Also warns about what a merge accepts\n"
     "but is very likely a mistake: size fields that disagree with the bytes\n"
     "after them, a Block_ID met again, a name met again in its block, a size\n"
     "field that looks written in the other form, an empty name, bytes after\n"
     "the end information.\n"
     "\n"
     "  --as foreground  read each DB as the foreground of a merge, where every\n"
     "                   string takes one of a block's 2000 slots (the default)\n"
     "  --as background  read each DB as the background, where only the first\n"
     "                   string of each name does\n"
     "  --strict         warnings are findings too\n"
     "  -q, --quiet      print only the files with a fault or a warning\n"
     "\n"
     "Example: sdbtool check --as background base.sdb\n"},
    {"diff", diffCommand, 2, 2, "Usage: sdbtool diff [-q] [--json] A B\n",
     "Compares A and B by block and name: the names only in A, only in B, and\n"
     "in both with different bytes, how many are identical, and a note when the\n"
     "same strings stand in another order. A name held more than once in a\n"
     "block is compared copy by copy, the first with the first.\n"
     "\n"
     "  -q, --quiet  print nothing; only the exit status tells\n"
     "\n"
     "Exit status: 0 the two hold the same strings, each as often; 1 they\n"
     "differ; 2 trouble, a broken input among it.\n"
     "\n"
     "Example: sdbtool diff -q old/spells.sdb new/spells.sdb && echo same\n"},
    {"merge", mergeCommand, 2, 0, "Usage: sdbtool merge -o OUT [--dry-run] [--sources] [--json] DB1 DB2...\n",
     "Merges a load order into OUT: every later DB wins. OUT gets exactly what\n"
     "'tessivar DB1 DB2 T1', then 'tessivar T1 DB3 T2', ... leave in the last\n"
     "file, and is replaced as safely as tessivar replaces its output. Prints,\n"
     "per block, how many strings came from each DB, every conflict (a name\n"
     "held by more than one DB with different bytes: the DB whose version won\n"
     "and those whose versions were dropped) and every name a DB holds twice\n"
     "in a block whose later copy was dropped. Identical duplicates are\n"
     "counted, not listed.\n"
     "\n"
     "  -o, --output OUT  the database to write\n"
     "  --dry-run         merge and report, but write nothing (no -o needed)\n"
     "  --sources         list every string of the result with its DB\n"
     "\n"
     "Example: sdbtool merge -o merged.sdb base.sdb mod1.sdb mod2.sdb\n"},
    {"find", findCommand, 1, 0, "Usage: sdbtool find [--block N] [--json] NAME DB...\n",
     "Shows every DB that holds a string named NAME (exactly, byte for byte),\n"
     "in which block, at which index and offset, and which one a merge of the\n"
     "DBs in this order keeps.\n"
     "\n"
     "  --block N  only block N\n"
     "\n"
     "Example: sdbtool find Fireball base.sdb @mods.txt\n"},
};

// The help as Windows programs are asked for it: /? and -?.
bool isHelpSwitch(std::string_view a) { return a == "/?" || a == "-?"; }

const CommandInfo* commandNamed(std::string_view name) {
  for (const CommandInfo& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

// How many single-character edits turn a into b.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Everything on the command line, before the command is run.
struct Parsed {
  const CommandInfo* info = nullptr;
  bool help = false;
  bool version = false;
  std::optional<std::string> encoding;
  std::vector<std::string> words;  // the command's arguments
  // Options as given, checked against the command once it is known.
  bool json = false, quiet = false, strict = false, dryRun = false, sources = false;
  std::optional<std::string> as, output, block, name;
};

class Usage {
 public:
  Usage(TextSink& out, TextSink& err, bool json) : out_(out), err_(err), json_(json) {}
  // A usage error: on standard error with the right usage and where to read
  // more; with --json, also as the one document on standard output.
  int error(const std::string& what, const CommandInfo* info) {
    const std::string where = info == nullptr ? "sdbtool" : std::string("sdbtool ") + info->name;
    err_.write("sdbtool: " + safePath(what) + "\n" + (info == nullptr ? kUsageLine : info->usage) + "Try '" + where +
                   " --help' for more.\n",
               TextKind::kText);
    if (json_) {
      JsonWriter json(out_);
      json.beginObject().key("error").beginObject().key("kind").value("usage").key("message").value(safePath(what));
      json.endObject().key("exit_code").value(kTrouble).endObject().finish();
    }
    return kTrouble;
  }

 private:
  TextSink& out_;
  TextSink& err_;
  bool json_;
};

// Takes the value of an option: --name VALUE, --name=VALUE.
bool optionValue(const std::vector<std::string>& args, std::size_t& i, std::string_view option,
                 std::optional<std::string>& value, bool& missing) {
  const std::string& a = args[i];
  if (a == option) {
    if (i + 1 >= args.size()) {
      missing = true;
      return true;
    }
    value = args[++i];
    return true;
  }
  if (a.size() > option.size() && a.compare(0, option.size(), option) == 0 && a[option.size()] == '=' &&
      option.substr(0, 2) == "--") {
    value = a.substr(option.size() + 1);
    return true;
  }
  return false;
}

// The paths a load-order file lists, relative to its folder.
std::optional<std::vector<std::string>> readList(Env& env, const std::string& listPath, Fault& fault) {
  std::unique_ptr<ByteSource> source = env.openInput(listPath);
  if (!source) {
    fault = Fault{Fault::Kind::kCannotOpen, listPath};
    return std::nullopt;
  }
  ByteReader in(*source);
  std::string text;
  for (int c = in.next(); c != kEndOfFile; c = in.next()) text += static_cast<char>(c);
  if (in.failed()) {
    fault = Fault{Fault::Kind::kCannotRead, listPath};
    return std::nullopt;
  }
  const std::size_t slash = listPath.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "" : listPath.substr(0, slash + 1);
  std::vector<std::string> paths;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    line = line.substr(first);
    const bool absolute = line[0] == '/' || line[0] == '\\' || (line.size() > 1 && line[1] == ':');
    paths.push_back(absolute ? line : folder + line);
  }
  return paths;
}

}  // namespace

bool asksForSomething(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (commandNamed(a) != nullptr || a == "help" || isHelpSwitch(a) || (a.size() > 1 && a[0] == '-')) return true;
  return false;
}

int runInOwnConsole(const std::vector<std::string>& args, TextSink& out, Keyboard& keys) {
  const std::string why =
      args.empty() ? "sdbtool runs in a command prompt: open one, and type sdbtool and a command.\n"
                   : "Files dropped on sdbtool are not a command: sdbtool is a console tool. Open a\n"
                     "command prompt, and type sdbtool, a command and the files, as in the\n"
                     "example above.\n";
  out.write(std::string(kUsage) + "\n" + why + "\n" + kPressAnyKey + "\n", TextKind::kText);
  keys.readKey();
  return args.empty() ? kOk : kTrouble;
}

int exitCodeOf(const Fault& fault) { return fault.isTrouble() ? kTrouble : kFound; }

int reportFailure(TextSink& err, const Fault& fault) {
  err.write("sdbtool: " + faultLineWithPlace(fault) + "\n", TextKind::kText);
  return exitCodeOf(fault);
}

int run(const std::vector<std::string>& args, Env& env, TextSink& out, TextSink& err) {
  Parsed p;
  bool optionsEnd = false, missingValue = false;
  std::string unknownOption, missingOption;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnd || a.size() < 2 || a[0] != '-') {
      if (isHelpSwitch(a) && !optionsEnd) {
        p.help = true;
      } else if (p.info == nullptr && p.words.empty()) {
        p.words.push_back(a);  // the command, or help
        if ((p.info = commandNamed(a)) != nullptr) p.words.clear();
      } else {
        p.words.push_back(a);
      }
      continue;
    }
    bool missing = false;
    if (a == "--") {
      optionsEnd = true;
    } else if (a == "--help" || a == "-h" || isHelpSwitch(a)) {
      p.help = true;
    } else if (a == "--version") {
      p.version = true;
    } else if (a == "--json") {
      p.json = true;
    } else if (a == "-q" || a == "--quiet") {
      p.quiet = true;
    } else if (a == "--strict") {
      p.strict = true;
    } else if (a == "--dry-run") {
      p.dryRun = true;
    } else if (a == "--sources") {
      p.sources = true;
    } else if (optionValue(args, i, "--encoding", p.encoding, missing) || optionValue(args, i, "-o", p.output, missing) ||
               optionValue(args, i, "--output", p.output, missing) || optionValue(args, i, "--as", p.as, missing) ||
               optionValue(args, i, "--block", p.block, missing) || optionValue(args, i, "--name", p.name, missing)) {
    } else if (unknownOption.empty()) {
      unknownOption = a;
    }
    if (missing && !missingValue) missingValue = true, missingOption = a;
  }

  Usage usage(out, err, p.json);
  if (p.version) {
    out.write("sdbtool (Tessivar) " TESSIVAR_VERSION "\n", TextKind::kText);
    return kOk;
  }
  // "sdbtool help", "sdbtool help COMMAND"
  if (p.info == nullptr && !p.words.empty() && p.words[0] == "help") {
    if (p.words.size() == 1) {
      out.write(kUsage, TextKind::kText);
      return kOk;
    }
    p.info = commandNamed(p.words[1]);
    if (p.info == nullptr) return usage.error("help: unknown command '" + p.words[1] + "'", nullptr);
    p.help = true;
    p.words.clear();
  }
  if (p.help) {
    out.write(p.info == nullptr ? kUsage : std::string(p.info->usage) + "\n" + p.info->help, TextKind::kText);
    return kOk;
  }
  if (p.info == nullptr) {
    if (p.words.empty()) return usage.error("no command given", nullptr);
    std::string what = "unknown command '" + p.words[0] + "'";
    for (const CommandInfo& c : kCommands)
      if (editDistance(p.words[0], c.name) <= 2) {
        what += "; did you mean '" + std::string(c.name) + "'?";
        break;
      }
    return usage.error(what, nullptr);
  }
  const CommandInfo& info = *p.info;
  const std::string name = info.name;
  if (!unknownOption.empty()) return usage.error(name + ": unknown option '" + unknownOption + "'", &info);
  if (missingValue) return usage.error(name + ": option '" + missingOption + "' needs a value", &info);
  auto only = [&](bool given, const char* option, std::initializer_list<const char*> commands) -> bool {
    if (!given) return true;
    for (const char* c : commands)
      if (name == c) return true;
    usage.error(name + ": unknown option '" + option + "'", &info);
    return false;
  };
  if (!only(p.strict, "--strict", {"check"}) || !only(p.as.has_value(), "--as", {"check"}) ||
      !only(p.dryRun, "--dry-run", {"merge"}) || !only(p.sources, "--sources", {"merge"}) ||
      !only(p.output.has_value(), "--output", {"merge"}) || !only(p.block.has_value(), "--block", {"list", "find"}) ||
      !only(p.name.has_value(), "--name", {"list"}) || !only(p.quiet, "--quiet", {"check", "diff"}))
    return kTrouble;

  Command command{env, out, err, {}};
  command.json = p.json;
  command.quiet = p.quiet;
  command.strict = p.strict;
  command.dryRun = p.dryRun;
  command.sources = p.sources;
  command.name = p.name;
  if (p.as) {
    if (*p.as == "background")
      command.as = ReadAs::kBackground;
    else if (*p.as != "foreground")
      return usage.error("check: --as takes foreground or background, not '" + *p.as + "'", &info);
  }
  if (p.block) {
    const std::string& b = *p.block;
    if (b.size() != 1 || !isBlockId(b[0] - '0'))
      return usage.error(name + ": --block takes a Block_ID from 0 to 9, not '" + b + "'", &info);
    command.block = b[0] - '0';
  }
  std::unique_ptr<NameDecoder> decoder = p.encoding ? openNameDecoder(*p.encoding) : defaultNameDecoder();
  if (p.encoding && !decoder)
    return usage.error("unknown encoding '" + *p.encoding + "'; known are " + kEncodingNames, &info);
  command.decoder = decoder.get();

  std::vector<std::string> words = p.words;
  if (name == "find") {
    if (words.empty()) return usage.error("find: no NAME given", &info);
    command.name = words[0];
    words.erase(words.begin());
  }
  for (const std::string& w : words) {
    if (w.size() > 1 && w[0] == '@') {
      Fault fault{Fault::Kind::kCannotOpen};
      std::optional<std::vector<std::string>> listed = readList(env, w.substr(1), fault);
      if (!listed) {
        if (p.json) {
          JsonWriter json(out);
          json.beginObject().key("error");
          writeFault(json, fault);
          json.key("exit_code").value(kTrouble).endObject().finish();
        }
        command.complain(fault);
        return kTrouble;
      }
      command.files.insert(command.files.end(), listed->begin(), listed->end());
    } else {
      command.files.push_back(w);
    }
  }
  if (name == "merge") {
    if (p.output) command.output = *p.output;
    if (!p.output && !p.dryRun)
      return usage.error("merge: no output given; name it with -o OUT: sdbtool merge -o OUT DB1 DB2...", &info);
    if (p.output && p.output->empty()) return usage.error("merge: the output -o names no file", &info);
  }
  const int count = static_cast<int>(command.files.size());
  if (count < info.minFiles || (info.maxFiles != 0 && count > info.maxFiles))
    return usage.error(name + ": " + (count < info.minFiles ? "too few" : "too many") + " files", &info);
  return info.run(command);
}

void Command::complain(const std::string& file, const std::string& text) {
  err.write("sdbtool: " + safePath(file) + ": " + text + "\n", TextKind::kText);
}

void Command::complain(const Fault& fault) { complain(fault.path, faultLineWithPlace(fault)); }

void Command::warn(const std::string& text) { err.write("sdbtool: warning: " + text + "\n", TextKind::kText); }

std::string Command::shownName(std::string_view bytes) const { return quotedName(bytes, decoder); }

void Command::writeName(JsonWriter& json, std::string_view bytes) const {
  writeNameFields(json, bytes, "name", decoder);
}

}  // namespace tessivar::sdbtool
