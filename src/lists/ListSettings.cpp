/*
 * Converts the lists and the stamp of the last block between memory and one INI file, and checks
 * the name and address of a list before it is stored. Loading reads the file, refuses one whose
 * count is unusable, and only then builds the lists; saving builds a fresh INI from the lists,
 * adds the stamp and writes it. Lists and stamp share that file but load separately, so a caller
 * that saves lists must pass the stamp it wants kept.
 */
#include "lists/ListSettings.h"

#include "io/SettingsFile.h"

#include <QUrl>

namespace trellowind {

namespace {

const QString kIndexSection = u"Lists"_qs;

// Sections count from 1: index 0 gives "List1". Reader and writer both go through here, so they
// agree on the numbering.
QString sectionOf(std::size_t index)
{
    return u"List"_qs + QString::number(index + 1);
}

// One line of text: the INI format has no way to hold a line break in a value.
QString oneLine(QString text)
{
    // A CR LF pair becomes two spaces; only spaces at the ends are trimmed.
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    return text.trimmed();
}

} // namespace

// Builds what it can and reports no error: a missing, unreadable or negative Count gives no lists.
// loadLists() tells a damaged file from an empty one first.
std::vector<BlockList> listsFromIni(const IniFile& ini)
{
    std::vector<BlockList> lists;
    bool ok = false;
    const int count = ini.value(kIndexSection, u"Count"_qs, u"0"_qs).toInt(&ok);
    for (int i = 0; ok && i < count; ++i) {
        const QString section = sectionOf(std::size_t(i));
        BlockList list;
        list.name = ini.value(section, u"Name"_qs, QString());
        list.address = ini.value(section, u"Address"_qs, QString());
        // With Count=3 and List2 gone, two lists come back, and the next listsToIni() numbers them
        // List1 and List2.
        if (list.name.isEmpty() || list.address.isEmpty())
            continue; // a section lost by hand: the rest still count
        // Only "0" turns a list off; a missing key leaves it on.
        list.enabled = ini.value(section, u"Enabled"_qs, u"1"_qs) != u"0"_qs;
        list.lastResult = ini.value(section, u"LastResult"_qs, QString());
        list.entryCount = ini.value(section, u"Entries"_qs, u"-1"_qs).toLongLong(&ok);
        if (!ok)
            list.entryCount = -1;
        // The loop's condition tests `ok` too, so one bad Entries value would otherwise drop the
        // lists after it.
        ok = true;
        // An empty or unreadable time gives an invalid QDateTime, which stands for never.
        list.lastUpdated =
            QDateTime::fromString(ini.value(section, u"Updated"_qs, QString()), Qt::ISODate);
        list.skipped = ini.value(section, u"Skipped"_qs, QString());
        list.note = ini.value(section, u"Note"_qs, QString());
        lists.push_back(list);
    }
    return lists;
}

IniFile listsToIni(const std::vector<BlockList>& lists)
{
    IniFile ini;
    ini.setValue(kIndexSection, u"Count"_qs, QString::number(lists.size()));
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const BlockList& list = lists[i];
        const QString section = sectionOf(i);
        ini.setValue(section, u"Name"_qs, oneLine(list.name));
        ini.setValue(section, u"Address"_qs, oneLine(list.address));
        ini.setValue(section, u"Enabled"_qs, list.enabled ? u"1"_qs : u"0"_qs);
        ini.setValue(section, u"Entries"_qs, QString::number(list.entryCount));
        // Converted to UTC before writing, so the text doesn't depend on the machine's time zone.
        ini.setValue(section, u"Updated"_qs,
                     list.lastUpdated.isValid() ? list.lastUpdated.toUTC().toString(Qt::ISODate)
                                                : QString());
        ini.setValue(section, u"LastResult"_qs, oneLine(list.lastResult));
        if (!list.skipped.isEmpty())
            ini.setValue(section, u"Skipped"_qs, oneLine(list.skipped));
        if (!list.note.isEmpty())
            ini.setValue(section, u"Note"_qs, oneLine(list.note));
    }
    return ini;
}

