/*
 * Turns the words after the program name into one command run and its exit code. run parses the
 * line, answers --version, --generate and help first, and reports each usage error through Usage,
 * on standard error and, with --json, as the one document on standard output. It then fills a
 * Command from the options, splices each @FILE's list in place, sorts the operands into mod
 * folders and databases, checks the counts and calls the command's run. asksForSomething and
 * runInOwnConsole serve a console that opened for this program alone. exitCodeOf and reportFailure
 * turn a Fault into kTrouble or kFound.
 */
#include "sdbtool/sdbtool.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "core/messages.h"
#include "core/mod_list.h"
#include "sdbtool/command_line.h"
#include "sdbtool/commands.h"
#include "sdbtool/help_text.h"
#include "sdbtool/load_order_file.h"
#include "system/code_pages.h"

#ifndef TESSIVAR_VERSION
#error "the build gives the version"
#endif

namespace tessivar::sdbtool {

namespace {

// How many single-character edits turn a into b.
std::size_t editDistance(std::string_view a, std::string_view b) {
  // Levenshtein distance kept in one row: after the pass for a[i-1], row[j] is the distance from
  // the first i characters of a to the first j of b. For example, "mrege" and "merge" give 2, two
  // substitutions.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // diagonal keeps the previous row's value at j-1 before row[j] is overwritten; without it the
    // substitution cost would read a value from the current row.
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

// Holds the two sinks and the --json flag so each usage error in run is reported the same way.
class Usage {
 public:
  Usage(TextSink& out, TextSink& err, bool json) : out_(out), err_(err), json_(json) {}
  // A usage error: on standard error with the right usage and where to read
  // more; with --json, also as the one document on standard output.
  int error(const std::string& what, const CommandInfo* info) {
    // The --help hint names the command when one is known, as in "sdbtool merge --help".
    const std::string where = info == nullptr ? "sdbtool" : "sdbtool " + std::string(info->name);
    err_.write("sdbtool: " + safePath(what) + "\n" + usageText(info) + "Try '" + where + " --help' for more.\n",
               TextKind::kText);
    // With --json, standard output still gets a document, so a reader of standard output alone
    // sees the error and kTrouble.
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

// A null command gives the general help; with --json the help is written as JSON along with the
// version.
int showHelp(const CommandInfo* command, bool json, TextSink& out) {
  if (json) {
    JsonWriter writer(out);
    writeHelpJson(writer, command, TESSIVAR_VERSION);
  } else {
    out.write(helpText(command), TextKind::kText);
  }
  return kOk;
}

int showVersion(bool json, TextSink& out) {
  if (json) {
    JsonWriter writer(out);
    writer.beginObject().key("program").value("sdbtool").key("version").value(TESSIVAR_VERSION);
    writer.key("exit_code").value(kOk).endObject().finish();
  } else {
    out.write("sdbtool (Tessivar) " TESSIVAR_VERSION "\n", TextKind::kText);
  }
  return kOk;
}

// The files the DB arguments name, with each @FILE's list in its place.
std::optional<std::vector<std::string>> loadOrder(const std::vector<std::string>& words, Command& command) {
  // A word of fewer than two characters, or one not starting with @, is a file as it stands, so a
  // lone "@" is a file. "@order.txt" reads the list in order.txt and splices it in at that place,
  // so "a.sdb @order.txt b.sdb" keeps a.sdb first and b.sdb last. On a read failure the fault is
  // reported, as JSON too with --json, and nullopt makes run return kTrouble.
  std::vector<std::string> files;
  for (const std::string& w : words) {
    if (w.size() < 2 || w[0] != '@') {
      files.push_back(w);
      continue;
    }
    // The fault starts as kCannotOpen and readLoadOrderFile may overwrite it when it fails.
    Fault fault{Fault::Kind::kCannotOpen};
    std::optional<std::vector<std::string>> listed = readLoadOrderFile(command.env, w.substr(1), fault);
    if (!listed) {
      if (command.json) {
        JsonWriter json(command.out);
        json.beginObject().key("error");
        writeFault(json, fault);
        json.key("exit_code").value(kTrouble).endObject().finish();
      }
      command.complain(fault);
      return std::nullopt;
    }
    files.insert(files.end(), listed->begin(), listed->end());
  }
  return files;
}

}  // namespace

// True for any command name, help switch or option-like word. A lone "-" does not count, and
// neither do files dropped on the program, which are plain paths.
bool asksForSomething(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (commandNamed(a) != nullptr || isHelpSwitch(a) || (a.size() > 1 && a[0] == '-')) return true;
  return false;
}

// Shows the general help and why nothing ran, then waits for a key so the window does not close at
// once. No arguments is no error (kOk); files dropped on the program are (kTrouble).
int runInOwnConsole(const std::vector<std::string>& args, TextSink& out, Keyboard& keys) {
  const std::string why =
      args.empty() ? "sdbtool runs in a command prompt: open one, and type sdbtool and a command.\n"
                   : "Files dropped on sdbtool are not a command: sdbtool is a console tool. Open a\n"
                     "command prompt, and type sdbtool, a command and the files, as in the\n"
                     "example above.\n";
  out.write(helpText(nullptr) + "\n" + why + "\n" + kPressAnyKey + "\n", TextKind::kText);
  keys.readKey();
  return args.empty() ? kOk : kTrouble;
}

int exitCodeOf(const Fault& fault) { return fault.isTrouble() ? kTrouble : kFound; }

// The message is prefixed "sdbtool: " and the exit code comes from the fault's kind.
int reportFailure(TextSink& err, const Fault& fault) {
  err.write("sdbtool: " + faultLineWithPlace(fault) + "\n", TextKind::kText);
  return exitCodeOf(fault);
}

// The order of checks sets what wins: --version beats everything, then --generate, then an unknown
// command word, then --help, then a missing command, then option errors for the command, then the
// help command, and only after that the options and operands.
int run(const std::vector<std::string>& args, Env& env, TextSink& out, TextSink& err) {
  const CommandLine line = parseCommandLine(args);
  const bool json = line.has(OptionId::kJson);
  Usage usage(out, err, json);
  if (line.has(OptionId::kVersion)) return showVersion(json, out);
  if (std::optional<std::string> what = line.value(OptionId::kGenerate)) {
    if (*what == "man") {
      out.write(manPage(TESSIVAR_VERSION), TextKind::kText);
    } else if (*what == "bash-completion") {
      out.write(bashCompletion(), TextKind::kText);
    } else {
      return usage.error("--generate takes man or bash-completion, not '" + *what + "'", nullptr);
    }
    return kOk;
  }
  const CommandInfo* command = line.command;
  // Only the first command in table order within two edits is suggested; "mrege" would get
  // "merge".
  if (command == nullptr && !line.commandWord.empty()) {
    std::string what = "unknown command '" + line.commandWord + "'";
    for (const CommandInfo& c : commands())
      if (editDistance(line.commandWord, c.name) <= 2) {
        what += "; did you mean '" + std::string(c.name) + "'?";
        break;
      }
    return usage.error(what, nullptr);
  }
  // Help comes before the missing-command check, so "sdbtool --help" alone works; command may be
  // null here and gives the general help.
  if (line.help) return showHelp(command, json, out);
  if (command == nullptr) return usage.error("no command given", nullptr);
  const std::string name(command->name);
  if (!line.unknownOption.empty()) return usage.error(name + ": unknown option '" + line.unknownOption + "'", command);
  if (!line.missingValue.empty())
    return usage.error(name + ": option '" + line.missingValue + "' needs a value", command);
  if (const GivenOption* foreign = line.foreignOption())
    return usage.error(name + ": unknown option '" + foreign->spelling + "'", command);
  const int count = static_cast<int>(line.operands.size());
  // A command with no run is help: its operands name at most maxFiles commands, and none gives the
  // general help.
  if (command->run == nullptr) {  // help
    if (count > command->maxFiles) return usage.error("help: too many commands", command);
    if (count == 0) return showHelp(nullptr, json, out);
    const CommandInfo* about = commandNamed(line.operands[0]);
    if (about == nullptr) return usage.error("help: unknown command '" + line.operands[0] + "'", nullptr);
    return showHelp(about, json, out);
  }

  Command c{env, out, err, {}};
  c.json = json;
  c.quiet = line.has(OptionId::kQuiet);
  c.strict = line.has(OptionId::kStrict);
  c.dryRun = line.has(OptionId::kDryRun);
  c.sources = line.has(OptionId::kSources);
  c.name = line.value(OptionId::kName);
  // Foreground needs no assignment; any word other than the two is a usage error.
  if (std::optional<std::string> as = line.value(OptionId::kAs)) {
    if (*as == "background")
      c.as = ReadAs::kBackground;
    else if (*as != "foreground")
      return usage.error("check: --as takes foreground or background, not '" + *as + "'", command);
  }
  if (std::optional<std::string> block = line.value(OptionId::kBlock)) {
    // The value must be one character; subtracting '0' can give a negative or large number for
    // other characters, which isBlockId rejects. "7" gives block 7.
    if (block->size() != 1 || !isBlockId((*block)[0] - '0'))
      return usage.error(name + ": --block takes a Block_ID from 0 to 9, not '" + *block + "'", command);
    c.block = (*block)[0] - '0';
  }
  const std::optional<std::string> encoding = line.value(OptionId::kEncoding);
  if (encoding && name == "import")
    return usage.error("import: the text names its own encoding; --encoding is export's", command);
  // A named encoding that openNameDecoder does not know yields null and a usage error; the default
  // decoder may also be null, which leaves names undecoded and c.encoding unset.
  std::unique_ptr<NameDecoder> decoder = encoding ? openNameDecoder(*encoding) : defaultNameDecoder();
  if (encoding && !decoder)
    return usage.error("unknown encoding '" + *encoding + "'; known are " + kEncodingNames, command);
  c.decoder = decoder.get();
  if (decoder) c.encoding = encoding ? canonicalEncoding(*encoding) : defaultEncoding();
  c.keepRepeats = line.has(OptionId::kKeepRepeats);
  c.versions = line.has(OptionId::kVersions);
  if (std::optional<std::string> when = line.value(OptionId::kColor)) {
    if (*when != "auto" && *when != "always" && *when != "never")
      return usage.error(name + ": --color takes auto, always or never, not '" + *when + "'", command);
    // auto follows whether standard output shows colours; no --color does the same.
    c.colours = *when == "always" || (*when == "auto" && out.showsColours());
  } else {
    c.colours = out.showsColours();
  }
  if (std::optional<std::string> base = line.value(OptionId::kBase)) {
    // An empty --base is rejected here because an empty c.base means "no base" everywhere after.
    if (base->empty()) return usage.error("merge: --base names no file", command);
    c.base = *base;
  }

  std::vector<std::string> words = line.operands;
  // For find the first operand is the name, and it replaces any --name; the rest are the files.
  if (name == "find") {
    if (words.empty()) return usage.error("find: no NAME given", command);
    c.name = words[0];
    words.erase(words.begin());
  }
  // A name typed is text; the files hold it in the game's code page.
  if (c.name && decoder) {
    // The typed name is turned into the code page's bytes so it compares with the bytes in the
    // files; a character the code page lacks makes it a usage error.
    std::optional<std::string> bytes = decoder->encode(*c.name);
    if (!bytes)
      return usage.error(name + ": '" + *c.name + "' cannot be written in " +
                             (encoding ? *encoding : std::string("the system's code page")),
                         command);
    c.name = std::move(*bytes);
  }
  // @FILE lists are expanded before the folder checks, so a list may name mod folders too.
  std::optional<std::vector<std::string>> files = loadOrder(words, c);
  if (!files) return kTrouble;
  c.files = std::move(*files);
  // Mod folders: a load order is all of them or none; check looks at every
  // database below one.
  std::vector<std::string> folders, databases;
  std::vector<bool> isFolder;  // by file
  // isFolder keeps each file's kind by position, for the in-place expansion done for check.
  for (const std::string& file : c.files) {
    isFolder.push_back(env.isFolder(file));
    (isFolder.back() ? folders : databases).push_back(file);
  }
  c.modFolders = !folders.empty();
  // merge and find take all mod folders or all databases, never a mix.
  if (!folders.empty() && (name == "merge" || name == "find") && !databases.empty())
    return usage.error(name + ": " + safePath(folders[0]) + " is a mod folder and " + safePath(databases[0]) +
                           " a database; a load order is all databases or all mod folders",
                       command);
  // Only merge, find and check take folders; every other command takes databases alone.
  if (!folders.empty() && (name != "merge" && name != "find" && name != "check"))
    return usage.error(name + ": " + safePath(folders[0]) + " is a folder; " + name + " takes databases", command);
  // The base must match the load order: a folder with mod folders, a database file with databases.
  // The test is true exactly when the two kinds differ.
  if (!c.base.empty() && env.isFolder(c.base) != !folders.empty())
    return usage.error(name + ": --base " + safePath(c.base) + (folders.empty() ? " is a folder and the load order databases"
                                                                                : " is no folder and the load order mod folders") +
                           "; give the game's database with databases, its folder with mod folders",
                       command);
  int found = kOk;  // a folder of no database is a finding
  // For check each folder is replaced, in its place, by the databases below it. A folder with none
  // is reported and makes the result kFound, but the other files are still checked.
  if (!folders.empty() && name == "check") {
    std::vector<std::string> expanded;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      const std::string& file = c.files[i];
      if (!isFolder[i]) {
        expanded.push_back(file);
        continue;
      }
      const std::size_t before = expanded.size();
      // A failure to list a folder ends the run with that fault's exit code.
      if (std::optional<Fault> fault = findDatabaseFiles(env, file, expanded)) return reportFailure(err, *fault);
      if (expanded.size() == before) {
        c.complain(file, "no database (a file named *.sdb) below this folder");
        found = kFound;
      }
    }
    c.files = std::move(expanded);
  }
  if (takes(name, OptionId::kOutput)) {
    const std::optional<std::string> output = line.value(OptionId::kOutput);
    // Commands that take -o need it unless it is a dry run; the message shows the full command to
    // type.
    if (!output && !c.dryRun)
      return usage.error(name + ": no output given; name it with -o OUT: sdbtool " + name + " -o OUT " +
                             std::string(command->operands),
                         command);
    if (output && output->empty()) return usage.error(name + ": the output -o names no file", command);
    if (output) c.output = *output;
  }
  // When every operand was a folder without databases, the finding is returned at once, not a "too
  // few files" usage error.
  if (c.files.empty() && found != kOk) return found;
  const int fileCount = static_cast<int>(c.files.size());
  // maxFiles 0 means no upper limit.
  if (fileCount < command->minFiles || (command->maxFiles != 0 && fileCount > command->maxFiles))
    return usage.error(name + ": " + (fileCount < command->minFiles ? "too few" : "too many") + " files", command);
  // The larger of the command's code and the folder finding, so a clean check does not hide an
  // empty folder.
  return std::max(command->run(c), found);
}

}  // namespace tessivar::sdbtool
