#pragma once

#include "common/IniFile.h"
#include "common/Result.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace trellowind {

// One blocklist the person subscribes to.
struct BlockList
{
    QString name;
    QString address;
    bool enabled = true;
    QString lastResult;     // "OK", "Not modified" or why the last update of it failed
    qint64 entryCount = -1; // names taken from its last good copy, each once; -1: never fetched
    QDateTime lastUpdated;  // UTC, of the last good copy; invalid: never
    // What its last good copy skipped ("3 invalid names"), and the note on a copy that gave
    // few names: a 304 answers from that copy, unread, and keeps them.
    QString skipped;
    QString note;
};

// What the last update that left an intact block built it from: a digest of its inputs and the
// block's end marker line. An update whose inputs digest the same and whose block still ends in
// that marker, intact, need not read a list. Empty: none known.
struct BlockStamp
{
    QString inputs;
    QString endMarker;
    // The names the whitelist and the lists' exception rules took out of that block.
    qint64 whitelisted = 0;
    qint64 excepted = 0;
    bool empty() const { return inputs.isEmpty() || endMarker.isEmpty(); }
};

// The lists' own file in the data directory, beside Trellowind.ini.
inline constexpr char16_t kListsFileName[] = u"lists.ini";

// [Lists] Count=N, then one section [List1] ... [ListN] a list, in the person's order.
std::vector<BlockList> listsFromIni(const IniFile& ini);
IniFile listsToIni(const std::vector<BlockList>& lists);

// A missing file holds no lists; an unreadable one is an error.
Result<std::vector<BlockList>> loadLists(const QString& path);
// Writes the whole file afresh through a safe write; without `stamp`, any stamp is dropped.
Status saveLists(const std::vector<BlockList>& lists, const QString& path,
                 const BlockStamp& stamp = {});
// [Block] Inputs, EndMarker, Whitelisted, Excepted; a file without them (or none) gives an empty
// stamp.
BlockStamp blockStampFromIni(const IniFile& ini);
Result<BlockStamp> loadBlockStamp(const QString& path);

// An address as stored: https:// is put in front of one without a scheme; http must be
// written out; any other scheme, or no host, is refused.
Result<QString> normalizeListAddress(const QString& address);

// A name for a new list: not empty, no control character (a TAB or a line break would break
// the lines of `lists`), not a name already used (letter case aside).
Status checkNewListName(const std::vector<BlockList>& lists, const QString& name);

// The list called `name`, letter case aside; -1 when there is none.
qsizetype findList(const std::vector<BlockList>& lists, const QString& name);

} // namespace trellowind
