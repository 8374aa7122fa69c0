/*
 * Formats list records and lookup reports as text for display. The functions keep no state and do
 * not call one another; each chooses its wording from the fields of the record it is given.
 */
#include "app/ListTexts.h"

#include <QLocale>

namespace trellowind {

QString listMenuText(const BlockList& list)
{
    // Tested first, so a list that is off reads "(off)" even if it was never updated.
    if (!list.enabled)
        return list.name + u" (off)"_qs;
    if (list.lastResult.isEmpty())
        return list.name + u" (never updated)"_qs;
    // A negative count stands for no copy; zero is still a count and goes to entriesText().
    const QString count = list.entryCount < 0 ? u"no copy"_qs : entriesText(list.entryCount);
    // A failure's reason is a sentence with an address in it: the item says "failed" and its
    // tooltip the whole reason.
    const QString result =
        list.lastResult.startsWith(u"Failed"_qs) ? u"failed"_qs : list.lastResult;
    // A list named Ads with a count of -1 and a result starting with "Failed" becomes "Ads (no
    // copy, failed)".
    return list.name + u" ("_qs + count + u", "_qs + result + u')';
}

QString lastUpdatedText(const BlockList& list)
{
    if (!list.lastUpdated.isValid())
        return {};
    return QLocale().toString(list.lastUpdated.toLocalTime(), QLocale::ShortFormat);
}

QString whyAnswerText(const QString& name, const WhyReport& report)
{
    QStringList lines;
    if (report.lines.empty()) {
        lines << u"No line of the hosts file maps "_qs + name + u'.';
    } else {
        lines << u"Lines of the hosts file that map "_qs + name + u':';
        for (const WhyReport::Line& line : report.lines) {
            if (line.row > 0)
                lines << u"  row "_qs + QString::number(line.row) + u" (line "_qs +
                             QString::number(line.number) + u" of the file, your own): "_qs +
                             line.text;
            else
                lines << u"  line "_qs + QString::number(line.number) +
                             (line.inBlock ? u" (from the lists): "_qs : u" (your own): "_qs) +
                             line.text;
        }
    }
    // The parentheses are needed, as << binds more tightly than the conditional operator.
    lines << (report.lists.isEmpty() ? u"No list that is on holds it."_qs
                                     : u"Lists that hold it: "_qs + report.lists.join(u", "_qs));
    for (const WhyReport::Exception& exception : report.exceptions)
        lines << u"The exception rule \""_qs + exception.rule + u"\" of "_qs + exception.list +
                     u" lifts it from the lists' block."_qs;
    if (!report.whitelistLine.isEmpty())
        lines << u"The whitelist line \""_qs + report.whitelistLine +
                     u"\" keeps it out of the lists' block."_qs;
    // Joined rather than ended with line breaks, so the text has no empty last line.
    return lines.join(u'\n');
}

} // namespace trellowind
