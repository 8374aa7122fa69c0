/*
 * Carries out the list subscription commands and words their results for the command line and the
 * window. A command calls the session's ListSubscriptions, hands back its error if there is one,
 * and otherwise turns the returned data into text. The text builders work from their arguments
 * alone, so they neither read files nor need a session. Commands that change a list touch
 * lists.ini; the hosts file follows at the next update. The update command serves both front ends
 * and tells them apart by whether the call carries an output stream.
 */
#include "session/ListCommands.h"

#include "session/CommandRegistry.h"
#include "session/EditorSession.h"
#include "session/ListSubscriptions.h"

#include <algorithm>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QStringList>

namespace trellowind {

namespace {

void print(CommandCall& call, const QString& text)
{
    // A call without an output stream drops the text, so commands can print without checking
    // first.
    if (call.out)
        *call.out << text.toStdString();
}

} // namespace

QString listsText(const std::vector<BlockList>& lists)
{
    QString text;
    for (const BlockList& list : lists) {
        // A negative count means no copy has been counted: a new address or a failed update
        // without a usable copy stores -1. The dash keeps that apart from a list that was read and
        // holds 0 entries.
        const QString entries = list.entryCount < 0 ? u"-"_qs : QString::number(list.entryCount);
        const QString updated =
            list.lastUpdated.isValid()
                ? list.lastUpdated.toLocalTime().toString(u"yyyy-MM-dd HH:mm"_qs)
                : u"never"_qs;
        const QString result = list.lastResult.isEmpty() ? u"-"_qs : list.lastResult;
        // Empty values were replaced by a dash or a word above, so no column is left blank for a
        // script that splits at TAB.
        text += list.name + u'\t' + (list.enabled ? u"on"_qs : u"off"_qs) + u'\t' + entries +
                u'\t' + updated + u'\t' + result + u'\n';
    }
    return text;
}

QByteArray listsJson(const std::vector<BlockList>& lists)
{
    QJsonArray array;
    for (const BlockList& list : lists) {
        QJsonObject object;
        object.insert(u"name"_qs, list.name);
        object.insert(u"address"_qs, list.address);
        object.insert(u"enabled"_qs, list.enabled);
        // The key is inserted even when the count is unknown, with null as its value, so each
        // object has the same six keys.
        object.insert(u"entries"_qs,
                      list.entryCount < 0 ? QJsonValue() : QJsonValue(list.entryCount));
        object.insert(u"updated"_qs,
                      list.lastUpdated.isValid()
                          ? QJsonValue(list.lastUpdated.toUTC().toString(Qt::ISODate))
                          : QJsonValue());
        object.insert(u"result"_qs, list.lastResult);
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

Status showListsCommand(EditorSession& session, CommandCall& call)
{
    const Result<std::vector<BlockList>> lists = session.subscriptions().lists();
    if (!lists)
        return lists.error();
    // With no lists this still writes an empty array, which a JSON reader can parse, and the note
    // for a person below is skipped.
    if (call.json) {
        if (call.out) {
            const QByteArray json = listsJson(*lists);
            call.out->write(json.constData(), json.size());
        }
        return {};
    }
    // A script reading standard output sees no lines; a person sees why.
    if (lists->empty() && call.err)
        *call.err << "No lists yet\n";
    print(call, listsText(*lists));
    return {};
}

namespace {

// The list as lists.ini keeps it (its name trimmed, its address with a scheme), to say what
// was done in the words `lists` will show.
std::optional<BlockList> storedList(const EditorSession& session, const QString& name)
{
    // Reads lists.ini afresh, so after a change it gives what was really saved. A failure here
    // costs the caller just its confirmation text, not the result of the command.
    const Result<std::vector<BlockList>> lists = session.subscriptions().lists();
    if (!lists)
        return std::nullopt;
    // The name is trimmed because addList stores it trimmed: "  ads " typed is found as "ads".
    const qsizetype at = findList(*lists, name.trimmed());
    if (at < 0)
        return std::nullopt;
    return (*lists)[std::size_t(at)];
}

} // namespace

Status addListCommand(EditorSession& session, CommandCall& call)
{
    TW_TRY(session.subscriptions().addList(call.text, call.address));
    if (const std::optional<BlockList> added = storedList(session, call.text))
        print(call, u"Added the list "_qs + added->name + u": "_qs + added->address +
                        u"\nThe next update takes its names into the hosts file.\n"_qs);
    return {};
}

Status removeListCommand(EditorSession& session, CommandCall& call)
{
    // Looked up before the removal, since afterwards the entry is gone and its stored name could
    // not be printed.
    const std::optional<BlockList> removed = storedList(session, call.text);
    TW_TRY(session.subscriptions().removeList(call.text));
    if (removed)
        print(call, u"Removed the list "_qs + removed->name +
                        u"\nThe next update takes its names out of the hosts file.\n"_qs);
    return {};
}

Status enableListCommand(EditorSession& session, CommandCall& call, bool enabled)
{
    TW_TRY(session.subscriptions().setEnabled(call.text, enabled));
    if (const std::optional<BlockList> list = storedList(session, call.text))
        print(call, u"The list "_qs + list->name +
                        (enabled ? u" is on: the next update takes its names in.\n"_qs
                                 : u" is off: the next update takes its names out.\n"_qs));
    return {};
}

namespace {

// "(2 taken out by the whitelist, 1 by exception rules)"
QString takenOutText(const UpdateReport& report)
{
    return u"("_qs + QString::number(report.whitelisted) + u" taken out by the whitelist, "_qs +
           QString::number(report.excepted) + u" by exception rules)"_qs;
}

} // namespace

QString updateReportText(const UpdateReport& report)
{
    QString text;
    for (const ListOutcome& list : report.lists) {
        // A list that is off, or that failed without a usable copy, put no names in, so it shows a
        // dash. A failed list whose older copy was used still shows that copy's count.
        const QString entries = list.usedCopy ? QString::number(list.entries) : u"-"_qs;
        const QString skipped = list.skipped.isEmpty() ? u"-"_qs : list.skipped;
        text += list.name + u'\t' + (list.result.isEmpty() ? u"-"_qs : list.result) + u'\t' +
                entries + u'\t' + skipped + u'\n';
    }
    // The total counts names in the block, not the sum of the rows: two lists of 3 names that
    // share 1, with 1 more whitelisted, give 3 + 3 - 1 - 1 = 4.
    text +=
        u"Total: "_qs + QString::number(report.blockEntries) + u" entries in the block "_qs +
        takenOutText(report) + u"; "_qs +
        (report.written ? u"the hosts file was written"_qs : u"the hosts file was already so"_qs) +
        u'\n';
    return text;
}

QString entriesText(qint64 count)
{
    // Digits are grouped by locale for reading; updateReportText uses plain numbers instead, which
    // scripts can parse.
    const QString number = QLocale().toString(count);
    return count == 1 ? number + u" entry"_qs : number + u" entries"_qs;
}

namespace {

QString outcomeLine(const ListOutcome& list)
{
    if (!list.enabled)
        return list.name + u": off"_qs;
    // A list the update did not ask for (another list's Update) is taken from its copy.
    const bool asked = list.fetched || list.notModified || list.failed;
    // A failure counts as asked even when the list was not fetched: a cached copy that no longer
    // reads as a list sets it, and the reason must be shown.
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
    // The empty string becomes a blank line between the lists and the total once the lines are
    // joined.
    lines << QString();
    lines << u"Blocked by the lists: "_qs + entriesText(report.blockEntries) + u' ' +
                 takenOutText(report) +
                 (report.written ? u"."_qs : u"; the hosts file already held them."_qs);
    for (const QString& note : report.notes)
        lines << note;
    return lines.join(u'\n');
}

Status updateOutcome(const UpdateReport& report)
{
    const qsizetype failed =
        std::ranges::count_if(report.lists, [](const ListOutcome& list) { return list.failed; });
    if (failed == 0)
        return {};
    // A scheduler must notice; the block holds what there was.
    return makeError(QString::number(failed) +
                     (failed == 1 ? u" list failed"_qs : u" lists failed"_qs) +
                     u"; the block was rebuilt from the copies at hand"_qs);
}

QString whyText(const QString& name, const WhyReport& report)
{
    QString text;
    for (const WhyReport::Line& line : report.lines) {
        if (line.row > 0)
            text += u"row "_qs + QString::number(line.row) + u" (file line "_qs +
                    QString::number(line.number) + u"), own: "_qs + line.text + u'\n';
        else
            text += u"line "_qs + QString::number(line.number) +
                    (line.inBlock ? u", block: "_qs : u", own: "_qs) + line.text + u'\n';
    }
    if (report.lines.empty())
        text += u"No line of the hosts file maps "_qs + name + u'\n';
    for (const QString& list : report.lists)
        text += u"list: "_qs + list + u'\n';
    // An enabled list whose cached copy is absent or unreadable was passed over by why(), so it is
    // not named here either.
    if (report.lists.isEmpty())
        text += u"No list that is on holds "_qs + name + u'\n';
    for (const WhyReport::Exception& exception : report.exceptions)
        text += u"exception: "_qs + exception.list + u": "_qs + exception.rule +
                u" lifts it from the block\n"_qs;
    if (report.whitelistLine.isEmpty())
        text += u"No whitelist line covers "_qs + name + u'\n';
    else
        text += u"whitelist: "_qs + report.whitelistLine + u'\n';
    return text;
}

Status updateListsCommand(EditorSession& session, CommandCall& call,
                          const std::optional<QString>& only)
{
    ListSubscriptions& subscriptions = session.subscriptions();
    const bool window = !call.out;
    Result<UpdateReport> report = subscriptions.update(only);
    if (!report) {
        Error error = report.error();
        // The window goes on after a failed update; only a declined write has its own way.
        if (window && error.kind != ErrorKind::Declined) {
            // Cancelling is the person's own choice, so it is told as information; other failures
            // are warnings.
            subscriptions.inform(error.message, error.kind != ErrorKind::Cancelled);
            error.shown = true;
        }
        return error;
    }
    Status outcome = updateOutcome(*report);
    if (window) {
        subscriptions.inform(updateReportMessage(*report), !outcome.ok());
    } else {
        // The report is printed before a failed list turns into an error, so the rows and the
        // total still reach the output.
        print(call, updateReportText(*report));
        if (call.err) {
            // Notes go to the error stream, which keeps the tabbed report free of extra lines.
            for (const QString& note : std::as_const(report->notes))
                *call.err << "note: " << note.toStdString() << '\n';
        }
    }
    if (outcome.ok())
        return {};
    Error error = outcome.error();
    // In the window the box above has already told of the failure; on the command line the error
    // is still to be reported.
    error.shown = window;
    return error;
}

Status whyCommand(EditorSession& session, CommandCall& call)
{
    const Result<WhyReport> report = session.subscriptions().why(call.text);
    if (!report)
        return report.error();
    // The name is echoed as typed, though why() trims and lowers it for matching.
    print(call, whyText(call.text, *report));
    return {};
}

} // namespace trellowind
