// Output collected in large chunks before it goes to its file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/env.h"

namespace tessivar {

// Collects the output in large chunks; the first failed write makes the
// file useless, and status() says so, and why, from then on.
class BufferedWriter {
 public:
  explicit BufferedWriter(OutputFile& file) : file_(file), buffer_(new uint8_t[kCapacity]) {}

  void put(const uint8_t* data, std::size_t size) {
    if (size >= kCapacity) {  // large runs go out directly, without a copy
      flush();
      if (status_.ok()) status_ = file_.write(data, size);
      return;
    }
    while (size != 0) {
      if (used_ == kCapacity) flush();
      std::size_t take = std::min(size, kCapacity - used_);
      std::memcpy(buffer_.get() + used_, data, take);
      used_ += take;
      data += take;
      size -= take;
    }
  }
  void put(uint8_t byte) { put(&byte, 1); }
  void put(std::string_view text) { put(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }

  void flush() {
    if (status_.ok() && used_ != 0) status_ = file_.write(buffer_.get(), used_);
    used_ = 0;
  }

  bool failed() const { return !status_.ok(); }
  const Status& status() const { return status_; }

 private:
  static constexpr std::size_t kCapacity = 256 * 1024;
  OutputFile& file_;
  std::unique_ptr<uint8_t[]> buffer_;
  std::size_t used_ = 0;
  Status status_;
};

}  // namespace tessivar
