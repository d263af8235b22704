// Names decoded by the system's own converter, iconv.
#include <iconv.h>

#include <cerrno>

#include "system/code_page_names.h"
#include "system/code_pages.h"

namespace tessivar {

namespace {

// Holds two iconv descriptors and closes both when destroyed: converter_ turns the code page's
// bytes into UTF-32LE code points, and encoder_ turns UTF-8 into the code page's bytes.
class IconvDecoder final : public NameDecoder {
 public:
  IconvDecoder(iconv_t converter, iconv_t encoder) : converter_(converter), encoder_(encoder) {}
  ~IconvDecoder() override {
    iconv_close(converter_);
    iconv_close(encoder_);
  }

  std::optional<std::string> encode(std::string_view text) const override {
    std::string in(text), out;
    char* from = in.data();
    std::size_t left = in.size();
    // Resets the shift state, so that nothing left over from an earlier call affects this text.
    iconv(encoder_, nullptr, nullptr, nullptr, nullptr);
    while (left != 0) {
      char buffer[256];
      char* to = buffer;
      std::size_t room = sizeof buffer;
      const std::size_t done = iconv(encoder_, &from, &left, &to, &room);
      out.append(buffer, static_cast<std::size_t>(to - buffer));
      // E2BIG only means the buffer is full; what fit has been appended and the loop goes on. Any
      // other failure means a character has no bytes in this code page, so the whole text fails.
      if (done == static_cast<std::size_t>(-1) && errno != E2BIG) return std::nullopt;  // no bytes for it here
    }
    return out;
  }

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
      // UTF-32LE gives four bytes per code point, so the bytes written divided by four is the
      // number of points.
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
  iconv_t encoder_;
};

}  // namespace

std::unique_ptr<NameDecoder> openNameDecoder(const std::string& encoding) {
  const unsigned codePage = codePageOf(encoding);
  if (codePage == 0) return nullptr;
  // iconv names the code pages "CP1252" or "UTF-8".
  const std::string name = codePage == 65001 ? "UTF-8" : "CP" + std::to_string(codePage);
  const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
  iconv_t converter = iconv_open("UTF-32LE", name.c_str());
  if (converter == kNone) return nullptr;
  iconv_t encoder = iconv_open(name.c_str(), "UTF-8");
  // The converter already opened is closed here, because no decoder will take it over.
  if (encoder == kNone) {
    iconv_close(converter);
    return nullptr;
  }
  return std::make_unique<IconvDecoder>(converter, encoder);
}

// Elsewhere than on Windows there is no code page of the system's: names
// show as escaped bytes.
std::string defaultEncoding() { return {}; }

}  // namespace tessivar
