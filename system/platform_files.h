// The few operations on files that differ between POSIX systems and
// Windows. A file is a handle of the system's own (a descriptor, or a
// Windows HANDLE); paths are UTF-8. Every call reports failure rather than
// hiding it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessivar::platform {

using FileHandle = std::intptr_t;
constexpr FileHandle kNoFile = -1;

// Readies the process before it opens any file: a closed standard stream is
// put on the null device, so that no file can take its place; a write to a
// pipe without a reader or past a size limit fails instead of killing the
// process; and a signal that ends it first removes an unfinished output.
void prepareProcess();

// Why the call just made failed, in the system's own words.
std::string failureText();

// Whether a path stands on its own, so that no folder may be put before it:
// /x here; on Windows also \x, \\server\share\x and any path on a drive
// (C:\x, and C:x, which names the drive's current folder).
bool isAbsolutePath(std::string_view path);

// A path with \ between its folders as this system separates them: / on
// POSIX systems (where a \ in a file's name is given up), unchanged on
// Windows, which takes both.
std::string withFolderSeparators(std::string path);

// The volume and the file number of the file at path (links followed):
// equal for two paths of one file. false when there is none.
bool fileIdentity(const std::string& path, uint64_t& volume, uint64_t& file);

// Whether a folder is at path (links followed).
bool isFolder(const std::string& path);
// The names in the folder at path, without . and .., each with whether it
// is a folder (links followed). false when it cannot be read.
bool listFolder(const std::string& path, std::vector<std::pair<std::string, bool>>& entries);
// Makes one folder; one already there is fine.
bool makeFolder(const std::string& path);
// Whether c separates the folders of a path here: / and, on Windows, \.
bool isFolderSeparator(char c);

// A readable file, or kNoFile; a directory cannot be opened.
FileHandle openForReading(const std::string& path);
// Bytes read, 0 at the end, -1 on an error.
std::ptrdiff_t readSome(FileHandle file, uint8_t* buf, std::size_t capacity);
// Bytes read from `offset` on, 0 past the end, -1 on an error (a pipe
// cannot be read so).
std::ptrdiff_t readSomeAt(FileHandle file, int64_t offset, uint8_t* buf, std::size_t capacity);
bool writeAll(FileHandle file, const uint8_t* data, std::size_t size);
// Asks the system to start putting written bytes on disk; a hint only.
void startWriteBack(FileHandle file, std::size_t offset, std::size_t size);
// Waits until the file's bytes are on disk.
bool syncFile(FileHandle file);
bool closeFile(FileHandle file);

// How a new database reaches the output path.
struct OutputPlan {
  enum Kind { kRefuse, kInPlace, kReplace } kind = kRefuse;
  FileHandle file = kNoFile;
  std::string tempPath;  // kReplace: the file written, beside the target
  std::string target;    // kReplace: the file it replaces (links followed)
  uint32_t attributes = 0;  // Windows: what the new file keeps of the old one's attributes
  bool unmarkable = false;  // Windows: its mark for deletion can be taken back
  std::string keptPath;     // Windows: where it cannot, the name it is kept under
  std::string madeTarget;  // Windows: a link's target made empty to find it; removed if the run fails
};
// Refuse: a directory, a missing directory, a file the user may not write.
// In place: a device or a pipe, opened for writing. Replace: a regular file
// or a new one, through a new temporary file that already has the
// permissions and attributes the target keeps or a new file gets.
OutputPlan planOutput(const std::string& path);

// Makes a complete, synced temporary file a file to keep, just before it
// is closed and put in place. On Windows it was created hidden and marked
// for deletion from its first instant, so that however the process ends
// before this (Ctrl-C, a closed console, a logoff, taskkill /F, a crash)
// the system removes it. Here it takes the output's attributes, then the
// mark is taken back, or (where the system cannot) the file gets a second
// name that tempPath then holds, and the marked one goes as it is closed.
// Elsewhere it does nothing.
bool keepTemporary(FileHandle file, OutputPlan& plan);

// Puts a complete, synced temporary file in the target's place, durably.
// A target held open by another program for a moment (a virus scanner, an
// indexer) is waited for, about a second at the most.
bool replaceFile(const std::string& tempPath, const std::string& target);
void removeFile(const std::string& path);

}  // namespace tessivar::platform
