// Names decoded by the system's own converter, MultiByteToWideChar.
#include <windows.h>

#include <algorithm>

#include "system/code_page_names.h"
#include "system/code_pages.h"
#include "system/wide_text.h"

namespace tessivar {

namespace {

// Decodes one character at a time: the lead byte gives the sequence length, and
// MultiByteToWideChar converts just those bytes.
class WindowsDecoder final : public NameDecoder {
 public:
  explicit WindowsDecoder(unsigned codePage) : codePage_(codePage) {}

  std::vector<uint32_t> decode(std::string_view bytes) const override {
    std::vector<uint32_t> out;
    for (std::size_t i = 0; i < bytes.size();) {
      // The length is capped at the bytes left, so a sequence cut off at the end is tried short,
      // fails, and becomes kUndecoded bytes.
      const std::size_t length = std::min(sequenceLength(static_cast<unsigned char>(bytes[i])), bytes.size() - i);
      wchar_t wide[4];
      // MB_ERR_INVALID_CHARS makes an invalid sequence fail instead of turning into a replacement
      // character.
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
          // A high surrogate joins the unit after it into one code point: 0xD83D, 0xDE00 gives
          // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          point = 0x10000 + ((point - 0xD800) << 10) + (static_cast<uint16_t>(wide[k + 1]) - 0xDC00);
          ++k;
        }
        out.push_back(point);
      }
      i += length;
    }
    return out;
  }

  std::optional<std::string> encode(std::string_view text) const override {
    // For UTF-8 the text is already the bytes.
    if (codePage_ == 65001) return std::string(text);
    const std::u16string wide = wideFromUtf8(text);
    // An empty conversion gives no bytes, and WideCharToMultiByte is never called with a size of
    // zero.
    if (wide.empty()) return std::string();
    // No best fit: a character the code page lacks has no bytes, rather
    // than a look-alike's.
    const auto* units = reinterpret_cast<const wchar_t*>(wide.data());
    const int size = static_cast<int>(wide.size());
    BOOL lacking = FALSE;
    // Called first with no output buffer, to learn the size; the second call fills a string of
    // that size.
    const int length = ::WideCharToMultiByte(codePage_, WC_NO_BEST_FIT_CHARS, units, size, nullptr, 0, nullptr, &lacking);
    if (length <= 0 || lacking) return std::nullopt;
    std::string out(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(codePage_, WC_NO_BEST_FIT_CHARS, units, size, out.data(), length, nullptr, &lacking);
    if (lacking) return std::nullopt;
    return out;
  }

 private:
  std::size_t sequenceLength(unsigned char lead) const {
    // UTF-8 lead bytes: below 0xC0 one byte (ASCII or a stray continuation byte), below 0xE0 two,
    // below 0xF0 three, otherwise four.
    if (codePage_ == 65001) return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return ::IsDBCSLeadByteEx(codePage_, lead) ? 2 : 1;
  }
  unsigned codePage_;
};

}  // namespace

std::unique_ptr<NameDecoder> openNameDecoder(const std::string& encoding) {
  const unsigned codePage = codePageOf(encoding);
  // IsValidCodePage rejects a known code page that this system cannot convert.
  if (codePage == 0 || !::IsValidCodePage(codePage)) return nullptr;
  return std::make_unique<WindowsDecoder>(codePage);
}

std::string defaultEncoding() {
  // The system's own code page, not the process's: the manifest may have
  // made that UTF-8.
  wchar_t digits[8] = {};
  // The locale gives the code page as decimal digits, such as "1252", which become "cp1252".
  if (::GetLocaleInfoEx(LOCALE_NAME_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, digits, 8) <= 0) return {};
  std::string name = "cp";
  for (const wchar_t* d = digits; *d != 0; ++d) name += static_cast<char>(*d);
  // A system code page not in the known list, or one that cannot be opened, gives "", so no
  // default decoder is opened.
  if (codePageOf(name) == 0 || !openNameDecoder(name)) return {};
  return canonicalEncoding(name);
}

}  // namespace tessivar
