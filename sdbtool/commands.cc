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

}  // namespace tessivar::sdbtool
