/*
 * Plays back a queue of expected prompts. The expect methods append to it, and each prompt first
 * records its arguments, then calls take(), which removes the front entry on a match or fails the
 * test and leaves the queue unchanged. Expectations must therefore be added in the order the
 * prompts will appear.
 */
#include "support/ScriptedShell.h"

#include <QTest>

namespace trellowind::test {

namespace {

const char* kindName(int kind)
{
    // Indexed by the value of Kind, so the order must match that enum.
    static const char* names[] = {"question", "message", "open dialog", "save dialog"};
    return names[kind];
}

} // namespace

ScriptedShell::~ScriptedShell() = default;

void ScriptedShell::expectAsk(const QString& text, bool answer)
{
    m_script.push_back({Kind::Ask, text, answer, {}});
}

void ScriptedShell::expectMessage(const QString& text)
{
    m_script.push_back({Kind::Message, text, false, {}});
}

void ScriptedShell::expectOpenFile(std::optional<QString> path)
{
    // No path is stored as an empty one, which chooseOpenFile() turns back into a cancelled
    // dialog.
    m_script.push_back({Kind::OpenFile, {}, false, path.value_or(QString())});
}

void ScriptedShell::expectSaveFile(std::optional<QString> path)
{
    m_script.push_back({Kind::SaveFile, {}, false, path.value_or(QString())});
}

bool ScriptedShell::allShown() const
{
    // Leftovers are only warned about; the test fails only if it checks the returned value.
    for (const Expectation& e : m_script)
        qWarning("scripted %s never shown: %s", kindName(int(e.kind)), qPrintable(e.text));
    return m_script.empty();
}

std::optional<ScriptedShell::Expectation> ScriptedShell::take(Kind kind, const QString& text)
{
    // Text is compared only for Ask and Message, the two lowest values of Kind. A file dialog
    // matches whatever its title.
    if (m_script.empty() || m_script.front().kind != kind ||
        (kind <= Kind::Message && m_script.front().text != text)) {
        const QByteArray what =
            QByteArray("unexpected ") + kindName(int(kind)) + ": " + text.toUtf8() +
            (m_script.empty() ? QByteArray(" (nothing scripted)")
                              : " (scripted: " + m_script.front().text.toUtf8() + ")");
        // qFail() records the failure but does not leave the calling code, so an empty result is
        // still needed for the prompt to be answered.
        QTest::qFail(what.constData(), __FILE__, __LINE__);
        return std::nullopt;
    }
    std::optional<Expectation> e(std::move(m_script.front()));
    m_script.pop_front();
    return e;
}

bool ScriptedShell::askOkCancel(MessageKind kind, const QString& text)
{
    shownMessages.append(text);
    shownKinds.append(kind);
    const auto e = take(Kind::Ask, text);
    // An unexpected question yields no entry and so counts as Cancel.
    return e && e->answer;
}

void ScriptedShell::showMessage(MessageKind kind, const QString& text, const QString& title)
{
    shownMessages.append(text);
    shownTitles.append(title);
    shownKinds.append(kind);
    take(Kind::Message, text);
}

std::optional<QString> ScriptedShell::chooseOpenFile(const QString& title, const QString& dir)
{
    lastFileDialogDirs.append(dir);
    const auto e = take(Kind::OpenFile, title);
    if (!e || e->path.isEmpty())
        return std::nullopt;
    return e->path;
}

std::optional<QString> ScriptedShell::chooseSaveFile(const QString& title, const QString& dir)
{
    lastFileDialogDirs.append(dir);
    const auto e = take(Kind::SaveFile, title);
    if (!e || e->path.isEmpty())
        return std::nullopt;
    return e->path;
}

} // namespace trellowind::test
