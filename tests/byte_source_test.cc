/*
 * Tests the chunked byte reader over a byte source. It yields each byte and then the end-of-file
 * marker on every later call. Runs read past the input's end are filled with 0xFF. A failure from
 * the source ends the input, and the reader keeps that failure's status.
 */
#include "core/byte_source.h"

#include <gtest/gtest.h>

#include <string>

namespace tessivar {
namespace {

TEST(ByteReader, YieldsEndOfFileForeverOnceExhausted) {
  const std::string bytes("\x01\xFF", 2);
  MemorySource source(bytes);
  ByteReader in(source, 1);
  EXPECT_EQ(in.next(), 0x01);
  EXPECT_EQ(in.next(), 0xFF);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(in.next(), kEndOfFile);
  EXPECT_FALSE(in.failed());
}

// With chunks of 3, the four-byte run "bcde" takes "bc" from the first chunk and "de" from the
// second, and the five-byte run gets "fg" and then three 0xFF bytes.
TEST(ByteReader, RunsCrossChunksAndFillPastTheEndWithFF) {
  MemorySource source("abcdefg");
  ByteReader in(source, 3);
  EXPECT_EQ(in.next(), 'a');
  uint8_t out[10];
  in.readInto(out, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "bcde");
  in.readInto(out, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), "fg\xFF\xFF\xFF");
  EXPECT_EQ(in.next(), kEndOfFile);
}

class BrokenSource final : public ByteSource {
 public:
  Status read(uint8_t* buf, std::size_t, std::size_t& got) override {
    got = 0;
    // Only the first call delivers a byte; each later call fails with got left at 0.
    if (calls_++ == 0) {
      buf[0] = 0x01;
      got = 1;
      return {};
    }
    return Status::failure("Input/output error");
  }

 private:
  int calls_ = 0;
};

TEST(ByteReader, ReadErrorEndsTheInputAndIsKept) {
  BrokenSource source;
  ByteReader in(source);
  EXPECT_EQ(in.next(), 0x01);
  EXPECT_FALSE(in.failed());
  EXPECT_EQ(in.next(), kEndOfFile);
  EXPECT_TRUE(in.failed());
  EXPECT_EQ(in.status().reason(), "Input/output error");
  EXPECT_EQ(in.next(), kEndOfFile);
}

}  // namespace
}  // namespace tessivar
