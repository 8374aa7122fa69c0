#pragma once

#include "common/Result.h"

#include <QObject>
#include <QString>
#include <vector>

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
    // The same for several rows (ascending, each once): one question naming how many, one write.
    Status deleteLinesCommand(const std::vector<qsizetype>& rows);
    Status addLine(const QString& entryText);
    QString prefillEntry(const QString& entryText) const;
    Status toggleComment(qsizetype row);
    // Toggle Comment on each of several rows, written once.
    Status toggleComments(const std::vector<qsizetype>& rows);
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
