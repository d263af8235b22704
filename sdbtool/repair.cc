// sdbtool repair: a database mended of what check finds, every change listed.
#include "core/database_writer.h"
#include "core/messages.h"
#include "core/repair.h"
#include "sdbtool/commands.h"

namespace tessivar::sdbtool {

namespace {

// The stable name written as "kind" in JSON, one for each Kind; the empty string after the switch
// is returned only for a value outside the enumeration.
const char* kindName(RepairChange::Kind kind) {
  switch (kind) {
    case RepairChange::Kind::kDatabaseSize: return "database-size";
    case RepairChange::Kind::kBlockSize: return "block-size";
    case RepairChange::Kind::kStringSize: return "string-size";
    case RepairChange::Kind::kRepeatedName: return "repeated-name";
    case RepairChange::Kind::kRepeatedBlock: return "repeated-block";
    case RepairChange::Kind::kTrailingBytes: return "trailing-bytes";
  }
  return "";
}

// One line for a change, used both for text output and as the JSON "message". The offset, block
// and string prefixes are built once and each kind uses the ones it needs.
std::string changeLine(const Command& c, const RepairChange& r) {
  const std::string at = " at offset " + groupedNumber(r.offset);
  const std::string block = "block " + std::to_string(r.block);
  const std::string string = block + ", string " + std::to_string(r.string);
  switch (r.kind) {
    case RepairChange::Kind::kDatabaseSize:
      return "the database size field said " + counted(r.stated, "byte") + " (" + hexOf(r.was) + "), the blocks take " +
             groupedNumber(r.actual) + ": now " + hexOf(r.now);
    case RepairChange::Kind::kBlockSize:
      return block + at + ": its size field said " + counted(r.stated, "byte") + " (" + hexOf(r.was) +
             "), its strings take " + groupedNumber(r.actual) + ": now " + hexOf(r.now);
    case RepairChange::Kind::kStringSize:
      // Only the field's encoding changed: the stated size is the same, written in the form the
      // writer uses.
      return string + at + ": size field " + hexOf(r.was) + " written as " + hexOf(r.now) + ", the same size (" +
             counted(r.stated, "byte") + ") in the form the writer writes";
    case RepairChange::Kind::kRepeatedName:
      return string + " " + c.shownName(r.name) + at + ": a later copy of the name, dropped; a merge sees only the first";
    case RepairChange::Kind::kRepeatedBlock:
      return block + at + ": Block_ID " + std::to_string(r.block) + " met again, its strings joined to the first block " +
             std::to_string(r.block);
    case RepairChange::Kind::kTrailingBytes:
      return counted(r.actual, "byte") + " after the end information" + at + ", dropped";
  }
  return "";
}

}  // namespace

// repairDatabase fills table with the mended strings and repair with what changed. The file is
// written only when that succeeded and this is no dry run, in the string order repair.order gives.
// A fault from either step ends the run before anything is printed.
int repairCommand(Command& c) {
  static StringTable table;
  const std::string& db = c.files[0];
  Repair repair;
  std::optional<Fault> fault = repairDatabase(c.env, db, c.keepRepeats, table, repair);
  if (!fault && !c.dryRun) fault = writeDatabaseFile(c.env, table, c.output, repair.order);
  if (fault) return c.failedToWrite(*fault);
  if (c.json) {
    JsonWriter json(c.out);
    json.beginObject();
    writePathFields(json, db, "input");
    writePathFields(json, c.output, "output");
    // "changed" is false when the database needed no repair.
    json.key("written").value(!c.dryRun).key("changed").value(!repair.changes.empty());
    json.key("strings").value(repair.strings).key("changes").beginArray();
    for (const RepairChange& r : repair.changes) {
      json.beginObject().key("kind").value(kindName(r.kind)).key("offset").value(r.offset);
      // Block and string appear only when set to zero or more.
      if (r.block >= 0) json.key("block").value(r.block);
      if (r.string >= 0) json.key("string").value(r.string);
      if (r.kind == RepairChange::Kind::kRepeatedName) c.writeName(json, r.name);
      // was and now appear together, and only when the change records old bytes.
      if (!r.was.empty()) json.key("was").value(hexOf(r.was)).key("now").value(hexOf(r.now));
      json.key("message").value(changeLine(c, r)).endObject();
    }
    json.endArray().key("kept").beginObject();
    json.key("nameless").value(repair.nameless).key("repeats").value(repair.repeatsKept).endObject();
    json.key("exit_code").value(kOk).endObject().finish();
    return kOk;
  }
  // With no output (a dry run without -o) the target is empty and the line reads "would write:
  // ...".
  std::string target;
  if (!c.output.empty()) target.append(" ").append(safePath(c.output));
  const std::string verb = c.dryRun ? "would write" : "wrote";
  // No changes: the output is a byte-for-byte copy of the input's strings, and the line says so.
  if (repair.changes.empty()) {
    c.print(verb + target + ": " + safePath(db) + " needs no repair; " +
            (c.dryRun ? std::string("the output would be") : safePath(c.output) + " is") + " an unchanged copy of it (" +
            counted(repair.strings, "string") + ")\n");
  } else {
    c.print(verb + target + ": " + counted(static_cast<int64_t>(repair.changes.size()), "change") + " to " +
            safePath(db) + " (" + counted(repair.strings, "string") + ")\n");
    for (const RepairChange& r : repair.changes) c.print("  " + changeLine(c, r) + "\n");
  }
  // Nameless strings and repeats kept on request are reported whether or not anything changed.
  if (repair.nameless != 0)
    c.print("kept as they are: " + counted(repair.nameless, "string") +
            " without a name, which a merge keeps only as the foreground\n");
  if (repair.repeatsKept != 0)
    c.print("kept as asked: " + groupedNumber(repair.repeatsKept) +
            (repair.repeatsKept == 1 ? " later copy" : " later copies") + " of a name\n");
  return kOk;
}

}  // namespace tessivar::sdbtool
