/*
 * Reads a load-order file into a list of database paths, one per line. Blank lines and lines whose
 * first non-blank character is # are skipped, and whitespace around each path is trimmed. Relative
 * paths are joined to the folder that holds the list file. If the file cannot be opened or read,
 * the caller's fault is filled in and nullopt is returned.
 */
#include "sdbtool/load_order_file.h"

#include "core/byte_source.h"
#include "system/platform_files.h"

namespace tessivar::sdbtool {

std::optional<std::vector<std::string>> readLoadOrderFile(Env& env, const std::string& path, Fault& fault) {
  std::unique_ptr<ByteSource> source;
  if (Status opened = env.openInput(path, source); !opened.ok()) {
    fault = Fault{Fault::Kind::kCannotOpen, path};
    fault.reason = opened.reason();
    return std::nullopt;
  }
  ByteReader in(*source);
  std::string text;
  // Reads the whole file into text before splitting it into lines.
  for (int c = in.next(); c != kEndOfFile; c = in.next()) text += static_cast<char>(c);
  if (in.failed()) {
    fault = Fault{Fault::Kind::kCannotRead, path};
    fault.reason = in.status().reason();
    return std::nullopt;
  }
  // Editors on Windows may start the file with a byte-order mark.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  const std::size_t slash = path.find_last_of("/\\");
  // The folder keeps its trailing separator so it can be joined directly. With no separator in
  // path it is empty, and relative lines stay as they are.
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::vector<std::string> paths;
  std::size_t start = 0;
  // Uses <= so text after the last newline is still read. "a\nb" gives "a" and "b", and a final
  // newline adds one empty line, which is skipped.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    // A list written on Windows separates folders with \, which works
    // everywhere then.
    line = platform::withFolderSeparators(line.substr(first));
    // A list at "lists/order.txt" with the line "x.sdb" gives "lists/x.sdb".
    paths.push_back(platform::isAbsolutePath(line) ? line : folder + line);
  }
  return paths;
}

}  // namespace tessivar::sdbtool
