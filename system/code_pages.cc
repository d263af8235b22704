/*
 * Maps the names --encoding takes to Windows code page numbers, gives each known encoding one
 * canonical name, and opens the decoder used when no encoding is asked for.
 */
#include <algorithm>
#include <cctype>

#include "system/code_page_names.h"
#include "system/code_pages.h"

namespace tessivar {

const char kEncodingNames[] = "cp1252, cp1251, cp1250, cp932, cp936 and utf-8";

unsigned codePageOf(std::string name) {
  // Each byte goes to tolower as unsigned char, since a negative char is undefined there.
  // "Shift_JIS" becomes "shift_jis".
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  struct Known {
    const char* names[3];
    unsigned codePage;
  };
  // Each row lists up to three names for one code page; a shorter list ends in nullptr, which the
  // loop skips.
  static const Known known[] = {
      {{"cp1252", "windows-1252", nullptr}, 1252}, {{"cp1251", "windows-1251", nullptr}, 1251},
      {{"cp1250", "windows-1250", nullptr}, 1250}, {{"cp932", "shift_jis", "sjis"}, 932},
      {{"cp936", "gbk", nullptr}, 936},            {{"utf-8", "utf8", "cp65001"}, 65001},
  };
  for (const Known& k : known)
    for (const char* n : k.names)
      if (n != nullptr && name == n) return k.codePage;
  return 0;
}

std::string canonicalEncoding(const std::string& encoding) {
  const unsigned codePage = codePageOf(encoding);
  // Code page 65001 takes the name "utf-8", and any other takes "cp" and its number:
  // "windows-1251" gives 1251, then "cp1251".
  return codePage == 65001 ? "utf-8" : "cp" + std::to_string(codePage);
}

std::unique_ptr<NameDecoder> defaultNameDecoder() {
  const std::string encoding = defaultEncoding();
  // An empty default encoding means no decoder at all, so the caller gets null.
  return encoding.empty() ? nullptr : openNameDecoder(encoding);
}

}  // namespace tessivar
