#include "app/ListTexts.h"

#include <QLocale>

namespace trellowind {

QString entriesText(qint64 count)
{
    const QString number = QLocale().toString(count);
    return count == 1 ? number + u" entry"_qs : number + u" entries"_qs;
}

QString listMenuText(const BlockList& list)
{
    if (!list.enabled)
        return list.name + u" (off)"_qs;
    if (list.lastResult.isEmpty())
        return list.name + u" (never updated)"_qs;
    const QString count = list.entryCount < 0 ? u"no copy"_qs : entriesText(list.entryCount);
    // A failure's reason is a sentence with an address in it: the item says "failed" and its
    // tooltip the whole reason.
    const QString result =
        list.lastResult.startsWith(u"Failed"_qs) ? u"failed"_qs : list.lastResult;
    return list.name + u" ("_qs + count + u", "_qs + result + u')';
}

QString lastUpdatedText(const BlockList& list)
{
    if (!list.lastUpdated.isValid())
        return {};
    return QLocale().toString(list.lastUpdated.toLocalTime(), QLocale::ShortFormat);
}

namespace {

QString outcomeLine(const ListOutcome& list)
{
    if (!list.enabled)
        return list.name + u": off"_qs;
    // A list the update did not ask for (another list's Update) is taken from its copy.
    const bool asked = list.fetched || list.notModified || list.failed;
    QString line = list.name + u": "_qs + (asked ? list.result : u"from its copy"_qs);
    if (list.usedCopy)
        line += u", "_qs + entriesText(list.entries);
    if (!list.skipped.isEmpty())
        line += u"; skipped: "_qs + list.skipped;
    return line;
}

} // namespace

QString updateReportMessage(const UpdateReport& report)
{
    QStringList lines;
    for (const ListOutcome& list : report.lists)
        lines << outcomeLine(list);
    if (report.lists.empty())
        lines << u"No lists yet: add one with Manage Lists."_qs;
    lines << QString();
    lines << u"Blocked by the lists: "_qs + entriesText(report.blockEntries) +
                 (report.written ? u"."_qs : u" (the hosts file already held them)."_qs);
    for (const QString& note : report.notes)
        lines << note;
    return lines.join(u'\n');
}

QString whyAnswerText(const QString& name, const WhyReport& report)
{
    QStringList lines;
    if (report.lines.empty()) {
        lines << u"No line of the hosts file maps "_qs + name + u'.';
    } else {
        lines << u"Lines of the hosts file that map "_qs + name + u':';
        for (const WhyReport::Line& line : report.lines) {
            lines << u"  line "_qs + QString::number(line.number) +
                         (line.inBlock ? u" (from the lists): "_qs : u" (your own): "_qs) +
                         line.text;
        }
    }
    lines << (report.lists.isEmpty() ? u"No list that is on holds it."_qs
                                     : u"Lists that hold it: "_qs + report.lists.join(u", "_qs));
    if (!report.whitelistLine.isEmpty())
        lines << u"The whitelist line \""_qs + report.whitelistLine +
                     u"\" keeps it out of the lists' block."_qs;
    return lines.join(u'\n');
}

} // namespace trellowind
