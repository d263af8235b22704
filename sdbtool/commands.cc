/*
 * Reporting helpers for every command. Complaints and warnings go to the error sink as one line
 * prefixed "sdbtool: ", and names are shown through the chosen decoder. A failed write is reported
 * on standard error and, under --json, also as one object on standard output.
 */
#include "core/messages.h"
#include "sdbtool/commands.h"

namespace tessivar::sdbtool {

void Command::complain(const std::string& file, const std::string& text) {
  err.write("sdbtool: " + safePath(file) + ": " + text + "\n", TextKind::kText);
}

void Command::complain(const Fault& fault) { complain(fault.path, faultLineWithPlace(fault)); }

void Command::warn(const std::string& text) { err.write("sdbtool: warning: " + text + "\n", TextKind::kText); }

std::string Command::shownName(std::string_view bytes) const { return quotedName(bytes, decoder); }

void Command::writeName(JsonWriter& json, std::string_view bytes) const {
  writeNameFields(json, bytes, "name", decoder);
}

int Command::failedToWrite(const Fault& fault) {
  // The exit code comes from the fault itself and is the same in the text and JSON reports.
  const int code = exitCodeOf(fault);
  if (json) {
    JsonWriter writer(out);
    writer.beginObject();
    writePathFields(writer, output, "output");
    writer.key("written").value(false).key("fault");
    writeFault(writer, fault);
    writer.key("exit_code").value(code).endObject().finish();
  }
  complain(fault);
  return code;
}

}  // namespace tessivar::sdbtool
