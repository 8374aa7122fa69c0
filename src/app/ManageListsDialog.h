#pragma once

#include "common/Result.h"
#include "lists/ListSettings.h"
#include "session/CommandRegistry.h"
#include "session/CommandSurface.h"
#include "session/Theme.h"

#include <functional>
#include <optional>
#include <QDialog>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace trellowind {

class EditorSession;

// "Manage Lists": the lists in a table (on/off, name, address, entries, last updated, last
// result), Add, Edit, Remove, Update Now, and "Why is it blocked?". It holds no list state of its
// own: every change goes to the session's subscriptions and the table is read back from them.
// Not modal, so that "Cancel Download" in the window stays within reach while an update runs.
class ManageListsDialog : public QDialog
{
    Q_OBJECT

public:
    enum Column
    {
        OnColumn,
        NameColumn,
        AddressColumn,
        EntriesColumn,
        UpdatedColumn,
        ResultColumn,
        ColumnCount
    };

    // `updateLists` runs an update the window's way (the selected list, or all) and shows its
    // report.
    using UpdateLists = std::function<void(const std::optional<QString>& only)>;
    // Runs a command of the registry the window's way, through its gates: the refusal, or what
    // the command returned, for the dialog to show where it belongs.
    using RunCommand = std::function<Status(CommandId id, CommandCall& call)>;

    ManageListsDialog(EditorSession& session, UpdateLists updateLists, RunCommand runCommand,
                      QWidget* parent);

    // Reads the lists afresh; the selected list stays selected.
    void reload();
    void applyTheme(Theme theme);
    QTableWidget* table() const { return m_table; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fillTable(const std::vector<BlockList>& lists);
    void addList();
    void editList();
    void removeList();
    void updateNow();
    void cancelUpdate();
    void showWhy();
    void onItemChanged(QTableWidgetItem* item);
    void followControls();
    void showMessage(const QString& text);
    std::optional<QString> selectedName() const;

    EditorSession& m_session;
    UpdateLists m_updateLists;
    RunCommand m_runCommand;
    QTableWidget* m_table;
    QPushButton* m_add;
    QPushButton* m_edit;
    QPushButton* m_remove;
    QPushButton* m_update;
    QPushButton* m_cancel; // shown while an update runs: the window's Cancel Download
    QPushButton* m_close;
    QLabel* m_message;
    QLineEdit* m_whyEntry;
    QPushButton* m_whyButton;
    QPlainTextEdit* m_whyAnswer;
    bool m_filling = false;
    bool m_running = false; // an update started here is under way
};

} // namespace trellowind
