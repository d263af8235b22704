// The JSON vocabulary of reports, shared by sdbtool's --json and the page:
// a fault, a check of one file, the merge of a load order. Each writes its
// fields into an object the caller has opened, so a caller can add its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/database_check.h"
#include "core/delta.h"
#include "core/fault.h"
#include "core/json_writer.h"
#include "core/load_order.h"
#include "core/name_decoder.h"
#include "core/version_diff.h"

namespace tessivar {

// "KEY": the name as escaped text, "KEY_hex": its bytes, with a decoder
// "KEY_text": the name read in the game's code page, and with `shown`
// "KEY_shown": the name as a line of text shows it (quotedName).
void writeNameFields(JsonWriter& json, std::string_view bytes, std::string_view key = "name",
                     const NameDecoder* decoder = nullptr, bool shown = false);

// "KEY": the path as safe text, "KEY_hex": its bytes. JSON stays valid for
// any bytes a path may hold.
void writePathFields(JsonWriter& json, std::string_view path, std::string_view key = "file");

// The fault as an object: kind, message, its file, and where in it.
void writeFault(JsonWriter& json, const Fault& fault);

// The check of one file: its counts, its fault or null, its warnings.
void writeCheckFields(JsonWriter& json, const CheckReport& report, const NameDecoder* decoder = nullptr);

// The merge of a load order: its inputs, per block how many strings came
// from each, with `sources` every string's input, the conflicts (inputs by
// their index in "inputs") and the counts of what was dropped. With
// `shownNames` every name also has its "name_shown".
// A delta's fields: "strings" it holds, "blocks" with their counts and
// what cannot be said there, and "cannot_say" of all blocks.
void writeDeltaFields(JsonWriter& json, const Delta& delta, std::string_view original, std::string_view modified,
                      const NameDecoder* decoder);

// How a version differs from another (compareVersions' answer): "differs"
// (differingBytes) and "changes", its runs as offsets and lengths in both.
void writeChanges(JsonWriter& json, std::string_view version, std::string_view other, const VersionChanges& changes);

void writeMergeFields(JsonWriter& json, const LoadOrderMerge& merge, const std::vector<std::string>& inputs,
                      bool sources, const NameDecoder* decoder = nullptr, bool shownNames = false);

}  // namespace tessivar