Result<std::vector<BlockList>> loadLists(const QString& path)
{
    const Result<IniFile> ini = loadIniFile(path);
    if (!ini)
        return ini.error();
    // Read as no lists, a damaged file would have the update remove the block and then save
    // the empty set of lists over it.
    bool counted = false;
    // The default is an empty string, not "0" as in listsFromIni(), so a missing Count fails to
    // parse and can be told from a real zero. A file with no text at all still passes as no lists.
    const int count = ini->value(kIndexSection, u"Count"_qs, QString()).toInt(&counted);
    if ((!counted || count < 0) && !ini->toText().trimmed().isEmpty())
        return makeError(
            u"The list settings in "_qs + path +
                u" are damaged (no valid Count in [Lists]): mend or delete the file"_qs,
            ErrorKind::Refused);
    return listsFromIni(*ini);
}

Status saveLists(const std::vector<BlockList>& lists, const QString& path, const BlockStamp& stamp)
{
    IniFile ini = listsToIni(lists);
    // A stamp lacking either its inputs or its end marker is left out whole, counts included.
    if (!stamp.empty()) {
        ini.setValue(u"Block"_qs, u"Inputs"_qs, oneLine(stamp.inputs));
        ini.setValue(u"Block"_qs, u"EndMarker"_qs, oneLine(stamp.endMarker));
        ini.setValue(u"Block"_qs, u"Whitelisted"_qs, QString::number(stamp.whitelisted));
        ini.setValue(u"Block"_qs, u"Excepted"_qs, QString::number(stamp.excepted));
    }
    return saveIniFile(ini, path);
}

BlockStamp blockStampFromIni(const IniFile& ini)
{
    BlockStamp stamp;
    stamp.inputs = ini.value(u"Block"_qs, u"Inputs"_qs, QString());
    stamp.endMarker = ini.value(u"Block"_qs, u"EndMarker"_qs, QString());
    // A count that is not a number reads as 0.
    stamp.whitelisted = ini.value(u"Block"_qs, u"Whitelisted"_qs, u"0"_qs).toLongLong();
    stamp.excepted = ini.value(u"Block"_qs, u"Excepted"_qs, u"0"_qs).toLongLong();
    return stamp;
}

Result<BlockStamp> loadBlockStamp(const QString& path)
{
    const Result<IniFile> ini = loadIniFile(path);
    if (!ini)
        return ini.error();
    return blockStampFromIni(*ini);
}

Result<QString> normalizeListAddress(const QString& address)
{
    QString text = address.trimmed();
    if (text.isEmpty())
        return makeError(u"The list's address is empty"_qs, ErrorKind::Refused);
    // This must come before parsing: without a scheme, QUrl would take "example.com/hosts.txt" for
    // a path with no host.
    if (!text.contains(u"://"_qs))
        text.prepend(u"https://"_qs);
    // Strict mode rejects malformed text instead of repairing it.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty())
        return makeError(u"The list's address is not a valid web address: "_qs + address,
                         ErrorKind::Refused);
    if (scheme != u"https"_qs && scheme != u"http"_qs)
        return makeError(u"The list's address must start with https:// or http://: "_qs + address,
                         ErrorKind::Refused);
    return url.toString(QUrl::FullyEncoded);
}

Status checkNewListName(const std::vector<BlockList>& lists, const QString& name)
{
    // Checks a trimmed copy, so a TAB at either end passes; the caller's string is unchanged.
    const QString bare = name.trimmed();
    if (bare.isEmpty())
        return makeError(u"A list needs a name"_qs, ErrorKind::Refused);
    if (bare.contains(u'\n') || bare.contains(u'\r'))
        return makeError(u"A list's name must be one line"_qs, ErrorKind::Refused);
    for (const QChar c : bare) {
        if (c.category() == QChar::Other_Control)
            return makeError(
                u"A list's name must not hold a TAB or another control character "
                "(U+"_qs +
                    QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0') +
                    u"): the list of lists puts a TAB between its columns"_qs,
                ErrorKind::Refused);
    }
    if (findList(lists, bare) >= 0)
        return makeError(u"There is already a list named "_qs + bare, ErrorKind::Refused);
    return {};
}

// Trims the name sought but not the stored ones; the first match wins.
qsizetype findList(const std::vector<BlockList>& lists, const QString& name)
{
    for (std::size_t i = 0; i < lists.size(); ++i) {
        if (lists[i].name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return qsizetype(i);
    }
    return -1;
}

} // namespace trellowind
