#pragma once

#include "common/Result.h"

#include <QObject>
#include <QString>

namespace trellowind {

class AppFiles;
class Platform;
class Prompts;
class Shell;
class TableDocument;

// The Editing page's line commands and the Tools page's search. Rows are the window's
// current row, 0-based.
class LineCommands : public QObject
{
    Q_OBJECT

public:
    LineCommands(TableDocument& document, Platform& platform, Shell& shell, Prompts& prompts,
                 const AppFiles& files);

    // "Delete line" and "Deleteline": ask first.
    Status deleteLineCommand(qsizetype row);
    Status addLine(const QString& entryText);
    QString prefillEntry(const QString& entryText) const;
    Status toggleComment(qsizetype row);
    Status swapLocalhost();
    Status copyHostsToClipboard();
    void copyDomain(qsizetype row);
    Status removeAllBlockingEntries();

    // The Tools page's search: from `selected`, wrapping at the end it starts from. The row
    // to select afterwards, and whether the text was found.
    enum class SearchDirection
    {
        Forward,
        Backward
    };
    struct SearchResult
    {
        qsizetype row = 0;
        bool found = false;
    };
    SearchResult search(qsizetype selected, const QString& text, SearchDirection direction);

Q_SIGNALS:
    // A command selected this row (the grid makes it current and scrolls to it).
    void rowSelected(qsizetype row);

private:
    TableDocument& m_document;
    Platform& m_platform;
    Shell& m_shell;
    Prompts& m_prompts;
    const AppFiles& m_files;
};

} // namespace trellowind
