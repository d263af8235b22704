// Starts a program as another program would, for the Windows tests: in the
// console it is given, in a new console or in a hidden one, with its output
// redirected to a file or not. Where asked, it waits for a text on the
// program's console, types keys there, and prints what the console showed.
//
//   start_console HOW OUT [--type TEXT KEYS]... -- PROGRAM [ARGUMENT]...
//     HOW   inherit, new-console or no-window: the creation flag
//     OUT   the file that gets standard output and standard error, or -
//     TEXT  what to wait for on the program's console before typing KEYS
//     KEYS  key presses, separated by commas: shift, ctrl, alt, caps,
//           enter, escape, or one character
//
// Prints the console's text once the last TEXT has shown, then
// "exit N" with the program's exit code, and ends with that code. A
// program still running after 30 seconds is ended: "hung", exit 99.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
  return text;
}

// One argument as CommandLineToArgvW reads it back.
std::wstring quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out.push_back(c);
  }
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}

// The console's whole text, each row without its trailing blanks.
std::wstring screen() {
  HANDLE out = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info;
  std::wstring text;
  if (out != INVALID_HANDLE_VALUE && ::GetConsoleScreenBufferInfo(out, &info)) {
    std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
      DWORD read = 0;
      ::ReadConsoleOutputCharacterW(out, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &read);
      std::wstring line = row.substr(0, read);
      line.erase(line.find_last_not_of(L' ') + 1);
      text += line + L"\n";
    }
  }
  if (out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
  return text;
}

INPUT_RECORD keyRecord(WORD key, wchar_t character, DWORD state, bool down) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = key;
  record.Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(::MapVirtualKeyW(key, 0));
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  record.Event.KeyEvent.dwControlKeyState = state;
  return record;
}

bool type(const std::wstring& keys) {
  std::vector<INPUT_RECORD> records;
  std::size_t start = 0;
  while (start <= keys.size()) {
    std::size_t end = keys.find(L',', start);
    if (end == std::wstring::npos) end = keys.size();
    const std::wstring key = keys.substr(start, end - start);
    start = end + 1;
    WORD code = 0;
    wchar_t character = 0;
    DWORD state = 0;
    if (key == L"shift") code = VK_SHIFT, state = SHIFT_PRESSED;
    else if (key == L"ctrl") code = VK_CONTROL, state = LEFT_CTRL_PRESSED;
    else if (key == L"alt") code = VK_MENU, state = LEFT_ALT_PRESSED;
    else if (key == L"caps") code = VK_CAPITAL, state = CAPSLOCK_ON;
    else if (key == L"enter") code = VK_RETURN, character = L'\r';
    else if (key == L"escape") code = VK_ESCAPE, character = 0x1b;
    else if (key.size() == 1) {
      character = key[0];
      code = static_cast<WORD>(std::towupper(key[0]));
      if (std::iswupper(key[0])) state = SHIFT_PRESSED;
    } else {
      return false;
    }
    records.push_back(keyRecord(code, character, state, true));
    records.push_back(keyRecord(code, character, state, false));
  }
  HANDLE in = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  DWORD written = 0;
  const bool ok = in != INVALID_HANDLE_VALUE &&
                  ::WriteConsoleInputW(in, records.data(), static_cast<DWORD>(records.size()), &written) &&
                  written == records.size();
  if (in != INVALID_HANDLE_VALUE) ::CloseHandle(in);
  return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) return 2;
  DWORD flags = 0;
  if (std::wcscmp(argv[1], L"new-console") == 0) flags = CREATE_NEW_CONSOLE;
  else if (std::wcscmp(argv[1], L"no-window") == 0) flags = CREATE_NO_WINDOW;
  else if (std::wcscmp(argv[1], L"inherit") != 0) return 2;
  std::vector<std::pair<std::wstring, std::wstring>> steps;
  int i = 3;
  for (; i + 2 < argc && std::wcscmp(argv[i], L"--type") == 0; i += 3) steps.emplace_back(argv[i + 1], argv[i + 2]);
  if (i >= argc || std::wcscmp(argv[i], L"--") != 0 || i + 1 >= argc) return 2;
  std::wstring command;
  for (int a = i + 1; a < argc; ++a) command += (command.empty() ? L"" : L" ") + quoted(argv[a]);

  STARTUPINFOW start{};
  start.cb = sizeof start;
  HANDLE out = INVALID_HANDLE_VALUE;
  if (std::wcscmp(argv[2], L"-") != 0) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    out = ::CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return 2;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = out;
    start.hStdError = out;
  }
  PROCESS_INFORMATION process;
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &start, &process)) {
    std::printf("cannot start: error %lu\n", ::GetLastError());
    return 2;
  }
  if (out != INVALID_HANDLE_VALUE) ::CloseHandle(out);

  std::wstring shown;
  if (!steps.empty()) {
    // The program decides how it was started as it starts, alone in its
    // console; this joins that console only once it has.
    ::Sleep(1500);
    ::FreeConsole();
    bool attached = false;
    for (int tries = 0; tries < 100 && !attached; ++tries) {
      attached = ::AttachConsole(process.dwProcessId) != 0;
      if (!attached) ::Sleep(100);
    }
    for (const auto& [text, keys] : steps) {
      bool seen = false;
      for (int tries = 0; attached && tries < 200 && !seen; ++tries) {
        shown = screen();
        seen = shown.find(text) != std::wstring::npos;
        if (!seen) ::Sleep(100);
      }
      if (!seen || !type(keys)) {
        std::printf("not seen: %s\n", narrow(text).c_str());
        break;
      }
    }
  }
  DWORD code = 0;
  if (::WaitForSingleObject(process.hProcess, 30000) == WAIT_TIMEOUT) {
    ::TerminateProcess(process.hProcess, 99);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    std::printf("hung\n");
  }
  ::GetExitCodeProcess(process.hProcess, &code);
  std::fputs(narrow(shown).c_str(), stdout);
  std::printf("exit %lu\n", code);
  std::fflush(stdout);
  return static_cast<int>(code);
}
