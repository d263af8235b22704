#include "core/json_writer.h"

#include <gtest/gtest.h>

#include "core/report_json.h"
#include "testing/json.h"

namespace tessivar {
namespace {

using testing::Json;

// Whatever bytes a value holds, the document parses and says them.
TEST(JsonWriter, EveryValueParsesBack) {
  const struct {
    std::string text;
    std::string written;  // as it stands in the document
    std::string read;     // as a JSON reader gives it back
  } cases[] = {
      {"plain", "\"plain\"", "plain"},
      {"a\x01" "b\x1f" "c", "\"a\\u0001b\\u001fc\"", "a\x01" "b\x1f" "c"},
      {"q\"b\\", "\"q\\\"b\\\\\"", "q\"b\\"},
      {"\xd0\x9e\xd0\xb3", "\"\xd0\x9e\xd0\xb3\"", "\xd0\x9e\xd0\xb3"},  // UTF-8 stays
      {"x\xff" "y", "\"x\\ufffdy\"", "x\xef\xbf\xbdy"},                 // a byte that is not UTF-8
      {"\xe2\x82", "\"\\ufffd\\ufffd\"", "\xef\xbf\xbd\xef\xbf\xbd"},   // a cut sequence
  };
  for (const auto& c : cases) {
    StringSink sink;
    JsonWriter json(sink);
    json.beginObject().key("k").value(c.text).endObject().finish();
    EXPECT_EQ(sink.text(), "{\"k\":" + c.written + "}\n") << c.written;
    EXPECT_EQ(Json::parse(sink.text())["k"].string(), c.read) << c.written;
  }
}

TEST(JsonWriter, NestingAndSeparators) {
  StringSink sink;
  JsonWriter json(sink);
  json.beginObject().key("a").beginArray().value(int64_t{1}).value(true).null().beginObject().endObject().endArray();
  json.key("b").value("x").endObject().finish();
  EXPECT_EQ(sink.text(), "{\"a\":[1,true,null,{}],\"b\":\"x\"}\n");
  EXPECT_EQ(Json::parse(sink.text())["a"].size(), 4u);
}

TEST(JsonWriter, PathsComeAsSafeTextAndHex) {
  StringSink sink;
  JsonWriter json(sink);
  json.beginObject();
  writePathFields(json, "mods/\x01\x1b[2J\xff.sdb");
  json.endObject().finish();
  const Json path = Json::parse(sink.text());
  EXPECT_EQ(path["file"].string(), "mods/\\x01\\x1b[2J\\xff.sdb");
  EXPECT_EQ(path["file_hex"].string(), "6d6f64732f011b5b324aff2e736462");
}

}  // namespace
}  // namespace tessivar
