// Windows files through the wide API only: paths arrive as UTF-8 and reach
// the system as UTF-16, so a name in any script is the name opened, and no
// ANSI call can map a character it lacks to a "best fit" neighbour.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "system/platform_files.h"
#include "system/wide_text.h"

namespace tessivar::platform {

namespace {

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
FileHandle fileOf(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(handle);
}

// ReadFile and WriteFile count bytes in a DWORD.
DWORD chunkOf(std::size_t size) { return size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size); }

std::wstring toWide(std::string_view utf8) {
  std::u16string wide = wideFromUtf8(utf8);
  return std::wstring(wide.begin(), wide.end());
}

std::string toUtf8(std::wstring_view wide) {
  return utf8FromWide(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

bool startsWith(std::wstring_view text, std::wstring_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The path as the wide API takes it at any length. One whose full form
// reaches the old limit of 260 characters (taking the current folder into
// account) becomes that full form behind \\?\, which has no limit; shorter
// ones stay as given, so that a device name such as NUL keeps its meaning.
std::wstring systemPath(const std::string& path) {
  std::wstring wide = toWide(path);
  if (startsWith(wide, L"\\\\?\\") || startsWith(wide, L"\\\\.\\")) return wide;
  DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return wide;
  std::wstring full(length, L'\0');
  length = ::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (length == 0 || length >= full.size()) return wide;
  full.resize(length);
  if (full.size() < 248) return wide;  // 248: the shortest limit of any file call
  if (startsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// Where the file name starts: after the last separator or drive colon.
std::size_t nameStart(std::wstring_view path) {
  std::size_t pos = path.find_last_of(L"/\\:");
  return pos == std::wstring_view::npos ? 0 : pos + 1;
}

// NUL names the null device in any case, with or without a colon, and in
// any folder.
bool isNullDevice(std::wstring_view path) {
  std::size_t slash = path.find_last_of(L"/\\");
  std::wstring_view name = slash == std::wstring_view::npos ? path : path.substr(slash + 1);
  if (!name.empty() && name.back() == L':') name.remove_suffix(1);
  if (name.size() != 3) return false;
  for (std::size_t i = 0; i < 3; ++i)
    if ((name[i] | 0x20) != L"nul"[i]) return false;
  return true;
}

// The names Windows keeps for devices in every folder, with any extension:
// NUL, CON, PRN, AUX, COM0 to COM9 and LPT0 to LPT9 (also with a superscript
// digit), CONIN$ and CONOUT$. A file of that name cannot be made; writing
// to it writes to the device, and reading from it reads the device. (NUL
// alone is the null device, which an output may name.)
bool isReservedDeviceName(std::wstring_view path) {
  std::wstring_view name = path.substr(nameStart(path));
  name = name.substr(0, name.find(L'.'));
  while (!name.empty() && (name.back() == L' ' || name.back() == L':')) name.remove_suffix(1);
  std::wstring upper(name);
  for (wchar_t& c : upper)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  if (upper == L"NUL" || upper == L"CON" || upper == L"PRN" || upper == L"AUX" || upper == L"CONIN$" ||
      upper == L"CONOUT$")
    return true;
  if (upper.size() != 4 || (upper.compare(0, 3, L"COM") != 0 && upper.compare(0, 3, L"LPT") != 0)) return false;
  const wchar_t digit = upper[3];
  return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The path a file is reached by once every link is followed, or nothing
// where the system cannot tell: the file is then taken as it is named.
std::optional<std::wstring> finalPathOfHandle(HANDLE file) {
  std::wstring final(MAX_PATH, L'\0');
  DWORD length = ::GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), 0);
  if (length >= final.size()) {
    final.resize(length + 1);
    length = ::GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), 0);
  }
  if (length == 0 || length >= final.size()) return std::nullopt;
  final.resize(length);
  return final;
}

std::optional<std::wstring> finalPathOf(const std::wstring& path) {
  HANDLE file = ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::wstring> final = finalPathOfHandle(file);
  ::CloseHandle(file);
  return final;
}

// Whether this runs under Wine, which shows a symbolic link that leads
// nowhere as no file at all.
bool underWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Whether something the file calls do not show holds a name that nothing
// seems to: a new file cannot be made there. The file made to find out is
// deleted as it is closed.
bool nameTakenByLink(const std::wstring& path) {
  HANDLE probe = ::CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    ::CloseHandle(probe);
    return false;
  }
  return ::GetLastError() == ERROR_FILE_EXISTS;
}

// Whether a final path (\\?\C:\...) names the same place as a path, both
// taken whole and without regard to case, as Windows compares names.
bool sameFile(std::wstring_view final, const std::wstring& path) {
  if (startsWith(final, L"\\\\?\\UNC\\")) final.remove_prefix(8);
  else if (startsWith(final, L"\\\\?\\")) final.remove_prefix(4);
  std::wstring full(path);
  DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length != 0) {
    full.assign(length, L'\0');
    length = ::GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    full.resize(length);
  }
  std::wstring_view whole(full);
  if (startsWith(whole, L"\\\\?\\UNC\\")) whole.remove_prefix(8);
  else if (startsWith(whole, L"\\\\?\\")) whole.remove_prefix(4);
  else if (startsWith(whole, L"\\\\")) whole.remove_prefix(2);
  return ::CompareStringOrdinal(final.data(), static_cast<int>(final.size()), whole.data(),
                                static_cast<int>(whole.size()), TRUE) == CSTR_EQUAL;
}

// The temporary file beside the target: a hidden dotted name with the run's
// process id, shortened where needed to stay within the 255 characters a
// name may have.
std::wstring temporaryName(std::wstring name, int attempt, bool kept = false) {
  const std::wstring suffix = L".tessivar-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(attempt) + (kept ? L"-kept" : L"");
  const std::size_t room = 255 - 1 - suffix.size();
  if (name.size() > room) {
    name.resize(room);
    if (!name.empty() && name.back() >= 0xD800 && name.back() <= 0xDBFF) name.pop_back();  // half a pair
  }
  return L"." + name + suffix;
}

// The temporary file being written, for the console's control handler. A
// closed console window, a logoff, a shutdown, Ctrl-C and Ctrl-Break end
// the process through that handler, which runs on a thread of its own. The
// file is registered, kept, closed, renamed and removed only under the
// lock, so the handler finds it either still to remove or already in place.
SRWLOCK pendingLock = SRWLOCK_INIT;
HANDLE pendingFile = INVALID_HANDLE_VALUE;  // while it is open
std::wstring* pendingPath = nullptr;        // until it is renamed or removed

class PendingHeld {
 public:
  PendingHeld() { ::AcquireSRWLockExclusive(&pendingLock); }
  ~PendingHeld() { ::ReleaseSRWLockExclusive(&pendingLock); }
  PendingHeld(const PendingHeld&) = delete;
  PendingHeld& operator=(const PendingHeld&) = delete;
};

void setPending(HANDLE file, const std::wstring* path) {
  pendingFile = file;
  delete pendingPath;
  pendingPath = path != nullptr ? new std::wstring(*path) : nullptr;
}

BOOL WINAPI onConsoleEvent(DWORD) {
  // Never released: the process ends here, and the thread that writes
  // waits at the lock until it does.
  ::AcquireSRWLockExclusive(&pendingLock);
  if (pendingFile != INVALID_HANDLE_VALUE) {
    FILE_DISPOSITION_INFO doomed{TRUE};
    ::SetFileInformationByHandle(pendingFile, FileDispositionInfo, &doomed, sizeof doomed);
    ::CloseHandle(pendingFile);
  }
  if (pendingPath != nullptr) ::DeleteFileW(pendingPath->c_str());
  // As Ctrl-C ends a console program, without the C runtime's exit, which
  // could wait for a lock the writing thread holds.
  ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

// What the system is told of a file's deletion, where it can take it
// (Windows 10 1709 and later): the delete-on-close mark a file was created
// with can then be taken back.
constexpr FILE_INFO_BY_HANDLE_CLASS kDispositionEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
struct DispositionEx {
  DWORD flags;
};
constexpr DWORD kDeleteFlag = 0x1, kOnCloseFlag = 0x8;

// A new temporary file, hidden, created marked for deletion, so that the
// system deletes it however the process ends before keepTemporary(). Where
// the system can take that mark back (Windows 10 1709 and later) it is
// taken back to keep the file; elsewhere (Wine, earlier versions), or if
// taking it back fails, the file is kept under a second name, a link made
// to it, and the marked name goes.
HANDLE createTemporary(const std::wstring& path, bool& unmarkable) {
  HANDLE temp = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (temp == INVALID_HANDLE_VALUE) return temp;
  DispositionEx same{kDeleteFlag | kOnCloseFlag};
  unmarkable = ::SetFileInformationByHandle(temp, kDispositionEx, &same, sizeof same) != 0;
  return temp;
}

// Gives the open file a second name, in the NT form of `path`.
bool linkTo(HANDLE file, const std::wstring& path) {
  using SetInformation = LONG(NTAPI*)(HANDLE, void*, void*, ULONG, int);
  constexpr int kFileLinkInformation = 11;
  const auto set = reinterpret_cast<SetInformation>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtSetInformationFile")));
  if (set == nullptr) return false;
  std::wstring full(::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr), L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return false;
  full.resize(length);
  std::wstring name = startsWith(full, L"\\\\?\\") ? L"\\??\\" + full.substr(4)
                      : startsWith(full, L"\\\\")    ? L"\\??\\UNC\\" + full.substr(2)
                                                     : L"\\??\\" + full;
  struct Link {
    BOOLEAN replace;
    HANDLE root;
    ULONG length;
    WCHAR name[1];
  };
  std::vector<unsigned char> buffer(sizeof(Link) + name.size() * sizeof(WCHAR));
  Link* link = reinterpret_cast<Link*>(buffer.data());
  link->replace = FALSE;
  link->root = nullptr;
  link->length = static_cast<ULONG>(name.size() * sizeof(WCHAR));
  std::copy(name.begin(), name.end(), link->name);
  struct {
    LONG status;
    ULONG_PTR information;
  } io{};
  const LONG status = set(file, &io, buffer.data(), static_cast<ULONG>(buffer.size()), kFileLinkInformation);
  if (status < 0) ::SetLastError(ERROR_NOT_SUPPORTED);
  return status >= 0;
}

// Copies the whole open file into a new one at `path` with these
// attributes, marked for deletion while it is written: where no second
// name can be made (FAT).
bool copyTo(HANDLE file, const std::wstring& path, DWORD attributes) {
  HANDLE copy = ::CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, attributes, nullptr);
  if (copy == INVALID_HANDLE_VALUE) return false;
  FILE_DISPOSITION_INFO doomed{TRUE};
  ::SetFileInformationByHandle(copy, FileDispositionInfo, &doomed, sizeof doomed);
  LARGE_INTEGER start{};
  bool ok = ::SetFilePointerEx(file, start, nullptr, FILE_BEGIN) != 0;
  std::vector<unsigned char> buffer(1 << 20);
  for (DWORD got = 1; ok && got != 0;) {
    ok = ::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) &&
         writeAll(fileOf(copy), buffer.data(), got);
  }
  FILE_DISPOSITION_INFO kept{FALSE};
  ok = ok && ::FlushFileBuffers(copy) && ::SetFileInformationByHandle(copy, FileDispositionInfo, &kept, sizeof kept);
  ::CloseHandle(copy);  // deleted unless ok
  return ok;
}

}  // namespace

