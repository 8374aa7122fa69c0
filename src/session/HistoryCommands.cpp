#include "session/HistoryCommands.h"

#include "session/CommandRegistry.h"
#include "session/EditorSession.h"

#include <string>

namespace trellowind {

Status printHistory(EditorSession& session, CommandCall& call)
{
    const Result<std::vector<HistoryRow>> rows = session.history().rows();
    if (!rows)
        return rows.error();
    for (const HistoryRow& row : *rows) {
        const KeptVersion& v = row.version;
        const QString time = historyTime(v.timeMs);
        *call.out << v.number << '\t' << time.toStdString() << '\t' << v.command.toStdString()
                  << '\t' << v.lines << '\t' << '+' << row.changes.added << " -"
                  << row.changes.removed << '\n';
    }
    return {};
}

Status restoreVersion(EditorSession& session, CommandCall& call)
{
    bool ok = false;
    const int number = call.text.toInt(&ok);
    if (!ok || number < 1)
        return makeError(u"There is no version %1 in the history."_qs.arg(call.text),
                         ErrorKind::NotFound);
    return session.history().restoreVersion(number);
}

} // namespace trellowind
