// sdbtool check: would a merge accept each file, and what looks wrong.
#include "core/database_check.h"
#include "core/messages.h"
#include "sdbtool/commands.h"

namespace tessivar::sdbtool {

int checkCommand(Command& c) {
  bool failed = false;
  JsonWriter json(c.out);
  if (c.json) json.beginObject().key("files").beginArray();
  for (const std::string& file : c.files) {
    const CheckReport report = checkDatabase(c.env, file);
    failed |= report.fault.has_value() || (c.strict && !report.warnings.empty());
    if (c.json) {
      json.beginObject();
      writeCheckFields(json, report);
      json.endObject();
      continue;
    }
    c.print(file + ": " + checkLine(report) + "\n");
    for (const Warning& w : report.warnings) {
      const std::string name = w.kind == Warning::Kind::kRepeatedName ? " (\"" + escapedName(w.name) + "\")" : "";
      c.print("  warning at offset " + std::to_string(w.offset) + ": " + warningLine(w) + name + "\n");
    }
  }
  if (c.json) json.endArray().key("ok").value(!failed).endObject().finish();
  return failed ? kFound : kOk;
}

}  // namespace tessivar::sdbtool
