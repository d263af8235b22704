// sdbtool check: would a merge accept each file, and what looks wrong.
#include "core/database_check.h"
#include "sdbtool/commands.h"

namespace tessivar::sdbtool {

namespace {

const char* warningKindName(Warning::Kind kind) {
  switch (kind) {
    case Warning::Kind::kDatabaseSize: return "database-size";
    case Warning::Kind::kBlockSize: return "block-size";
    case Warning::Kind::kRepeatedBlock: return "repeated-block";
    case Warning::Kind::kRepeatedName: return "repeated-name";
    case Warning::Kind::kOtherForm: return "other-form";
    case Warning::Kind::kEmptyName: return "empty-name";
  }
  return "";
}

}  // namespace

int checkCommand(Command& c) {
  bool failed = false;
  JsonWriter json(c.out);
  if (c.json) json.beginObject().key("files").beginArray();
  for (const std::string& file : c.files) {
    const CheckReport report = checkDatabase(c.env, file);
    failed |= report.fault.has_value() || (c.strict && !report.warnings.empty());
    if (c.json) {
      json.beginObject().key("file").value(file).key("ok").value(!report.fault.has_value());
      json.key("blocks").value(report.blocks).key("strings").value(report.strings).key("fault");
      if (report.fault)
        writeFault(json, *report.fault);
      else
        json.null();
      json.key("warnings").beginArray();
      for (const Warning& w : report.warnings) {
        json.beginObject().key("kind").value(warningKindName(w.kind)).key("message").value(warningLine(w));
        json.key("offset").value(w.offset);
        if (w.block >= 0) json.key("block").value(w.block);
        if (w.string >= 0) json.key("string").value(w.string);
        if (w.kind == Warning::Kind::kRepeatedName) json.name(w.name);
        json.endObject();
      }
      json.endArray().endObject();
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
