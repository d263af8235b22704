// What tessivar prints of a run: the progress lines of info mode and the
// message of the fault that ends a run, word for word as users know them.
#pragma once

#include "core/fault.h"
#include "core/progress.h"
#include "tessivar/console.h"

namespace tessivar {

// The whole message of a fault: its line, then "Exit code: 00N".
std::string faultMessage(const Fault& fault);

class Transcript final : public Progress {
 public:
  explicit Transcript(Console& out) : out_(out) {}

  // Prints the fault's message, closing an open progress line first.
  void failed(const Fault& fault) { out_.fail("%s", {faultMessage(fault)}); }

  void readingFile(const std::string& path) override { out_.progress("Reading file %s...", {path}); }
  void formatByteRead() override { out_.progress("OK\n"); }
  void databaseSize(int32_t size) override { out_.progress("DataBase size is %d bytes.\n", {size}); }
  void readingBlock() override { out_.progress("Reading Block..."); }
  void blockRead(int32_t block, int32_t size) override { out_.progress("OK ID=%d Size=%d\n", {block, size}); }
  void readingString() override { out_.progress("Reading String..."); }
  void foregroundStringRead(int32_t size, int32_t index) override {
    out_.progress("OK Size=%d [%d]\n", {size, index});
  }
  // The background pass shows what it does with a string on its line.
  void backgroundStringRead(int32_t size, int32_t index) override {
    out_.progress("OK Size=%d [%d] ", {size, index});
  }
  void stringAdded(std::string_view name) override { out_.progress("[added(\"%s\")]\n", {Console::Name{name}}); }
  void stringSkipped(std::string_view name) override {
    out_.progress("[skipped(\"%s\")]\n", {Console::Name{name}});
  }
  void fileRead(const std::string& path) override { out_.progress("File %s closed.\n", {path}); }

  void creatingFile(const std::string& path) override { out_.progress("Creating file %s...", {path}); }
  void fileCreated() override { out_.progress("OK\n"); }
  void writingFileHeader() override { out_.progress("Writing file header..."); }
  void fileHeaderWritten(int32_t size) override { out_.progress("OK Header size=%d\n", {size}); }
  void writingBlockHeader() override { out_.progress("Writing block header..."); }
  void blockHeaderWritten(int32_t size) override { out_.progress("OK BlockSize=%d\n", {size}); }
  bool followsStrings() const override { return out_.infoMode(); }
  void stringWritten(int32_t slot, int32_t size) override {
    out_.progress("Writing string %d...", {slot});
    out_.progress("OK Size=%d\n", {size});
  }
  void writingEnd() override { out_.progress("Writing end of file..."); }
  void endWritten() override { out_.progress("OK\n"); }
  void fileWritten(const std::string& path) override { out_.progress("File %s closed.\n", {path}); }

 private:
  Console& out_;
};

}  // namespace tessivar