void prepareProcess() {
  // Files are Windows handles here, never C runtime descriptors, so no file
  // can take the place of a standard stream that is closed; messages to one
  // go nowhere. Writes fail rather than raise signals.
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

// "An operation is not supported on a directory", which older MinGW
// headers do not name.
constexpr DWORD kErrorDirectoryNotSupported = 336;

bool isAbsolutePath(std::string_view path) {
  if (path.empty()) return false;
  const char letter = static_cast<char>(path[0] | 0x20);
  return path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':' && letter >= 'a' && letter <= 'z');
}

std::string failureText() {
  const DWORD code = ::GetLastError();
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason;
  if (length != 0 && text != nullptr) {
    std::u16string wide(text, text + length);
    while (!wide.empty() && (wide.back() == u'\r' || wide.back() == u'\n' || wide.back() == u'.' || wide.back() == u' '))
      wide.pop_back();
    reason = utf8FromWide(wide);
  }
  if (text != nullptr) ::LocalFree(text);
  // Wine has no text for the one error this code sets of its own.
  if (reason.empty() && code == kErrorDirectoryNotSupported) reason = "An operation is not supported on a directory";
  return reason.empty() ? "error " + std::to_string(code) : reason;
}

std::string withFolderSeparators(std::string path) { return path; }

