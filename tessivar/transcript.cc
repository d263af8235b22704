/*
 * Builds a fault's printed message and runs the two reading passes with their progress lines. read
 * installs the given watcher on the run only for the length of its pass and clears it afterwards.
 */
#include "tessivar/transcript.h"

#include "core/messages.h"

namespace tessivar {

std::string faultMessage(const Fault& fault) {
  std::string message = faultLine(fault);
  switch (fault.kind) {
    case Fault::Kind::kInsideCalculation:
    case Fault::Kind::kOutOfMemory:
      return message + "\n";  // the two without an exit code
    default:
      break;
  }
  // Example: a wrong-format fault, code 3, ends in "Exit code: 003"; every code here is one digit,
  // so two zeros always make three.
  message += "\nExit code: 00" + std::to_string(static_cast<int>(exitCodeOf(fault)));
  // Some messages end their line, some do not, as they always have.
  switch (fault.kind) {
    case Fault::Kind::kCannotOpen:
    case Fault::Kind::kCannotRead:
    case Fault::Kind::kWrongFormat:
    case Fault::Kind::kBadEndInformation:
      return message;
    default:
      return message + "\n";
  }
}

std::optional<Fault> Transcript::read(Run& run, const std::string& path, Reading& reading,
                                      std::optional<Fault> (*pass)(Run&, const std::string&)) {
  out_.progress("Reading file %s...", {path});
  run.watcher = &reading;
  std::optional<Fault> fault = pass(run, path);
  run.watcher = nullptr;
  // On a fault the "Reading file" line is left open, for fail to close with "error!".
  if (!fault) out_.progress("File %s closed.\n", {path});
  return fault;
}

std::optional<Fault> Transcript::loadForeground(Run& run, const std::string& path) {
  return read(run, path, foreground_, tessivar::loadForeground);
}

std::optional<Fault> Transcript::mergeBackground(Run& run, const std::string& path) {
  return read(run, path, background_, tessivar::mergeBackground);
}

std::optional<Fault> Transcript::writeOutput(Run& run, const std::string& path) {
  return tessivar::writeOutput(run, path);
}

}  // namespace tessivar
