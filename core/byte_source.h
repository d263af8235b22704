// Sequential byte input, and the buffered reader that both input passes use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/format.h"
#include "core/status.h"

namespace tessivar {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `capacity` bytes into buf, and sets `got` to how many: 0
  // at the end of the input. A failure when the input cannot be read.
  virtual Status read(uint8_t* buf, std::size_t capacity, std::size_t& got) = 0;
  // Reads up to `capacity` bytes from `offset` on, whatever has been read:
  // a failure where the input cannot be read so, as a pipe cannot.
  virtual Status readAt(int64_t /*offset*/, uint8_t* /*buf*/, std::size_t /*capacity*/, std::size_t& got) {
    got = 0;
    return Status::failure("Illegal seek");
  }
};

// The bytes of a database held in memory.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  Status read(uint8_t* buf, std::size_t capacity, std::size_t& got) override;
  Status readAt(int64_t offset, uint8_t* buf, std::size_t capacity, std::size_t& got) override;

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// Reads a source in large chunks and hands it out byte by byte or in runs.
// Past the end every byte read is kEndOfFile, and a run is filled with 0xFF,
// the low 8 bits of it; a read error ends the input the same way and is kept
// for failed() and status().
class ByteReader {
 public:
  explicit ByteReader(ByteSource& source, std::size_t chunkSize = kDefaultChunkSize);

  int next() {
    if (pos_ == end_ && !refill()) {
      ++pastEnd_;
      return kEndOfFile;
    }
    return buffer_[pos_++];
  }

  // Copies the next n bytes to out.
  void readInto(uint8_t* out, std::size_t n) {
    if (end_ - pos_ >= n) {  // most reads: from the chunk at hand
      std::memcpy(out, buffer_.get() + pos_, n);
      pos_ += n;
      return;
    }
    readAcrossChunks(out, n);
  }

  // The bytes of the chunk at hand not yet read, and how many there are.
  // They stay unread until skip(n), and valid until the next read.
  const uint8_t* chunkAtHand() const { return buffer_.get() + pos_; }
  std::size_t leftInChunk() const { return end_ - pos_; }
  void skip(std::size_t n) { pos_ += n; }

  bool failed() const { return !status_.ok(); }
  const Status& status() const { return status_; }
  // Whether a byte past the end has been handed out; the input's size is
  // then known.
  bool pastEnd() const { return pastEnd_ != 0; }
  int64_t inputSize() const { return static_cast<int64_t>(chunkStart_ + end_); }
  // Reads to the end; the bytes that were left.
  int64_t skipToEnd();

  // How many bytes have been handed out, those past the end included: the
  // offset in the input of the next byte.
  int64_t offset() const { return static_cast<int64_t>(chunkStart_ + pos_ + pastEnd_); }

  static constexpr std::size_t kDefaultChunkSize = 256 * 1024;

 private:
  bool refill();
  void readAcrossChunks(uint8_t* out, std::size_t n);

  ByteSource& source_;
  std::unique_ptr<uint8_t[]> buffer_;
  std::size_t capacity_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::size_t chunkStart_ = 0;  // offset of buffer_[0]
  std::size_t pastEnd_ = 0;
  bool exhausted_ = false;
  Status status_;
};

}  // namespace tessivar
