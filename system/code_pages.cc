#include "system/code_pages.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace tessivar {

const char kEncodingNames[] = "cp1252, cp1251, cp1250, cp932, cp936 and utf-8";

namespace {

// The Windows code page of an encoding name, or 0.
unsigned codePageOf(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  struct Known {
    const char* names[3];
    unsigned codePage;
  };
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

#ifdef _WIN32

class WindowsDecoder final : public NameDecoder {
 public:
  explicit WindowsDecoder(unsigned codePage) : codePage_(codePage) {}

  std::vector<uint32_t> decode(std::string_view bytes) const override {
    std::vector<uint32_t> out;
    for (std::size_t i = 0; i < bytes.size();) {
      const std::size_t length = std::min(sequenceLength(static_cast<unsigned char>(bytes[i])), bytes.size() - i);
      wchar_t wide[4];
      const int got = ::MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, bytes.data() + i,
                                            static_cast<int>(length), wide, 4);
      if (got <= 0) {
        out.push_back(kUndecoded + static_cast<unsigned char>(bytes[i]));
        ++i;
        continue;
      }
      for (int k = 0; k < got; ++k) {
        uint32_t point = static_cast<uint16_t>(wide[k]);
        if (point >= 0xD800 && point <= 0xDBFF && k + 1 < got) {
          point = 0x10000 + ((point - 0xD800) << 10) + (static_cast<uint16_t>(wide[k + 1]) - 0xDC00);
          ++k;
        }
        out.push_back(point);
      }
      i += length;
    }
    return out;
  }

 private:
  std::size_t sequenceLength(unsigned char lead) const {
    if (codePage_ == 65001) return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return ::IsDBCSLeadByteEx(codePage_, lead) ? 2 : 1;
  }
  unsigned codePage_;
};

#else

class IconvDecoder final : public NameDecoder {
 public:
  explicit IconvDecoder(iconv_t converter) : converter_(converter) {}
  ~IconvDecoder() override { iconv_close(converter_); }

  std::vector<uint32_t> decode(std::string_view bytes) const override {
    std::vector<uint32_t> out;
    std::vector<char> in(bytes.begin(), bytes.end());
    char* from = in.data();
    std::size_t left = in.size();
    iconv(converter_, nullptr, nullptr, nullptr, nullptr);
    while (left != 0) {
      uint32_t points[64];
      char* to = reinterpret_cast<char*>(points);
      std::size_t room = sizeof points;
      const std::size_t done = iconv(converter_, &from, &left, &to, &room);
      const std::size_t count = static_cast<std::size_t>(to - reinterpret_cast<char*>(points)) / 4;
      out.insert(out.end(), points, points + count);
      if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
        // A byte that does not decode here (or a sequence cut by the end).
        out.push_back(kUndecoded + static_cast<unsigned char>(*from));
        ++from;
        --left;
        iconv(converter_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    return out;
  }

 private:
  iconv_t converter_;
};

#endif

}  // namespace

std::unique_ptr<NameDecoder> openNameDecoder(const std::string& encoding) {
  const unsigned codePage = codePageOf(encoding);
  if (codePage == 0) return nullptr;
#ifdef _WIN32
  if (!::IsValidCodePage(codePage)) return nullptr;
  return std::make_unique<WindowsDecoder>(codePage);
#else
  const std::string name = codePage == 65001 ? "UTF-8" : "CP" + std::to_string(codePage);
  iconv_t converter = iconv_open("UTF-32LE", name.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return std::make_unique<IconvDecoder>(converter);
#endif
}

std::unique_ptr<NameDecoder> defaultNameDecoder() {
#ifdef _WIN32
  // The system's own code page, not the process's: the manifest may have
  // made that UTF-8.
  wchar_t digits[8] = {};
  if (::GetLocaleInfoEx(LOCALE_NAME_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, digits, 8) <= 0) return nullptr;
  std::string name = "cp";
  for (const wchar_t* d = digits; *d != 0; ++d) name += static_cast<char>(*d);
  return openNameDecoder(name);
#else
  return nullptr;
#endif
}

}  // namespace tessivar
