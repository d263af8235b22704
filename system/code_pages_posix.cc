// Names decoded by the system's own converter, iconv.
#include <iconv.h>

#include <cerrno>

#include "system/code_page_names.h"
#include "system/code_pages.h"

namespace tessivar {

namespace {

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

}  // namespace

std::unique_ptr<NameDecoder> openNameDecoder(const std::string& encoding) {
  const unsigned codePage = codePageOf(encoding);
  if (codePage == 0) return nullptr;
  const std::string name = codePage == 65001 ? "UTF-8" : "CP" + std::to_string(codePage);
  iconv_t converter = iconv_open("UTF-32LE", name.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return std::make_unique<IconvDecoder>(converter);
}

// Elsewhere than on Windows there is no code page of the system's: names
// show as escaped bytes.
std::unique_ptr<NameDecoder> defaultNameDecoder() { return nullptr; }

}  // namespace tessivar
