#include "session/ListCommands.h"

#include "session/CommandRegistry.h"
#include "session/EditorSession.h"
#include "session/ListSubscriptions.h"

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

} // namespace trellowind
