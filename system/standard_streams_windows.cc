/*
 * Answers the stream questions on Windows and writes straight to a console as UTF-16. consoleOf
 * keeps a standard handle only when GetConsoleMode accepts it, so a redirected stream yields
 * nullptr; isConsole, showsColours and writeConsole all start from it. Text is widened from UTF-8
 * or from the console's output code page, given \r before each \n, and written in pieces.
 */
#include <windows.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "system/standard_streams.h"
#include "system/wide_text.h"

namespace tessivar::platform {

namespace {

HANDLE consoleOf(StandardStream stream) {
  HANDLE handle = ::GetStdHandle(stream == StandardStream::kError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return nullptr;
  return handle;
}

// Calls MultiByteToWideChar twice: first with no buffer to learn the length in wide units, then to
// fill a buffer of that size; a conversion that reports no length gives empty text.
std::u16string fromCodePage(UINT codePage, std::string_view bytes) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const int length = ::MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), length);
  return std::u16string(wide.begin(), wide.end());
}

}  // namespace

bool isTerminal(StandardStream stream) {
  return ::_isatty(stream == StandardStream::kError ? 2 : 1) != 0;
}

bool isConsole(StandardStream stream) { return consoleOf(stream) != nullptr; }

bool showsColours(StandardStream stream) {
  const char* noColour = std::getenv("NO_COLOR");
  if (noColour != nullptr && *noColour != '\0') return false;
  // A console shows escape sequences once asked to (Windows 10 and later);
  // one that refuses shows none.
  HANDLE console = consoleOf(stream);
  DWORD mode;
  if (console == nullptr || !::GetConsoleMode(console, &mode)) return false;
  // A console already in VT mode shows colours; otherwise the attempt to switch the mode on
  // decides it, and a success leaves the mode on for later writes.
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

bool writeConsole(StandardStream stream, std::string_view text, bool inConsoleCodePage) {
  HANDLE console = consoleOf(stream);
  if (console == nullptr) return false;
  std::u16string wide;
  for (char16_t c : inConsoleCodePage ? fromCodePage(::GetConsoleOutputCP(), text) : wideFromUtf8(text)) {
    if (c == u'\n') wide.push_back(u'\r');  // as the text stream would
    wide.push_back(c);
  }
  // Old consoles take a limited amount per call.
  for (std::size_t done = 0; done < wide.size();) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 4096));
    DWORD written = 0;
    // WriteConsoleW may write fewer units than asked, so done moves on by what it reports; a call
    // that fails or writes nothing returns false rather than looping forever.
    if (!::WriteConsoleW(console, wide.data() + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

}  // namespace tessivar::platform
