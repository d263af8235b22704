/*
 * MemorySource serves a string's bytes. ByteReader pulls any source in chunks, and once the source
 * is spent or fails it counts each byte read past the end in pastEnd_, so offset() keeps
 * advancing.
 */
#include "core/byte_source.h"

#include <algorithm>
#include <cstring>

namespace tessivar {

Status MemorySource::read(uint8_t* buf, std::size_t capacity, std::size_t& got) {
  got = std::min(capacity, bytes_.size() - pos_);
  if (got != 0) std::memcpy(buf, bytes_.data() + pos_, got);
  pos_ += got;
  return {};
}

Status MemorySource::readAt(int64_t offset, uint8_t* buf, std::size_t capacity, std::size_t& got) {
  // A negative offset reads from 0, and one beyond the end gives nothing.
  const std::size_t at = std::min(static_cast<std::size_t>(std::max<int64_t>(offset, 0)), bytes_.size());
  got = std::min(capacity, bytes_.size() - at);
  if (got != 0) std::memcpy(buf, bytes_.data() + at, got);
  return {};
}

ByteReader::ByteReader(ByteSource& source, std::size_t chunkSize)
    : source_(source), buffer_(new uint8_t[chunkSize]), capacity_(chunkSize) {}

bool ByteReader::refill() {
  if (exhausted_) return false;
  std::size_t got = 0;
  status_ = source_.read(buffer_.get(), capacity_, got);
  // A failed read ends the input as its end does; the status stays for failed().
  if (!status_.ok() || got == 0) {
    exhausted_ = true;
    return false;
  }
  // Moves by the previous chunk's length, keeping chunkStart_ the offset of buffer_[0].
  chunkStart_ += end_;
  pos_ = 0;
  end_ = got;
  return true;
}

void ByteReader::readAcrossChunks(uint8_t* out, std::size_t n) {
  while (n != 0) {
    if (pos_ == end_ && !refill()) {
      std::memset(out, 0xFF, n);
      pastEnd_ += n;
      return;
    }
    std::size_t take = std::min(n, end_ - pos_);
    std::memcpy(out, buffer_.get() + pos_, take);
    pos_ += take;
    out += take;
    n -= take;
  }
}

int64_t ByteReader::skipToEnd() {
  int64_t left = 0;
  while (pos_ != end_ || refill()) {
    left += static_cast<int64_t>(end_ - pos_);
    pos_ = end_;
  }
  return left;
}

}  // namespace tessivar
