// sdbtool export and import: a database as JSON text, and back.
#include "core/messages.h"
#include "core/text_form.h"
#include "sdbtool/commands.h"
#include "system/code_pages.h"

namespace tessivar::sdbtool {

namespace {

// Writes the three counts under the keys blocks, strings and trailing_bytes. Both the export and
// the import JSON documents place them after the written flag and before exit_code.
void writeCounts(JsonWriter& json, const TextFormCounts& counts) {
  json.key("blocks").value(counts.blocks).key("strings").value(counts.strings);
  json.key("trailing_bytes").value(counts.trailingBytes);
}

// Builds the plain-text form of the counts, and adds the trailing-bytes part only when that count
// is not zero. For example, 3 blocks, 120 strings and 0 trailing bytes give only the block and
// string parts.
std::string countsLine(const TextFormCounts& counts) {
  std::string line = counted(counts.blocks, "block") + ", " + counted(counts.strings, "string");
  if (counts.trailingBytes != 0) line += ", " + counted(counts.trailingBytes, "byte") + " after the end information";
  return line;
}

// Passed to importDatabase as its way to get a decoder for an encoding name. kNoEncoding empties
// the decoder and succeeds, while any other name succeeds only if openNameDecoder returns a
// decoder.
bool openDecoder(std::string_view encoding, std::unique_ptr<NameDecoder>& decoder) {
  if (encoding == kNoEncoding) {
    decoder.reset();
    return true;
  }
  decoder = openNameDecoder(std::string(encoding));
  return decoder != nullptr;
}

}  // namespace

int exportCommand(Command& c) {
  const std::string& db = c.files[0];
  TextFormCounts counts;
  // With no encoding asked for, exportDatabase gets kNoEncoding, and the output reports that same
  // value.
  const std::string encoding = c.encoding.empty() ? std::string(kNoEncoding) : c.encoding;
  // On a fault, no counts are reported and the command's result is whatever failedToWrite returns.
  if (std::optional<Fault> fault = exportDatabase(c.env, db, c.decoder, encoding, c.output, counts))
    return c.failedToWrite(*fault);
  if (c.json) {
    JsonWriter json(c.out);
    json.beginObject();
    writePathFields(json, db, "input");
    writePathFields(json, c.output, "output");
    json.key("written").value(true).key("encoding").value(encoding);
    writeCounts(json, counts);
    json.key("exit_code").value(kOk).endObject().finish();
    return kOk;
  }
  c.print("wrote " + safePath(c.output) + ": " + countsLine(counts) + " of " + safePath(db) + ", names in " + encoding +
          "\n");
  return kOk;
}

int importCommand(Command& c) {
  const std::string& text = c.files[0];
#ifdef TESSIVAR_HAS_IMPORT
  TextFormCounts counts;
  // An error carrying a fault is a failure to write. Any other error locates a problem in the text
  // by line and column, and ends with kFound.
  if (std::optional<ImportError> error = importDatabase(c.env, text, c.output, openDecoder, counts)) {
    if (error->fault) return c.failedToWrite(*error->fault);
    const std::string where =
        "line " + std::to_string(error->line) + ", column " + std::to_string(error->column) + ": " + error->what;
    // In JSON mode the error object is written first, and complain below still reports the same
    // message.
    if (c.json) {
      JsonWriter json(c.out);
      json.beginObject();
      writePathFields(json, text, "input");
      writePathFields(json, c.output, "output");
      json.key("written").value(false).key("error").beginObject();
      json.key("line").value(error->line).key("column").value(error->column).key("message").value(where);
      json.endObject().key("exit_code").value(kFound).endObject().finish();
    }
    c.complain(text, where + "; nothing written");
    return kFound;
  }
  if (c.json) {
    JsonWriter json(c.out);
    json.beginObject();
    writePathFields(json, text, "input");
    writePathFields(json, c.output, "output");
    json.key("written").value(true);
    writeCounts(json, counts);
    json.key("exit_code").value(kOk).endObject().finish();
    return kOk;
  }
  c.print("wrote " + safePath(c.output) + ": " + countsLine(counts) + " from " + safePath(text) + "\n");
  return kOk;
#else
  (void)openDecoder;
  c.complain(text, "this sdbtool was built without import; build it with nlohmann-json (nlohmann-json3-dev)");
  return kTrouble;
#endif
}

}  // namespace tessivar::sdbtool
