// A database as JSON text that gives back the very same bytes: for version
// control and for editing by hand.
//
//   {
//     "format": "tessivar-sdb", "version": 1, "encoding": "cp1252",
//     "blocks": [
//       {"block": 3, "strings": [
//         {"form": "short", "lead": "0000", "name": "Fireball", "rest": "Burns\u0000"}
//       ]}
//     ]
//   }
//
// One object per block header and one line per string, in file order. A
// string's name and the rest of its payload are text in the encoding
// (escapes.h tells how bytes that are no text stand); its two lead bytes are
// hex. Where the file holds a size field other than the one the writer would
// compute ("size" of a string, "size" of a block, "database_size") its bytes
// stand in hex; so do bytes after the end information ("trailing_bytes").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/env.h"
#include "core/fault.h"
#include "core/name_decoder.h"

namespace tessivar {

constexpr std::string_view kTextFormName = "tessivar-sdb";
constexpr int kTextFormVersion = 1;
// The encoding named when there is none: ASCII as text, other bytes escaped.
constexpr std::string_view kNoEncoding = "ascii";

struct TextFormCounts {
  int32_t blocks = 0;          // block headers
  int32_t strings = 0;
  int64_t trailingBytes = 0;
};

// Writes the text form of the database at `db` to `out`, its names and
// payloads read with `decoder` (null: ASCII), which `encoding` names. A file
// a merge refuses as its foreground is refused with the same fault, and
// nothing is written.
std::optional<Fault> exportDatabase(Env& env, const std::string& db, const NameDecoder* decoder,
                                    std::string_view encoding, const std::string& out, TextFormCounts& counts);

// Why an import stopped: where in the text, and what is wrong there; or a
// fault of a file.
struct ImportError {
  int64_t line = 0;    // from 1; 0: not about a place in the text
  int64_t column = 0;  // from 1, in bytes
  std::string what;
  std::optional<Fault> fault;  // a file that could not be had
};

// Opens the decoder of a text form's "encoding": null for kNoEncoding.
using DecoderOpener = bool (*)(std::string_view encoding, std::unique_ptr<NameDecoder>& decoder);

// Reads the text form at `text` and writes the database it describes to
// `db`. Sizes are the ones given where they still read the file as
// written, else computed; nothing is written when the text has an error.
std::optional<ImportError> importDatabase(Env& env, const std::string& text, const std::string& db,
                                          DecoderOpener openDecoder, TextFormCounts& counts);

}  // namespace tessivar
