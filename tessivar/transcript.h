// What tessivar prints of a run: the progress lines of info mode and the
// message of the fault that ends a run, word for word as users know them.
#pragma once

#include <optional>
#include <string>

#include "core/fault.h"
#include "core/passes.h"
#include "core/progress.h"
#include "tessivar/console.h"
#include "tessivar/exit_codes.h"

namespace tessivar {

// The whole message of a fault: its line, then "Exit code: 00N".
std::string faultMessage(const Fault& fault);

// tessivar's transcript: it runs each pass and shows its steps.
class Transcript final : public Progress {
 public:
  explicit Transcript(Console& out) : out_(out), foreground_(out, false), background_(out, true) {}

  // Prints the fault's message, closing an open progress line first.
  void failed(const Fault& fault) { out_.fail("%s", {faultMessage(fault)}); }

  // The passes of a run, as tessivar runs them, each with its steps.
  std::optional<Fault> loadForeground(Run& run, const std::string& path);
  std::optional<Fault> mergeBackground(Run& run, const std::string& path);
  std::optional<Fault> writeOutput(Run& run, const std::string& path);

  void creatingFile(const std::string& path) override { out_.progress("Creating file %s...", {path}); }
  void fileCreated() override { out_.progress("OK\n"); }
  void writingFileHeader() override { out_.progress("Writing file header..."); }
  void fileHeaderWritten(int32_t size) override { out_.progress("OK Header size=%d\n", {size}); }
  void writingBlockHeader() override { out_.progress("Writing block header..."); }
  void blockHeaderWritten(int32_t size) override { out_.progress("OK BlockSize=%d\n", {size}); }
  bool followsStringsWritten() const override { return out_.infoMode(); }
  void stringWritten(int32_t slot, int32_t size) override {
    out_.progress("Writing string %d...", {slot});
    out_.progress("OK Size=%d\n", {size});
  }
  void writingEnd() override { out_.progress("Writing end of file..."); }
  void endWritten() override { out_.progress("OK\n"); }
  void fileWritten(const std::string& path) override { out_.progress("File %s closed.\n", {path}); }

 private:
  // The steps of reading one input. The background pass shows what it does
  // with a string on the string's line.
  class Reading final : public PassWatcher {
   public:
    Reading(Console& out, bool background) : out_(out), background_(background) {}
    void formatByteRead() override { out_.progress("OK\n"); }
    void databaseSize(int32_t size) override { out_.progress("DataBase size is %d bytes.\n", {size}); }
    void blockStarting() override { out_.progress("Reading Block..."); }
    void blockHeader(int32_t block, int32_t size, int64_t) override {
      out_.progress("OK ID=%d Size=%d\n", {block, size});
    }
    bool followsStringStarts() const override { return out_.infoMode(); }
    void stringStarting() override { out_.progress("Reading String..."); }
    bool head(const StringRecord& string) override {
      out_.progress(background_ ? "OK Size=%d [%d] " : "OK Size=%d [%d]\n", {string.layout.size, string.index});
      return true;
    }
    void backgroundString(std::string_view name, bool added) override {
      out_.progress(added ? "[added(\"%s\")]\n" : "[skipped(\"%s\")]\n", {Console::Name{name}});
    }

   private:
    Console& out_;
    const bool background_;
  };

  std::optional<Fault> read(Run& run, const std::string& path, Reading& reading,
                            std::optional<Fault> (*pass)(Run&, const std::string&));

  Console& out_;
  Reading foreground_, background_;
};

}  // namespace tessivar
