#pragma once

#include "session/Theme.h"

#include <functional>
#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

namespace trellowind {

class EditorSession;

// "History": the kept versions of the hosts file, newest first, with when, which command
// replaced each, its lines, and the lines bringing it back would add and remove; "Restore"
// brings the selected one back after asking. Window-modal: the file must not change under it.
// It holds no state of its own: the rows are read back from the session's history.
class HistoryDialog : public QDialog
{
    Q_OBJECT

public:
    enum Column
    {
        NumberColumn,
        TimeColumn,
        CommandColumn,
        LinesColumn,
        AddedColumn,
        RemovedColumn,
        ColumnCount
    };

    // `restore` brings version N back the window's way (errors shown as every command's are).
    using Restore = std::function<void(int number)>;

    HistoryDialog(EditorSession& session, Restore restore, QWidget* parent);

    void reload();
    void applyTheme(Theme theme);
    QTableWidget* table() const { return m_table; }

private:
    void restoreSelected();

    EditorSession& m_session;
    Restore m_restore;
    QTableWidget* m_table;
    QLabel* m_message;
    QPushButton* m_restoreButton;
    QPushButton* m_close;
};

} // namespace trellowind
