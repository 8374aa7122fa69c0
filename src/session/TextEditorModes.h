#pragma once

#include "common/Result.h"
#include "hosts/LineEnd.h"

#include <QObject>
#include <QString>

namespace trellowind {

class AppFiles;
class ControlStates;
class Prompts;
class Shell;
class TableDocument;

// Which file the text editor shows in place of the table, if any.
enum class EditorMode
{
    None,
    MemoPad,
    Whitelist
};

// MemoPad mode and Whitelist mode: a file edited as text in place of the table. Entering one
// returns the text for the editor; the window hands the editor's text back to save it.
class TextEditorModes : public QObject
{
    Q_OBJECT

public:
    TextEditorModes(TableDocument& document, Shell& shell, Prompts& prompts,
                    ControlStates& controls, const AppFiles& files);

    Result<QString> openInMemoPad();
    Status saveHostsFromEditor(const QString& text);
    Status saveEditorAs(const QString& text);
    Status exitMemoPad();
    Status saveHostsAndExitMemoPad(const QString& text);
    // MemoPad closed without a reload: the table is about to show the file as it is now.
    void dropMemoPad();
    Result<QString> viewEditWhitelist();
    Status saveAndExitWhitelist(const QString& text);
    void exitWhitelist();
    EditorMode editorMode() const { return m_editorMode; }
    // The largest file the editor takes, in bytes.
    void setMemoCapacity(qint64 bytes) { m_memoCapacity = bytes; }

Q_SIGNALS:
    // The editor goes over the grid (a mode) or away (None, its text dropped).
    void editorModeChanged(EditorMode mode);

private:
    Result<QString> loadIntoEditor(const QString& path);
    Status writeEditorText(const QString& path, const QString& text);
    void setEditorMode(EditorMode mode);

    TableDocument& m_document;
    Shell& m_shell;
    Prompts& m_prompts;
    ControlStates& m_controls;
    const AppFiles& m_files;
    EditorMode m_editorMode = EditorMode::None;
    bool m_editorUtf8 = true;
    LineEnd m_editorLineEnd = LineEnd::Lf; // the ends of the file the editor shows
    // A plain-text editor slows to a crawl long before memory runs out: 256 MiB is several
    // times the largest blocklists.
    qint64 m_memoCapacity = qint64(256) << 20;
};

} // namespace trellowind
