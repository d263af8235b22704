// sdbtool delta: a mod's changes only, as the foreground that turns the
// original into the modified database.
#include "core/database_writer.h"
#include "core/delta.h"
#include "core/messages.h"
#include "sdbtool/commands.h"

namespace tessivar::sdbtool {

int deltaCommand(Command& c) {
  static StringTable table;
  const std::string& original = c.files[0];
  const std::string& modified = c.files[1];
  Delta delta;
  // A delta failure or a write failure both end in failedToWrite; under --dry-run nothing is
  // written, so only makeDelta can fail.
  std::optional<Fault> fault;
  if (std::optional<DeltaFailure> failure = makeDelta(c.env, original, modified, table, delta))
    fault = failure->fault;
  else if (!c.dryRun)
    fault = writeDatabaseFile(c.env, table, c.output);
  if (fault) return c.failedToWrite(*fault);
  // The file is still written when the delta holds things it cannot say; those only turn the exit
  // status to 1.
  const int code = delta.unsayable.empty() ? kOk : kFound;
  if (c.json) {
    JsonWriter json(c.out);
    json.beginObject();
    writePathFields(json, c.output, "output");
    json.key("written").value(!c.dryRun);
    writeDeltaFields(json, delta, original, modified, c.decoder);
    json.key("exit_code").value(code).endObject().finish();
    return code;
  }
  std::string summary = c.dryRun ? "would write" : "wrote";
  // Without an output path the line reads just "would write: ..." or "wrote: ...".
  if (!c.output.empty()) summary.append(" ").append(safePath(c.output));
  c.print(summary + ": " + deltaLine(delta, original, modified) + "\n");
  for (const DeltaBlock& b : delta.blocks) c.print(deltaBlockLine(b) + "\n");
  const std::string shownOriginal = safePath(original), shownModified = safePath(modified);
  std::string lines;
  for (const Unsayable& u : delta.unsayable) {
    // Output is flushed in pieces of about 64 KiB (65536 bytes), so a long list never builds one
    // huge string.
    if (lines.size() >= (64 << 10)) {
      c.print(lines);
      lines.clear();
    }
    lines += "cannot say: ";
    lines += unsayableLine(u, shownOriginal, shownModified, c.decoder);
    lines += '\n';
  }
  // Prints whatever the loop left, possibly nothing.
  c.print(lines);
  return code;
}

}  // namespace tessivar::sdbtool
