/*
 * Tests how Console passes formatted messages to a TextSink. Plain strings and numbers are folded
 * into the surrounding text piece. A Console::Name argument reaches the sink as its own kName
 * piece. A failure after an unfinished progress line closes that line before printing the message.
 */
#include "tessivar/console.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tessivar {
namespace {

// Keeps each piece a message reaches the sink in, with its kind.
class PieceSink final : public TextSink {
 public:
  void write(std::string_view text, TextKind kind) override { pieces.emplace_back(std::string(text), kind); }
  std::vector<std::pair<std::string, TextKind>> pieces;
};

TEST(Console, NamesReachTheSinkApartFromTextAndPaths) {
  PieceSink sink;
  Console out(sink, true);
  out.say("Reading file %s...", {std::string_view("Моды/a.sdb")});
  // The name's bytes pass through unchanged as a separate piece, splitting the text around them
  // into two kText pieces.
  out.say("OK Size=%d [%d] [added(\"%s\")]\n", {7, 0, Console::Name{"\x80\xAE"}});
  using P = std::pair<std::string, TextKind>;
  EXPECT_EQ(sink.pieces, (std::vector<P>{{"Reading file Моды/a.sdb...", TextKind::kText},
                                         {"OK Size=7 [0] [added(\"", TextKind::kText},
                                         {"\x80\xAE", TextKind::kName},
                                         {"\")]\n", TextKind::kText}}));
}

TEST(Console, FailureClosesAnOpenLineWhateverEndsIt) {
  const struct {
    const char* what;
    std::string_view name;  // ends the progress message
    bool closed;
  } cases[] = {{"a name ending the line", "x", false}, {"a name ending in a line feed", "x\n", true}};
  for (const auto& c : cases) {
    StringSink sink;
    Console out(sink, true);
    out.progress("[%s", {Console::Name{c.name}});
    out.fail("Bad!\n");
    std::string expected = "[";
    expected.append(c.name).append(c.closed ? "" : "error!\n").append("Bad!\n");
    EXPECT_EQ(sink.text(), expected) << c.what;
  }
}

}  // namespace
}  // namespace tessivar
