// The page's way into the core, for the worker: the dropped files are held
// in memory by name, and one call answers a load order (page_answer.h).
// The merged bytes stay here until the page asks for them.
#include <cstdint>
#include <string>
#include <vector>

#include "core/memory_env.h"
#include "web/page_answer.h"

namespace {

tessivar::MemoryEnv& droppedFiles() {
  static tessivar::MemoryEnv env;
  return env;
}

tessivar::MemoryEnv& saved() {  // holds the merge, at kMergedPath
  static tessivar::MemoryEnv env;
  return env;
}

std::string answer;  // the last one, for the page to read

const std::string& merged() {
  static const std::string none;
  auto it = saved().files.find(tessivar::web::kMergedPath);
  return it == saved().files.end() ? none : it->second;
}

}  // namespace

extern "C" {

// Holds a copy of a dropped file under its name.
void tessivar_add_file(const char* name, const uint8_t* bytes, std::size_t size) {
  droppedFiles().files[name] = std::string(reinterpret_cast<const char*>(bytes), size);
}

void tessivar_remove_file(const char* name) { droppedFiles().files.erase(name); }

// Answers the load order: `size` bytes holding each name as a 4-byte
// little-endian length and that many bytes of UTF-8, in load order. A list,
// not text to split: any character may stand in a file's name. Gives back
// the JSON answer.
const char* tessivar_analyze(const uint8_t* list, std::size_t size) {
  std::vector<std::string> order;
  for (std::size_t at = 0; at + 4 <= size;) {
    const std::size_t length = list[at] | (list[at + 1] << 8) | (list[at + 2] << 16) |
                               (static_cast<std::size_t>(list[at + 3]) << 24);
    at += 4;
    if (length > size - at) break;
    order.emplace_back(reinterpret_cast<const char*>(list + at), length);
    at += length;
  }
  saved().files.clear();
  answer = tessivar::web::answerLoadOrder(droppedFiles(), saved(), order);
  return answer.c_str();
}

const uint8_t* tessivar_merged_data() { return reinterpret_cast<const uint8_t*>(merged().data()); }
std::size_t tessivar_merged_size() { return merged().size(); }

}  // extern "C"
