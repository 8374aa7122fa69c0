// MemoPad mode and Whitelist mode: a file edited as text in place of the table.
#include "session/TextEditorModes.h"

#include "io/FileReading.h"
#include "io/SafeFileWriter.h"
#include "session/AppFiles.h"
#include "session/ControlStates.h"
#include "session/EditorText.h"
#include "session/Prompts.h"
#include "session/TableDocument.h"

#include <QFileInfo>

namespace trellowind {

TextEditorModes::TextEditorModes(TableDocument& document, Shell& shell, Prompts& prompts,
                                 ControlStates& controls, const AppFiles& files)
    : m_document(document), m_shell(shell), m_prompts(prompts), m_controls(controls), m_files(files)
{}

// Sets the encoding and line ends that writeEditorText() later uses, but only once the load has
// succeeded; a failure leaves those of the earlier load.
Result<QString> TextEditorModes::loadIntoEditor(const QString& path)
{
    const QFileInfo info(path);
    // Refused by size before any of it is read into memory; a file of exactly the capacity still
    // loads.
    if (info.exists() && info.size() > m_memoCapacity)
        return makeError(u"Text exceeds memo capacity"_qs);
    ByteBuffer bytes;
    // Stamped before the read: a change made by another program in between then makes the next
    // save ask, where a later stamp would hide it.
    if (path == m_document.hostsPath())
        m_document.stampHostsFile(path); // what "Save Hosts" will expect to find still there
    if (!readWholeFile(path, bytes))
        return makeError(u"Cannot open file "_qs + path);
    // Checked again on the bytes really read, since the file can grow after its size was taken.
    if (qint64(bytes.size()) > m_memoCapacity)
        return makeError(u"Text exceeds memo capacity"_qs);
    EditorText text = editorTextFromFile(view(bytes));
    m_editorUtf8 = text.utf8;
    m_editorLineEnd = text.lineEnd;
    // A member of a local is not moved by a plain return, so the move is spelled out to spare a
    // copy of a large text.
    return std::move(text.text);
}

Status TextEditorModes::writeEditorText(const QString& path, const QString& text)
{
    // MemoPad shows and saves the whole hosts file, the lists' block included: nothing is put
    // back after it.
    return writeFileSafely(
        path, fileFromEditorText(text, m_editorUtf8, m_editorLineEnd).toStdString(),
        m_files.appDir(),
        path == m_document.hostsPath() ? m_document.hostsWritePolicyWhole() : WritePolicy{});
}

void TextEditorModes::setEditorMode(EditorMode mode)
{
    // Stored before the signal, so that a slot calling editorMode() already gets the new mode.
    m_editorMode = mode;
    Q_EMIT editorModeChanged(mode);
}

Result<QString> TextEditorModes::openInMemoPad()
{
    // Loaded before the mode changes: on an error the table stays in view.
    Result<QString> text = loadIntoEditor(m_document.hostsPath());
    if (!text)
        return text;
    setEditorMode(EditorMode::MemoPad);
    m_controls.enterMemoPad();
    return text;
}

Status TextEditorModes::saveHostsFromEditor(const QString& text)
{
    return writeEditorText(m_document.hostsPath(), text);
}

Status TextEditorModes::saveEditorAs(const QString& text)
{
    const std::optional<QString> path =
        m_prompts.quitRequested() ? std::nullopt : m_shell.chooseSaveFile(u"Save As"_qs, QString());
    // No path, from a cancelled dialog or a requested quit, counts as success with nothing
    // written.
    if (!path)
        return {};
    TW_TRY(writeEditorText(*path, text));
    m_prompts.inform(MessageKind::Information, u"File saved"_qs);
    return {};
}

Status TextEditorModes::exitMemoPad()
{
    setEditorMode(EditorMode::None); // unsaved edits go with the editor
    m_controls.leaveMemoPad();
    return m_document.reloadHosts();
}

Status TextEditorModes::saveHostsAndExitMemoPad(const QString& text)
{
    // A failed or declined save returns here, with MemoPad still open and its text kept.
    TW_TRY(saveHostsFromEditor(text));
    return exitMemoPad();
}

void TextEditorModes::dropMemoPad()
{
    // Whitelist mode is left alone.
    if (m_editorMode != EditorMode::MemoPad)
        return;
    setEditorMode(EditorMode::None);
    m_controls.leaveMemoPad();
}

Result<QString> TextEditorModes::viewEditWhitelist()
{
    QString text;
    // For a whitelist that does not exist yet, which opens as an empty text; a load replaces it
    // with what the file holds.
    m_editorUtf8 = true;
    if (QFileInfo::exists(m_files.whitelistPath())) {
        Result<QString> loaded = loadIntoEditor(m_files.whitelistPath());
        if (!loaded)
            return loaded;
        text = std::move(loaded).value();
    }
    setEditorMode(EditorMode::Whitelist);
    m_controls.enterWhitelistMode();
    return text;
}

Status TextEditorModes::saveAndExitWhitelist(const QString& text)
{
    TW_TRY(writeEditorText(m_files.whitelistPath(), text));
    exitWhitelist();
    return {};
}

void TextEditorModes::exitWhitelist()
{
    // Unlike exitMemoPad(), no reload follows, as the whitelist is not what the table shows.
    setEditorMode(EditorMode::None);
    m_controls.leaveWhitelistMode();
}

} // namespace trellowind