bool fileIdentity(const std::string& path, uint64_t& volume, uint64_t& file) {
  if (isReservedDeviceName(toWide(path))) {
    ::SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  // No access asked: only the file's information is read. A folder needs
  // FILE_FLAG_BACKUP_SEMANTICS to be opened at all.
  HANDLE handle = ::CreateFileW(systemPath(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  const bool known = ::GetFileInformationByHandle(handle, &information) != 0;
  const DWORD why = ::GetLastError();
  ::CloseHandle(handle);
  if (!known) {
    ::SetLastError(why);
    return false;
  }
  volume = information.dwVolumeSerialNumber;
  file = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  return true;
}

bool isFolder(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(systemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool listFolder(const std::string& path, std::vector<std::pair<std::string, bool>>& entries) {
  WIN32_FIND_DATAW found;
  std::string pattern = path;
  if (!pattern.empty() && !isFolderSeparator(pattern.back())) pattern += '\\';
  HANDLE search = ::FindFirstFileW(systemPath(pattern + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    bool below = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) below = isFolder(pattern + toUtf8(name));
    entries.emplace_back(toUtf8(name), below);
  } while (::FindNextFileW(search, &found));
  const DWORD why = ::GetLastError();
  ::FindClose(search);
  ::SetLastError(why);
  return why == ERROR_NO_MORE_FILES;
}

bool makeFolder(const std::string& path) {
  if (::CreateDirectoryW(systemPath(path).c_str(), nullptr)) return true;
  const DWORD why = ::GetLastError();
  if (why == ERROR_ALREADY_EXISTS && isFolder(path)) return true;
  ::SetLastError(why);
  return false;
}

bool isFolderSeparator(char c) { return c == '/' || c == '\\'; }

FileHandle openForReading(const std::string& path) {
  // A device is no database, and reading one (AUX, COM1) can wait for ever.
  if (isReservedDeviceName(toWide(path))) {
    ::SetLastError(ERROR_INVALID_NAME);
    return kNoFile;
  }
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory cannot be opened.
  const std::wstring name = systemPath(path);
  HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD why = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    ::SetLastError(folder ? kErrorDirectoryNotSupported : why);
  }
  return fileOf(file);
}

std::ptrdiff_t readSome(FileHandle file, uint8_t* buf, std::size_t capacity) {
  DWORD got = 0;
  if (!::ReadFile(handleOf(file), buf, chunkOf(capacity), &got, nullptr))
    return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;  // a pipe's writer has finished
  return static_cast<std::ptrdiff_t>(got);
}

std::ptrdiff_t readSomeAt(FileHandle file, int64_t offset, uint8_t* buf, std::size_t capacity) {
  if (::GetFileType(handleOf(file)) != FILE_TYPE_DISK) return -1;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  DWORD got = 0;
  if (!::ReadFile(handleOf(file), buf, chunkOf(capacity), &got, &at))
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  return static_cast<std::ptrdiff_t>(got);
}

bool writeAll(FileHandle file, const uint8_t* data, std::size_t size) {
  while (size != 0) {
    DWORD put = 0;
    if (!::WriteFile(handleOf(file), data, chunkOf(size), &put, nullptr) || put == 0) return false;
    data += put;
    size -= put;
  }
  return true;
}

void startWriteBack(FileHandle, std::size_t, std::size_t) {}

bool syncFile(FileHandle file) { return ::FlushFileBuffers(handleOf(file)) != 0; }

bool closeFile(FileHandle file) {
  PendingHeld held;
  if (handleOf(file) == pendingFile) pendingFile = INVALID_HANDLE_VALUE;
  return ::CloseHandle(handleOf(file)) != 0;
}

OutputPlan planOutput(const std::string& path) {
  OutputPlan plan;
  const std::wstring wide = toWide(path);
  if (isNullDevice(wide)) {
    plan.file = fileOf(::CreateFileW(L"NUL", GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (plan.file != kNoFile) plan.kind = OutputPlan::kInPlace;
    return plan;
  }
  const std::size_t start = nameStart(wide);
  if (start == wide.size()) {  // empty, or naming a folder
    ::SetLastError(wide.empty() ? ERROR_PATH_NOT_FOUND : kErrorDirectoryNotSupported);
    return plan;
  }
  if (isReservedDeviceName(wide)) {
    ::SetLastError(ERROR_INVALID_NAME);
    return plan;
  }

  const std::wstring target = systemPath(path);
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  // Beside "not found", a name too long or a missing folder: nothing can be
  // created there.
  if (!exists && ::GetLastError() != ERROR_FILE_NOT_FOUND) return plan;
  if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
    ::SetLastError((attributes & FILE_ATTRIBUTE_DIRECTORY) ? kErrorDirectoryNotSupported : ERROR_ACCESS_DENIED);
    return plan;
  }
  // Opening without truncating leaves a file as it is; a device is written
  // in place, and a file that cannot be opened for writing stays untouched.
  HANDLE existing = ::CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  const DWORD notOpened = existing == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
  // A symbolic link that leads nowhere yet: Windows shows the link, Wine
  // shows nothing at all, but will not create a file at its name.
  const bool dangling = existing == INVALID_HANDLE_VALUE &&
                        (exists ? (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                                      (notOpened == ERROR_FILE_NOT_FOUND || notOpened == ERROR_PATH_NOT_FOUND)
                                : underWine() && nameTakenByLink(target));
  if (existing != INVALID_HANDLE_VALUE) {
    if (::GetFileType(existing) != FILE_TYPE_DISK) {
      plan.kind = OutputPlan::kInPlace;
      plan.file = fileOf(existing);
      return plan;
    }
    ::CloseHandle(existing);
  } else if (exists && !dangling && notOpened != ERROR_SHARING_VIOLATION) {
    // A file held by another program for now is replaced all the same: the
    // rename waits for it. Any other refusal stands.
    ::SetLastError(notOpened);
    return plan;
  }

  // A replaced file keeps being hidden or a system file.
  const DWORD kept = exists ? attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) : 0;
  // A link is written through to the file it leads to, as on other
  // systems: the temporary file goes beside that file. (Under Wine a POSIX
  // link shows no reparse point; its final path tells all the same.) A link
  // that leads nowhere yet gets its file made, empty, to learn where that
  // is; a run that fails removes it again.
  std::wstring place = wide;
  if (dangling) {
    HANDLE made = ::CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (made == INVALID_HANDLE_VALUE) return plan;
    const bool madeHere = ::GetLastError() != ERROR_ALREADY_EXISTS;
    const std::optional<std::wstring> final = finalPathOfHandle(made);
    ::CloseHandle(made);
    if (!final) {
      if (madeHere) ::DeleteFileW(target.c_str());
      ::SetLastError(ERROR_CANT_RESOLVE_FILENAME);
      return plan;
    }
    place = *final;
    if (madeHere) plan.madeTarget = toUtf8(place);
  } else if (exists) {
    const std::optional<std::wstring> final = finalPathOf(target);
    if (final && !sameFile(*final, target)) place = *final;
  }
  const std::size_t placeStart = nameStart(place);
  const std::wstring folder = place.substr(0, placeStart);
  const std::wstring name = place.substr(placeStart);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string tempPath = toUtf8(folder + temporaryName(name, attempt));
    const std::wstring tempName = systemPath(tempPath);
    PendingHeld held;
    HANDLE temp = createTemporary(tempName, plan.unmarkable);
    if (temp != INVALID_HANDLE_VALUE) {
      plan.keptPath = toUtf8(folder + temporaryName(name, attempt, true));
      setPending(temp, &tempName);
      plan.kind = OutputPlan::kReplace;
      plan.file = fileOf(temp);
      plan.tempPath = tempPath;
      plan.target = toUtf8(place);
      plan.attributes = kept;
      return plan;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) return plan;
  }
  return plan;
}

bool keepTemporary(FileHandle file, OutputPlan& plan) {
  PendingHeld held;
  const HANDLE temp = handleOf(file);
  // Its attributes first: a file left by a kill in the instant before the
  // rename is then the whole new database, with the output's attributes.
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = plan.attributes != 0 ? plan.attributes : FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileInformationByHandle(temp, FileBasicInfo, &basic, sizeof basic)) return false;
  DispositionEx kept{kOnCloseFlag};
  if (plan.unmarkable && ::SetFileInformationByHandle(temp, kDispositionEx, &kept, sizeof kept)) return true;
  const std::wstring keptName = systemPath(plan.keptPath);
  if (!linkTo(temp, keptName) && !copyTo(temp, keptName, basic.FileAttributes)) return false;
  // The marked name goes as the file is closed; the kept one is renamed.
  plan.tempPath = plan.keptPath;
  setPending(temp, &keptName);
  return true;
}

bool replaceFile(const std::string& tempPath, const std::string& target) {
  const std::wstring from = systemPath(tempPath), to = systemPath(target);
  // A scanner or an indexer may hold a new file for a moment.
  for (int attempt = 0;; ++attempt) {
    DWORD why;
    {
      PendingHeld held;
      if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        setPending(INVALID_HANDLE_VALUE, nullptr);
        return true;
      }
      why = ::GetLastError();
    }
    const bool held = why == ERROR_SHARING_VIOLATION || why == ERROR_ACCESS_DENIED || why == ERROR_LOCK_VIOLATION;
    if (!held || attempt == 20) return false;
    ::Sleep(50);
  }
}

void removeFile(const std::string& path) {
  PendingHeld held;
  ::DeleteFileW(systemPath(path).c_str());
  setPending(INVALID_HANDLE_VALUE, nullptr);
}

}  // namespace tessivar::platform
