// sdbtool delta: a mod's changes only, as the foreground that turns the
// original into the modified database.
#include "core/database_writer.h"
#include "core/delta.h"
#include "core/messages.h"
#include "sdbtool/commands.h"

namespace tessivar::sdbtool {

namespace {

const char* kindName(Unsayable::Kind kind) {
  switch (kind) {
    case Unsayable::Kind::kDeleted: return "deleted";
    case Unsayable::Kind::kNameless: return "nameless";
    case Unsayable::Kind::kRepeated: return "repeated";
    case Unsayable::Kind::kOrder: return "order";
  }
  return "";
}

std::string unsayableLine(const Command& c, const Unsayable& u, const std::string& original,
                          const std::string& modified) {
  const std::string where = "block " + std::to_string(u.block);
  switch (u.kind) {
    case Unsayable::Kind::kDeleted:
      return where + " " + c.shownName(u.name) + ": " + safePath(modified) + " lacks it; a merge over " +
             safePath(original) + " keeps it";
    case Unsayable::Kind::kNameless:
      return where + ", string " + std::to_string(u.index) + " of " + safePath(modified) +
             ": it has no name, so a delta cannot name what it changes";
    case Unsayable::Kind::kRepeated:
      return where + " " + c.shownName(u.name) + ": string " + std::to_string(u.index) + " of " + safePath(modified) +
             " holds the name again, and a merge keeps only the first";
    case Unsayable::Kind::kOrder:
      return where + ": a merge would put its strings in another order than " + safePath(modified) + "'s";
  }
  return where;
}

}  // namespace

int deltaCommand(Command& c) {
  static StringTable table;
  const std::string& original = c.files[0];
  const std::string& modified = c.files[1];
  Delta delta;
  std::optional<Fault> fault;
  if (std::optional<DeltaFailure> failure = makeDelta(c.env, original, modified, table, delta))
    fault = failure->fault;
  else if (!c.dryRun)
    fault = writeDatabaseFile(c.env, table, c.output);
  if (fault) return c.failedToWrite(*fault);
  const int code = delta.unsayable.empty() ? kOk : kFound;
  int64_t strings = 0;
  for (const DeltaBlock& b : delta.blocks) strings += b.added + b.changed;
  if (c.json) {
    JsonWriter json(c.out);
    json.beginObject();
    writePathFields(json, c.output, "output");
    json.key("written").value(!c.dryRun).key("strings").value(strings).key("blocks").beginArray();
    // One entry; `withBlock` where it stands outside its block's object.
    auto writeUnsayable = [&](const Unsayable& u, bool withBlock) {
      json.beginObject();
      if (withBlock) json.key("block").value(u.block);
      json.key("kind").value(kindName(u.kind));
      if (u.kind != Unsayable::Kind::kOrder && u.kind != Unsayable::Kind::kNameless) c.writeName(json, u.name);
      if (u.index >= 0) json.key("string").value(u.index);
      json.key("message").value(unsayableLine(c, u, original, modified)).endObject();
    };
    for (const DeltaBlock& b : delta.blocks) {
      json.beginObject().key("block").value(b.block).key("added").value(b.added).key("changed").value(b.changed);
      json.key("unchanged").value(b.unchanged).key("cannot_say").beginArray();
      for (const Unsayable& u : delta.unsayable)
        if (u.block == b.block) writeUnsayable(u, false);
      json.endArray().endObject();
    }
    json.endArray();
    // All of it, names ORIGINAL has in blocks MODIFIED lacks among it.
    json.key("cannot_say").beginArray();
    for (const Unsayable& u : delta.unsayable) writeUnsayable(u, true);
    json.endArray().key("exit_code").value(code).endObject().finish();
    return code;
  }
  std::string summary = c.dryRun ? "would write" : "wrote";
  if (!c.output.empty()) summary.append(" ").append(safePath(c.output));
  c.print(summary + ": " + counted(strings, "string") + " that " + safePath(modified) + " adds to or changes in " +
          safePath(original) + "\n");
  for (const DeltaBlock& b : delta.blocks)
    c.print("block " + std::to_string(b.block) + ": " + groupedNumber(b.added) + " added, " + groupedNumber(b.changed) +
            " changed, " + groupedNumber(b.unchanged) + " unchanged\n");
  for (const Unsayable& u : delta.unsayable) c.print("cannot say: " + unsayableLine(c, u, original, modified) + "\n");
  return code;
}

}  // namespace tessivar::sdbtool
