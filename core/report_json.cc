/*
 * Writes reports as JSON through a JsonWriter, each function adding keys to an object its caller
 * has opened. Names and paths are written both as text and as hex, so their exact bytes can be
 * recovered; a decoder and the shown flag add decoded and quoted forms. The merge and delta
 * writers walk their models block by block, nesting arrays of per-input counts, sources,
 * conflicts, repeats and what cannot be said.
 */
#include "core/report_json.h"

#include <map>

#include "core/messages.h"

namespace tessivar {

// Every extra key is the base key plus a suffix, so two names in one object need distinct base
// keys.
void writeNameFields(JsonWriter& json, std::string_view bytes, std::string_view key, const NameDecoder* decoder,
                     bool shown) {
  json.key(key).value(escapedName(bytes));
  json.key(std::string(key) + "_hex").value(hexOf(bytes));
  // _text needs a decoder, while _shown may pass a null decoder on to quotedName.
  if (decoder != nullptr) json.key(std::string(key) + "_text").value(decodedName(bytes, *decoder));
  if (shown) json.key(std::string(key) + "_shown").value(quotedName(bytes, decoder));
}

void writePathFields(JsonWriter& json, std::string_view path, std::string_view key) {
  json.key(key).value(safePath(path));
  json.key(std::string(key) + "_hex").value(hexOf(path));
}

void writeFault(JsonWriter& json, const Fault& fault) {
  json.beginObject().key("kind").value(faultKindName(fault.kind)).key("message").value(safePath(faultLine(fault)));
  if (!fault.path.empty()) writePathFields(json, fault.path);
  // Negative values mean unknown, so the key is left out rather than written as -1.
  if (fault.block >= 0) json.key("block").value(fault.block);
  if (fault.string >= 0) json.key("string").value(fault.string);
  if (fault.offset >= 0) json.key("offset").value(fault.offset);
  // Only a cut fault gives where the file ends and what the cut fell inside.
  if (fault.cut) {
    json.key("file_ends_at").value(fault.cut->fileEnd).key("cut_inside").value(cutLine(*fault.cut));
  }
  if (!fault.reason.empty()) json.key("reason").value(safePath(fault.reason));
  json.endObject();
}

void writeCheckFields(JsonWriter& json, const CheckReport& report, const NameDecoder* decoder) {
  writePathFields(json, report.path);
  // ok is true exactly when the report holds no fault.
  json.key("ok").value(!report.fault.has_value()).key("line").value(safePath(checkLine(report)));
  // The fault key is always present, as an object or as null, so a reader need not test for it.
  json.key("blocks").value(report.blocks).key("strings").value(report.strings).key("fault");
  if (report.fault)
    writeFault(json, *report.fault);
  else
    json.null();
  // Written as null when absent, like fault.
  json.key("likely_cause");
  if (report.likelyCause) {
    const SizeFieldCause& cause = *report.likelyCause;
    json.beginObject().key("message").value(causeLine(cause)).key("block").value(cause.block);
    // size_field is what the field stated; strings_take is the bytes its strings really use.
    json.key("offset").value(cause.offset).key("size_field").value(cause.stated).key("strings_take").value(cause.actual);
    json.endObject();
  } else {
    json.null();
  }
  json.key("warnings").beginArray();
  for (const Warning& w : report.warnings) {
    json.beginObject().key("kind").value(warningKindName(w.kind)).key("message").value(warningLine(w));
    json.key("offset").value(w.offset);
    if (w.block >= 0) json.key("block").value(w.block);
    if (w.string >= 0) json.key("string").value(w.string);
    // Only trailing-bytes warnings carry a byte count, and only repeated-name warnings carry a
    // name.
    if (w.kind == Warning::Kind::kTrailingBytes) json.key("bytes").value(w.actual);
    if (w.kind == Warning::Kind::kRepeatedName) writeNameFields(json, w.name, "name", decoder);
    json.endObject();
  }
  json.endArray();
}

void writeChanges(JsonWriter& json, std::string_view version, std::string_view other, const VersionChanges& changes) {
  // Each run's place in the losing version goes under offset and length, its place in the winner
  // under the winner_ keys.
  json.key("differs").value(differingBytes(version, other)).key("changes").beginObject();
  json.key("marked_whole").value(changes.markedWhole).key("runs").beginArray();
  for (const ChangeRun& run : changes.runs) {
    json.beginObject().key("kind").value(changeKindName(run.kind)).key("offset").value(run.loserAt);
    json.key("length").value(run.loserLength).key("winner_offset").value(run.winnerAt);
    json.key("winner_length").value(run.winnerLength).endObject();
  }
  json.endArray().endObject();
}

void writeMergeFields(JsonWriter& json, const LoadOrderMerge& merge, const std::vector<std::string>& inputs,
                      bool sources, const NameDecoder* decoder, bool shownNames) {
  const MergeModel& model = merge.model();
  const StringTable& table = merge.table();
  json.key("inputs").beginArray();
  for (const std::string& in : inputs) {
    json.beginObject();
    writePathFields(json, in);
    json.endObject();
  }
  std::size_t total = 0;
  // One source entry per string, so the sum over blocks is the merge's string total.
  for (const MergeModel::Block& b : model.blocks) total += b.sources.size();
  json.endArray().key("strings").value(static_cast<int64_t>(total)).key("blocks").beginArray();
  for (const MergeModel::Block& b : model.blocks) {
    json.beginObject().key("block").value(b.id).key("strings").value(static_cast<int64_t>(b.sources.size()));
    // A std::map, so each input appears once and the counts come out sorted by input index.
    std::map<int32_t, int64_t> counts;
    for (int32_t source : b.sources) ++counts[source];
    json.key("from").beginArray();
    for (const auto& [source, count] : counts)
      json.beginObject().key("input").value(source).key("strings").value(count).endObject();
    json.endArray();
    // The per-slot list is written only when asked for, as it has one entry per string.
    if (sources) {
      json.key("sources").beginArray();
      for (std::size_t slot = 0; slot < b.sources.size(); ++slot) {
        json.beginObject().key("slot").value(static_cast<int64_t>(slot)).key("input").value(b.sources[slot]);
        // slot indexes both sources and the table slot whose name is written.
        writeNameFields(json, table.slotName(b.id, static_cast<int32_t>(slot)), "name", decoder, shownNames);
        json.endObject();
      }
      json.endArray();
    }
    json.endObject();
  }
  json.endArray().key("conflicts").beginArray();
  for (const Conflict& k : model.conflicts) {
    json.beginObject().key("block").value(k.block).key("slot").value(k.slot);
    writeNameFields(json, table.slotName(k.block, k.slot), "name", decoder, shownNames);
    json.key("winner").value(k.winner).key("dropped").beginArray();
    // The dropped inputs are those losersOf gives for this conflict, in its order.
    for (int32_t loser : model.losersOf(k)) json.value(loser);
    json.endArray().key("differs").value(k.differs).key("differs_from").value(model.latestLoser(k)).endObject();
  }
  json.endArray().key("repeats").beginArray();
  for (const Repeat& r : model.repeats) {
    json.beginObject().key("block").value(r.block).key("slot").value(r.slot);
    writeNameFields(json, table.slotName(r.block, r.slot), "name", decoder, shownNames);
    json.key("input").value(r.input).key("kept_string").value(r.keptString);
    // The later string's key tells whether it stood or was dropped, so exactly one of the two keys
    // appears.
    json.key(r.stands ? "standing_string" : "dropped_string").value(r.laterString);
    json.key("stands").value(r.stands).key("identical").value(r.identical).endObject();
  }
  json.endArray().key("identical_duplicates").value(model.identicalDuplicates);
  json.key("nameless_dropped").value(model.namelessDropped).key("trailing").beginArray();
  // One entry per input that had bytes after its end, with their count.
  for (const auto& [input, count] : model.trailing)
    json.beginObject().key("input").value(input).key("bytes").value(count).endObject();
  json.endArray();
}

void writeDeltaFields(JsonWriter& json, const Delta& delta, std::string_view original, std::string_view modified,
                      const NameDecoder* decoder) {
  // One entry; `withBlock` where it stands outside its block's object.
  const std::string shownOriginal = safePath(original), shownModified = safePath(modified);
  // The two paths are made printable once, outside the lambda, and reused for every message.
  auto writeUnsayable = [&](const Unsayable& u, bool withBlock) {
    json.beginObject();
    if (withBlock) json.key("block").value(u.block);
    json.key("kind").value(unsayableKindName(u.kind));
    // Order and nameless entries carry no name, so only the other kinds get name fields.
    if (u.kind != Unsayable::Kind::kOrder && u.kind != Unsayable::Kind::kNameless)
      writeNameFields(json, u.name, "name", decoder);
    // A negative index means no particular string, and the key is left out.
    if (u.index >= 0) json.key("string").value(u.index);
    json.key("message").value(unsayableLine(u, shownOriginal, shownModified, decoder)).endObject();
  };
  json.key("strings").value(delta.strings()).key("blocks").beginArray();
  for (const DeltaBlock& b : delta.blocks) {
    json.beginObject().key("block").value(b.block).key("added").value(b.added).key("changed").value(b.changed);
    json.key("unchanged").value(b.unchanged).key("cannot_say").beginArray();
    // Each block rescans the whole list, so its entries keep the list's order.
    for (const Unsayable& u : delta.unsayable)
      if (u.block == b.block) writeUnsayable(u, false);
    json.endArray().endObject();
  }
  json.endArray();
  // All of it, names ORIGINAL has in blocks MODIFIED lacks among it.
  json.key("cannot_say").beginArray();
  // Entries already written under a block appear again here, now with their block key.
  for (const Unsayable& u : delta.unsayable) writeUnsayable(u, true);
  json.endArray();
}

}  // namespace tessivar
