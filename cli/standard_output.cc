#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/standard_output.h"

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#include "system/wide_text.h"
#else
#include <unistd.h>
#endif

namespace tessivar {

#ifdef _WIN32

namespace {

HANDLE consoleOf(bool error) {
  HANDLE handle = ::GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return nullptr;
  return handle;
}

std::u16string fromCodePage(UINT codePage, std::string_view bytes) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const int length = ::MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), length);
  return std::u16string(wide.begin(), wide.end());
}

void writeConsole(HANDLE console, std::string_view text, TextKind kind) {
  std::u16string wide;
  for (char16_t c : kind == TextKind::kName ? fromCodePage(::GetConsoleOutputCP(), text) : wideFromUtf8(text)) {
    if (c == u'\n') wide.push_back(u'\r');  // as the text stream would
    wide.push_back(c);
  }
  // Old consoles take a limited amount per call.
  for (std::size_t done = 0; done < wide.size();) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 4096));
    DWORD written = 0;
    if (!::WriteConsoleW(console, wide.data() + done, chunk, &written, nullptr) || written == 0) return;
    done += written;
  }
}

}  // namespace

#endif

StandardOutput::StandardOutput(Stream stream)
    : file_(stream == Stream::kError ? stderr : stdout),
      interactive_(isatty(fileno(file_)) != 0),
      error_(stream == Stream::kError) {
#ifdef _WIN32
  windowsConsole_ = consoleOf(error_) != nullptr;
#endif
}

namespace {

// A name's control bytes as \xNN: on a terminal an escape sequence in a
// crafted name would otherwise recolour it or worse.
std::string withoutControls(std::string_view name) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

void StandardOutput::write(std::string_view text, TextKind kind) {
  // Redirected, names keep their raw bytes, which scripts may rely on.
  std::string shown;
  if (kind == TextKind::kName && interactive_) {
    shown = withoutControls(text);
    text = shown;
  }
#ifdef _WIN32
  if (windowsConsole_) return writeConsole(consoleOf(error_), text, kind);
#endif
  // A text stream: on Windows each \n goes out as \r\n.
  std::fwrite(text.data(), 1, text.size(), file_);
  if (interactive_) std::fflush(file_);
}

}  // namespace tessivar
