#include "session/ListCommands.h"

#include "session/CommandRegistry.h"
#include "session/EditorSession.h"
#include "session/ListSubscriptions.h"

#include <algorithm>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace trellowind {

namespace {

void print(CommandCall& call, const QString& text)
{
    if (call.out)
        *call.out << text.toStdString();
}

} // namespace

QString listsText(const std::vector<BlockList>& lists)
{
    QString text;
    for (const BlockList& list : lists) {
        const QString entries = list.entryCount < 0 ? u"-"_qs : QString::number(list.entryCount);
        const QString updated =
            list.lastUpdated.isValid()
                ? list.lastUpdated.toLocalTime().toString(u"yyyy-MM-dd HH:mm"_qs)
                : u"never"_qs;
        const QString result = list.lastResult.isEmpty() ? u"-"_qs : list.lastResult;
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
    if (call.json) {
        if (call.out) {
            const QByteArray json = listsJson(*lists);
            call.out->write(json.constData(), json.size());
        }
        return {};
    }
    print(call, listsText(*lists));
    return {};
}

Status addListCommand(EditorSession& session, CommandCall& call)
{
    TW_TRY(session.subscriptions().addList(call.text, call.address));
    return {};
}

Status removeListCommand(EditorSession& session, CommandCall& call)
{
    return session.subscriptions().removeList(call.text);
}

Status enableListCommand(EditorSession& session, CommandCall& call, bool enabled)
{
    return session.subscriptions().setEnabled(call.text, enabled);
}

QString updateReportText(const UpdateReport& report)
{
    QString text;
    for (const ListOutcome& list : report.lists) {
        const QString entries = list.usedCopy ? QString::number(list.entries) : u"-"_qs;
        const QString skipped = list.skipped.isEmpty() ? u"-"_qs : list.skipped;
        text += list.name + u'\t' + (list.result.isEmpty() ? u"-"_qs : list.result) + u'\t' +
                entries + u'\t' + skipped + u'\n';
    }
    text +=
        u"Total: "_qs + QString::number(report.blockEntries) + u" entries in the block; "_qs +
        (report.written ? u"the hosts file was written"_qs : u"the hosts file was already so"_qs) +
        u'\n';
    return text;
}

QString whyText(const QString& name, const WhyReport& report)
{
    QString text;
    for (const WhyReport::Line& line : report.lines)
        text += u"line "_qs + QString::number(line.number) +
                (line.inBlock ? u", block: "_qs : u", own: "_qs) + line.text + u'\n';
    if (report.lines.empty())
        text += u"No line of the hosts file maps "_qs + name + u'\n';
    for (const QString& list : report.lists)
        text += u"list: "_qs + list + u'\n';
    if (report.lists.isEmpty())
        text += u"No list that is on holds "_qs + name + u'\n';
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
            subscriptions.inform(error.message, error.kind != ErrorKind::Cancelled);
            error.shown = true;
        }
        return error;
    }
    const qsizetype failed =
        std::ranges::count_if(report->lists, [](const ListOutcome& list) { return list.failed; });
    if (window) {
        QString text = updateReportText(*report);
        for (const QString& note : std::as_const(report->notes))
            text += u'\n' + note;
        subscriptions.inform(text, failed > 0);
    } else {
        print(call, updateReportText(*report));
        if (call.err) {
            for (const QString& note : std::as_const(report->notes))
                *call.err << "note: " << note.toStdString() << '\n';
        }
    }
    if (failed == 0)
        return {};
    // A scheduler must notice; the block holds what there was.
    Error error = makeError(QString::number(failed) +
                            (failed == 1 ? u" list failed"_qs : u" lists failed"_qs) +
                            u"; the block was rebuilt from the copies at hand"_qs);
    error.shown = window;
    return error;
}

Status whyCommand(EditorSession& session, CommandCall& call)
{
    const Result<WhyReport> report = session.subscriptions().why(call.text);
    if (!report)
        return report.error();
    print(call, whyText(call.text, *report));
    return {};
}

} // namespace trellowind
