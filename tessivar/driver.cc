/*
 * Turns the command-line arguments into one run. Too few gives the usage text and exit code 1;
 * otherwise the three trimmed paths drive the foreground load, the background merge and the output
 * write in that order, stopping at the first fault. A fault, or running out of memory, is printed
 * by the transcript and mapped to its exit code.
 */
#include "tessivar/driver.h"

#include <new>

#include "tessivar/transcript.h"

namespace tessivar {

const char kUsageText[] =
    "Wrong parameters!\n"
    "\n"
    "Tessivar by `'!ZAX!'`\n"
    "Version 2.0\n"
    "Using: Tessivar2.exe InputBackDB InputForeDB OutputDB -info\n"
    "Parameters:\n"
    "  InputBackDB - \"Background\" DataBase;\n"
    "  InputForeDB - \"Foreground\" DataBase;\n"
    "  OutputDB - \"New\" DataBase;\n"
    "  -info - Enter \"-info\" for additional debug information.\n"
    "Example: Tessivar2.exe Pelbrook\\spells.sdb Dunmarsh\\spells.sdb NEW\\spells.sdb\n"
    "\n";

namespace {

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::string trimPath(std::string_view argument) {
  std::size_t begin = 0, end = argument.size();
  while (begin < end && isBlank(argument[begin])) ++begin;
  while (end > begin && isBlank(argument[end - 1])) --end;
  return std::string(argument.substr(begin, end - begin));
}

bool isInfoSwitch(std::string_view argument) {
  std::size_t begin = 0;
  while (begin < argument.size() && isBlank(argument[begin])) ++begin;
  std::size_t end = begin;
  while (end < argument.size() && !isBlank(argument[end])) ++end;
  // Only the first word counts, after leading blanks: " -info extra" switches info mode on,
  // "-information" does not.
  return argument.substr(begin, end - begin) == "-info";
}

int32_t runTool(const std::vector<std::string>& args, Env& env, TextSink& sink, StringTable& table) {
  // Cleared before the argument count is checked, so the table is empty on every path out of this
  // run.
  table.clear();
  if (args.size() < 3) {
    Console(sink, false).say(kUsageText);
    return static_cast<int32_t>(ExitCode::kUsage);
  }
  // Background first on the command line, foreground first in the run.
  const std::string backPath = trimPath(args[0]);
  const std::string forePath = trimPath(args[1]);
  const std::string outputPath = trimPath(args[2]);
  // Info mode needs a fourth argument; arguments past the fourth are not read here.
  Console out(sink, args.size() > 3 && isInfoSwitch(args[3]));
  Transcript transcript(out);
  Run run{env, table, transcript};

  std::optional<Fault> fault;
  try {
    fault = transcript.loadForeground(run, forePath);
    if (!fault) fault = transcript.mergeBackground(run, backPath);
    if (!fault) fault = transcript.writeOutput(run, outputPath);
  } catch (const std::bad_alloc&) {
    // A buffer that cannot be had; an unfinished output has been dropped.
    fault = Fault{Fault::Kind::kOutOfMemory};
  }
  if (fault) {
    transcript.failed(*fault);
    return static_cast<int32_t>(exitCodeOf(*fault));
  }
  out.say("Done. :)\n");
  return static_cast<int32_t>(ExitCode::kSuccess);
}

int32_t reportFailure(TextSink& sink, const Fault& fault) {
  Console out(sink, false);
  Transcript(out).failed(fault);
  return static_cast<int32_t>(exitCodeOf(fault));
}

}  // namespace tessivar
