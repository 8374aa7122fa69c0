// MemoPad mode and Whitelist mode: a file edited as text in place of the table.
#include "io/FileReading.h"
#include "io/SafeFileWriter.h"
#include "session/EditorSession.h"
#include "system/Platform.h"
#include "whitelist/EditorText.h"

#include <QFileInfo>

namespace trellowind {

// Sets m_editorUtf8 from how the file decoded, and writeEditorText encodes by it, so the load
// decides the encoding of the later save. A refused load leaves it unchanged.
Result<QString> EditorSession::loadIntoEditor(const QString& path)
{
    const QFileInfo info(path);
    // Refuses an oversized file before any of it is read; a size equal to the capacity still
    // passes.
    if (info.exists() && info.size() > m_memoCapacity)
        return makeError(u"Text exceeds memo capacity"_qs);
    ByteBuffer bytes;
    if (path == m_hostsPath)
        stampHostsFile(path); // what "Save Hosts" will expect to find still there
    if (!readWholeFile(path, bytes))
        return makeError(u"Cannot open file "_qs + path);
    // Measured again on the bytes read, as the file may have grown since the first check.
    if (qint64(bytes.size()) > m_memoCapacity)
        return makeError(u"Text exceeds memo capacity"_qs);
    EditorText text = editorTextFromFile(view(bytes));
    m_editorUtf8 = text.utf8;
    return std::move(text.text);
}

Status EditorSession::writeEditorText(const QString& path, const QString& text)
{
    return writeFileSafely(path, fileFromEditorText(text, m_editorUtf8).toStdString(), m_appDir,
                           path == m_hostsPath ? hostsWritePolicy() : WritePolicy{});
}

void EditorSession::setEditorMode(EditorMode mode)
{
    // Stored before the signal, so that a slot asking for the mode gets the new one.
    m_editorMode = mode;
    Q_EMIT editorModeChanged(mode);
}

Result<QString> EditorSession::openInMemoPad()
{
    // Loaded first: on an error the mode and the controls stay as they were.
    Result<QString> text = loadIntoEditor(m_hostsPath);
    if (!text)
        return text;
    setEditorMode(EditorMode::MemoPad);
    m_controls.enterMemoPad();
    return text;
}

Status EditorSession::saveHostsFromEditor(const QString& text)
{
    return writeEditorText(m_hostsPath, text);
}

Status EditorSession::saveEditorAs(const QString& text)
{
    // Once a quit is requested no dialog opens; that counts as a cancel, which is success with
    // nothing written.
    const std::optional<QString> path =
        m_quitRequested ? std::nullopt : m_shell.chooseSaveFile(u"Save As"_qs, QString());
    if (!path)
        return {};
    TW_TRY(writeEditorText(*path, text));
    inform(MessageKind::Information, u"File saved"_qs);
    return {};
}

Status EditorSession::exitMemoPad()
{
    setEditorMode(EditorMode::None); // unsaved edits go with the editor
    m_controls.leaveMemoPad();
    return reloadHosts();
}

Status EditorSession::saveHostsAndExitMemoPad(const QString& text)
{
    // A failed write returns here, with the editor still open and its text not lost.
    TW_TRY(saveHostsFromEditor(text));
    return exitMemoPad();
}

Result<QString> EditorSession::viewEditWhitelist()
{
    QString text;
    // A missing whitelist opens as empty text without a load, so the flag is set here; otherwise
    // the previously loaded file's encoding would carry over.
    m_editorUtf8 = true;
    if (m_platform.fileExists(whitelistPath())) {
        Result<QString> loaded = loadIntoEditor(whitelistPath());
        if (!loaded)
            return loaded;
        text = std::move(loaded).value();
    }
    setEditorMode(EditorMode::Whitelist);
    m_controls.enterWhitelistMode();
    return text;
}

Status EditorSession::saveAndExitWhitelist(const QString& text)
{
    TW_TRY(writeEditorText(whitelistPath(), text));
    exitWhitelist();
    return {};
}

// Unlike exitMemoPad, this reloads nothing, and so cannot fail.
void EditorSession::exitWhitelist()
{
    setEditorMode(EditorMode::None);
    m_controls.leaveWhitelistMode();
}

} // namespace trellowind
