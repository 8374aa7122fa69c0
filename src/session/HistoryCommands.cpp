/*
 * Runs the history's registry commands against the session, and turns a kept version's time,
 * command word and line counts into text for a person. The printed listing has UTC times and the
 * stored command words, while the window's helpers give local time and control captions.
 */
#include "session/HistoryCommands.h"

#include "session/CommandRegistry.h"
#include "session/EditorSession.h"

#include <QDateTime>
#include <QLocale>
#include <string>
#include <string_view>

namespace trellowind {

Status printHistory(EditorSession& session, CommandCall& call)
{
    const Result<std::vector<HistoryRow>> rows = session.history().rows();
    if (!rows)
        return rows.error();
    // Newest first, tab-separated; both counts share the last field, as in "+3 -1".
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
    // Empty, non-numeric or overflowing text leaves `ok` false and ends here like 0; whether a
    // positive number is held is checked by HostsHistory::restoreVersion().
    if (!ok || number < 1)
        return makeError(u"There is no version %1 in the history."_qs.arg(call.text),
                         ErrorKind::NotFound);
    return session.history().restoreVersion(number);
}

QString historyLocalTime(qint64 ms)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    return QLocale().toString(local.date(), QLocale::ShortFormat) + u' ' +
           local.time().toString(u"HH:mm:ss"_qs);
}

QString windowCommandName(const QString& kept)
{
    // The writes that are no button of their own.
    static const std::pair<const char16_t*, const char16_t*> kOwnNames[] = {
        {u"save", u"Cell edit"},
        {u"undo", u"Undo"},
        {u"redo", u"Redo"},
        {u"restore-version", u"Restore from History"},
        {u"update", u"Update All Lists"},
        {u"download", u"Download"},
    };
    // Searched before the registry, so these names win over a control's caption.
    for (const auto& [word, name] : kOwnNames) {
        if (kept == QStringView(word))
            return QString::fromUtf16(name);
    }
    const Command* command = findCommandWord(kept);
    if (!command || !command->control)
        return kept;
    // The caption of the control that runs it; of two, the table's popup's ("Delete line"
    // rather than the Editing page's "Deleteline"), which is what the person mostly uses.
    const ControlSpec* control = findControl(*command->control);
    // Without a break, the last captioned match wins; findControl()'s result stays only when there
    // is none.
    for (const ControlSpec& spec : commandSurface()) {
        if (spec.command == command->id && spec.caption && *spec.caption)
            control = &spec;
    }
    if (!control || !control->caption || !*control->caption)
        return kept;
    QString caption = QString::fromUtf8(control->caption);
    // A doubled "&" is a literal one, a single "&" marks the shortcut key. U+0001 holds the
    // literal's place while the markers go: "&Save && Sort..." ends as "Save & Sort".
    caption.replace(u"&&"_qs, u"\x01"_qs);
    caption.remove(u'&');
    caption.replace(u'\x01', u'&');
    if (caption.endsWith(u"..."_qs))
        caption.chop(3);
    return caption;
}

QString historyCount(char16_t sign, quint64 count)
{
    return count == 0 ? QString() : QString(QChar(sign)) + QString::number(count);
}

} // namespace trellowind
