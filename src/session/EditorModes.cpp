// MemoPad mode and Whitelist mode: a file edited as text in place of the table.
#include "hosts/SafeFile.h"
#include "session/EditorSession.h"
#include "system/Platform.h"
#include "whitelist/EditorText.h"

#include <QFileInfo>

namespace trellowind {

namespace {

const QString kToolsPage = u"JvNavPanelPage5"_qs;
const QStringList kEditorHiddenPages = {u"JvNavPanelPage1"_qs, u"JvNavPanelPage2"_qs,
                                        u"JvNavPanelPage3"_qs, u"JvNavPanelPage4"_qs};
const QStringList kSearch = {u"Edit2"_qs, u"JvXPButton1"_qs, u"JvXPButton2"_qs};

} // namespace

Result<QString> EditorSession::loadIntoEditor(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists() && info.size() > m_memoCapacity)
        return makeError(u"Text exceeds memo capacity"_qs);
    ByteBuffer bytes;
    if (!readWholeFile(path, bytes))
        return makeError(u"Cannot open file "_qs + path);
    if (qint64(bytes.size()) > m_memoCapacity)
        return makeError(u"Text exceeds memo capacity"_qs);
    EditorText text = editorTextFromFile(view(bytes));
    m_editorUtf8 = text.utf8;
    return std::move(text.text);
}

Status EditorSession::writeEditorText(const QString& path, const QString& text)
{
    return writeFileSafely(path, fileFromEditorText(text, m_editorUtf8).toStdString(), m_appDir);
}

void EditorSession::editorPagesOff()
{
    for (const QString& page : kEditorHiddenPages)
        m_controls.setVisible(page, false);
}

void EditorSession::editorPagesOn()
{
    for (auto it = kEditorHiddenPages.crbegin(); it != kEditorHiddenPages.crend(); ++it)
        m_controls.setVisible(*it, true);
    m_controls.setVisible(kToolsPage, true);
    m_controls.setEnabled(u"JvNavPanelButton16"_qs, true);
    m_controls.setEnabled(u"JvNavPanelButton17"_qs, true);
    for (const QString& name : kSearch)
        m_controls.setEnabled(name, true);
}

void EditorSession::setEditorMode(EditorMode mode)
{
    m_editorMode = mode;
    Q_EMIT editorModeChanged(mode);
}

Result<QString> EditorSession::openInMemoPad()
{
    Result<QString> text = loadIntoEditor(m_hostsPath);
    if (!text)
        return text;
    setEditorMode(EditorMode::MemoPad);
    m_controls.setEnabled(u"MenuItem24"_qs, true);
    m_controls.setEnabled(u"MenuItem27"_qs, true);
    m_controls.setEnabled(u"MenuItem22"_qs, false);
    m_controls.setEnabled(u"JvNavPanelButton17"_qs, false);
    for (const QString& name : kSearch)
        m_controls.setEnabled(name, false);
    editorPagesOff();
    m_controls.setCaption(kToolsPage, u"MemoPad Mode"_qs);
    return text;
}

Status EditorSession::saveHostsFromEditor(const QString& text)
{
    return writeEditorText(m_hostsPath, text);
}

Status EditorSession::saveEditorAs(const QString& text)
{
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
    editorPagesOn();
    m_controls.setCaption(kToolsPage, u"&Tools"_qs);
    return reloadHosts();
}

Status EditorSession::saveHostsAndExitMemoPad(const QString& text)
{
    TW_TRY(saveHostsFromEditor(text));
    return exitMemoPad();
}

Result<QString> EditorSession::viewEditWhitelist()
{
    QString text;
    m_editorUtf8 = true;
    if (m_platform.fileExists(whitelistPath())) {
        Result<QString> loaded = loadIntoEditor(whitelistPath());
        if (!loaded)
            return loaded;
        text = std::move(loaded).value();
    }
    setEditorMode(EditorMode::Whitelist);
    m_controls.setCaption(kToolsPage, u"Whitelist Mode"_qs);
    editorPagesOff();
    m_controls.setEnabled(u"JvNavPanelButton16"_qs, false);
    for (const QString& name : kSearch)
        m_controls.setEnabled(name, false);
    for (const char* item : {"MenuItem28", "AddinWhitelistItems1", "MenuItem30"})
        m_controls.setEnabled(QString::fromLatin1(item), false);
    m_controls.setEnabled(u"SaveandExitWhitelist1"_qs, true);
    m_controls.setEnabled(u"MenuItem32"_qs, true);
    return text;
}

Status EditorSession::saveAndExitWhitelist(const QString& text)
{
    TW_TRY(writeEditorText(whitelistPath(), text));
    exitWhitelist();
    return {};
}

void EditorSession::exitWhitelist()
{
    setEditorMode(EditorMode::None);
    for (const char* item : {"MenuItem28", "AddinWhitelistItems1", "MenuItem30"})
        m_controls.setEnabled(QString::fromLatin1(item), true);
    m_controls.setEnabled(u"SaveandExitWhitelist1"_qs, false);
    m_controls.setEnabled(u"MenuItem32"_qs, false);
    m_controls.setCaption(kToolsPage, u"&Tools"_qs);
    editorPagesOn();
}

} // namespace trellowind
