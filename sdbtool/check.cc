// sdbtool check: would a merge accept each file, and what looks wrong.
#include <map>

#include "core/database_check.h"
#include "core/messages.h"
#include "sdbtool/commands.h"

namespace tessivar::sdbtool {

namespace {

// Warnings of one kind beyond this many are counted in text, not listed.
constexpr int kWarningsOfAKind = 10;

void printReport(Command& c, const CheckReport& report) {
  if (report.fault && report.fault->isTrouble()) {  // no finding: the file could not be had
    c.complain(*report.fault);
    return;
  }
  const bool clean = !report.fault && report.warnings.empty();
  if (c.quiet && clean) return;
  c.print(safePath(report.path) + ": " + checkLine(report) + "\n");
  if (report.likelyCause) c.print("  " + causeLine(*report.likelyCause) + "\n");
  // Of each kind the first few are listed, and the rest counted after the
  // last of them.
  std::map<Warning::Kind, int64_t> ofKind;
  for (const Warning& w : report.warnings) ++ofKind[w.kind];
  std::map<Warning::Kind, int64_t> shown;
  for (const Warning& w : report.warnings) {
    const int64_t n = ++shown[w.kind];
    if (n > kWarningsOfAKind) continue;
    const std::string name = w.kind == Warning::Kind::kRepeatedName ? " (" + c.shownName(w.name) + ")" : "";
    c.print("  warning at offset " + std::to_string(w.offset) + ": " + warningLine(w) + name + "\n");
    if (n == kWarningsOfAKind && ofKind[w.kind] > n)
      c.print("  and " + groupedNumber(ofKind[w.kind] - n) + " more like it\n");
  }
}

}  // namespace

int checkCommand(Command& c) {
  bool failed = false;
  JsonWriter json(c.out);
  if (c.json) json.beginObject().key("read_as").value(c.as == ReadAs::kBackground ? "background" : "foreground");
  if (c.json) json.key("files").beginArray();
  bool trouble = false;
  for (const std::string& file : c.files) {
    const CheckReport report = checkDatabase(c.env, file, c.as);
    failed |= report.fault.has_value() || (c.strict && !report.warnings.empty());
    trouble |= report.fault && report.fault->isTrouble();
    if (c.json) {
      json.beginObject();
      writeCheckFields(json, report, c.decoder);
      json.endObject();
    } else {
      printReport(c, report);
    }
  }
  const int code = trouble ? kTrouble : failed ? kFound : kOk;
  if (c.json) json.endArray().key("ok").value(!failed).key("exit_code").value(code).endObject().finish();
  return code;
}

}  // namespace tessivar::sdbtool
