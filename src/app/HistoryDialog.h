#pragma once

#include "session/Theme.h"

#include <atomic>
#include <functional>
#include <memory>
#include <QDialog>
#include <thread>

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

    // `restore` brings version N back the window's way: through the command registry and its
    // gates, errors shown as every command's are.
    using Restore = std::function<void(int number)>;

    HistoryDialog(EditorSession& session, Restore restore, QWidget* parent);
    ~HistoryDialog() override;

    void reload();
    void applyTheme(Theme theme);
    QTableWidget* table() const { return m_table; }

    // Whether the lines added and removed are still being counted.
    bool counting() const { return m_counter.joinable() && !m_counted; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void restoreSelected();
    bool restoreAllowed() const;
    void followControls();
    // Counts each listed version's changes on a thread of its own, newest first, filling the
    // Added and Removed cells as they come: on a large file the whole history takes seconds.
    void startCounting(const std::vector<int>& numbers);
    void stopCounting();
    void showCount(int number, bool known, quint64 added, quint64 removed);

    EditorSession& m_session;
    Restore m_restore;
    QTableWidget* m_table;
    QLabel* m_message;
    QLabel* m_locked; // why Restore is locked, while it is
    QPushButton* m_restoreButton;
    QPushButton* m_close;
    std::thread m_counter;
    std::shared_ptr<std::atomic<bool>> m_stop;
    bool m_counted = false;
};

} // namespace trellowind
