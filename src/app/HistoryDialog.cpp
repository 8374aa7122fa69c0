/*
 * Lists the kept versions in a table and hands the selected one's number to a callback that
 * restores it. The rows go up at once with placeholders for their changes; a worker thread then
 * counts these and posts each result to the GUI thread, where the cells are filled. That thread
 * reads the version store and posts to this dialog, so it is joined before the rows are rebuilt,
 * before a restore, on hiding and on destruction. Whether restoring is allowed is asked of the
 * session each time.
 */
#include "app/HistoryDialog.h"

#include "app/ThemeStyle.h"
#include "session/EditorSession.h"
#include "session/HistoryCommands.h"
#include "session/TableDocument.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace trellowind {

// Builds the widgets and their connections only: the table has no rows until reload() is called.
HistoryDialog::HistoryDialog(EditorSession& session, Restore restore, QWidget* parent)
    : QDialog(parent), m_session(session), m_restore(std::move(restore)),
      m_table(new QTableWidget(this)), m_message(new QLabel(this)), m_locked(new QLabel(this)),
      m_restoreButton(new QPushButton(tr("&Restore"), this)),
      m_close(new QPushButton(tr("Close"), this))
{
    setObjectName(u"HistoryDialog"_qs);
    setWindowTitle(tr("History"));
    setWindowModality(Qt::WindowModal);
    m_table->setObjectName(u"HistoryTable"_qs);
    m_table->setAccessibleName(tr("Versions of the hosts file"));
    m_table->setColumnCount(ColumnCount);
    m_table->setHorizontalHeaderLabels(
        {tr("Number"), tr("Time"), tr("Command"), tr("Lines"), tr("Added"), tr("Removed")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    // The command is the one text of any length; the counts stay beside their numbers.
    m_table->horizontalHeader()->setSectionResizeMode(CommandColumn, QHeaderView::Stretch);
    m_message->setObjectName(u"HistoryMessage"_qs);
    m_message->setWordWrap(true);
    m_locked->setObjectName(u"HistoryLocked"_qs);
    m_locked->setWordWrap(true);
    m_locked->hide();
    m_restoreButton->setObjectName(u"HistoryRestore"_qs);
    m_close->setObjectName(u"HistoryClose"_qs);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_restoreButton);
    buttons->addStretch();
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addWidget(m_message);
    layout->addWidget(m_locked);
    layout->addLayout(buttons);
    resize(720, 420);

    connect(m_restoreButton, &QPushButton::clicked, this, &HistoryDialog::restoreSelected);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &HistoryDialog::restoreSelected);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &HistoryDialog::followControls);
    // Restoring is locked where the History button is (a read-only hosts file, a mode, a
    // transfer), also when that happens while the dialog is open.
    connect(&m_session.controls(), &ControlStates::changed, this, [this](ControlId id) {
        if (id == ControlId::HistoryButton)
            followControls();
    });
}

bool HistoryDialog::restoreAllowed() const
{
    return m_session.controls().state(ControlId::HistoryButton).enabled;
}

// Runs on a change of selection, on a change of the History button's state and at the end of each
// reload. Restore needs both a selected row and the permission; the explanation below the table
// depends on the permission alone, so an empty list does not show it.
void HistoryDialog::followControls()
{
    m_restoreButton->setEnabled(restoreAllowed() && !m_table->selectedItems().isEmpty());
    m_locked->setVisible(!restoreAllowed());
    m_locked->setText(m_session.document().hostsReadOnly()
                          ? tr("The hosts file is read-only: press \"Make Writeable?\" on the "
                               "File Handling page to restore a version.")
                          : tr("A version cannot be restored now."));
}

// The worker holds a pointer to this dialog, and destroying a std::thread that is still joinable
// ends the program, so it is joined while the members still exist.
HistoryDialog::~HistoryDialog()
{
    stopCounting();
}

// Showing the dialog again does not resume the count: cells not yet filled keep their ellipsis
// until the next reload().
void HistoryDialog::hideEvent(QHideEvent* event)
{
    stopCounting();
    QDialog::hideEvent(event);
}

// Reads the versions afresh and starts a new count. When they cannot be read, the table stays
// empty, the error takes the place of the message and no thread is started.
void HistoryDialog::reload()
{
    stopCounting();
    const Result<std::vector<KeptVersion>> rows = m_session.history().versionsNewestFirst();
    m_table->clearContents();
    m_table->setRowCount(0);
    if (!rows) {
        m_message->setText(rows.error().message);
        followControls();
        return;
    }
    m_message->setText(rows->empty() ? tr("No versions yet: every command that writes the hosts "
                                          "file keeps the version it replaces.")
                                     : QString());
    m_table->setRowCount(int(rows->size()));
    int at = 0;
    std::vector<int> numbers;
    for (const KeptVersion& v : *rows) {
        // Kept in row order, so the newest versions are counted first.
        numbers.push_back(v.number);
        // In the order of the Column enum; the two ellipses stand in Added and Removed until
        // showCount() replaces them.
        const QString cells[ColumnCount] = {QString::number(v.number),
                                            historyLocalTime(v.timeMs),
                                            windowCommandName(v.command),
                                            QString::number(v.lines),
                                            u"\u2026"_qs,
                                            u"\u2026"_qs};
        for (int column = 0; column < ColumnCount; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (column != CommandColumn && column != TimeColumn)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(at, column, item);
        }
        ++at;
    }
    m_table->resizeColumnsToContents();
    if (m_table->rowCount() > 0)
        m_table->selectRow(0);
    // Needed for an empty list, where no row gets selected to trigger it.
    followControls();
    startCounting(numbers);
}

void HistoryDialog::startCounting(const std::vector<int>& numbers)
{
    m_counted = false;
    if (numbers.empty()) {
        m_counted = true;
        return;
    }
    // The thread reads the file and the versions only; a restore stops it before it writes.
    m_stop = std::make_shared<std::atomic<bool>>(false);
    // The path and the store are fetched here, on the calling thread, and captured for the worker
    // along with its own copy of the numbers.
    m_counter =
        std::thread([this, stop = m_stop, numbers, hostsPath = m_session.document().hostsPath(),
                     store = m_session.history().store()] {
            const Status counted =
                countHistoryChanges(hostsPath, store, numbers, *stop,
                                    [this, &stop](int number, std::optional<LineChanges> changes) {
                                        if (stop->load())
                                            return;
                                        // Widgets may be touched on the GUI thread only, so the
                                        // values are copied into a queued call. A version without
                                        // a result travels as known = false with two zeros, and is
                                        // shown as "?" rather than as no changes.
                                        QMetaObject::invokeMethod(
                                            this,
                                            [this, number, known = changes.has_value(),
                                             added = changes ? changes->added : 0,
                                             removed = changes ? changes->removed : 0] {
                                                showCount(number, known, added, removed);
                                            },
                                            Qt::QueuedConnection);
                                    });
            // Queued after the last count, and calls to one receiver run in the order posted, so
            // m_counted turns true only once the counts before it are in their cells.
            QMetaObject::invokeMethod(
                this,
                [this, message = counted ? QString() : counted.error().message] {
                    m_counted = true;
                    if (!message.isEmpty())
                        m_message->setText(message);
                },
                Qt::QueuedConnection);
        });
}

// Blocks until the worker has returned. A thread that has finished its work is still joinable, so
// it is joined here too; a second call in a row does nothing.
void HistoryDialog::stopCounting()
{
    if (!m_counter.joinable())
        return;
    m_stop->store(true);
    // Joined before the queue is cleared: a worker still running could post another count
    // afterwards.
    m_counter.join();
    // Counts already posted belong to the list being replaced.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    // The queued call that sets this may just have been removed.
    m_counted = true;
}

// Finds the row by version number, not by position; a number that is no longer listed changes
// nothing.
void HistoryDialog::showCount(int number, bool known, quint64 added, quint64 removed)
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (m_table->item(row, NumberColumn)->text().toInt() != number)
            continue;
        m_table->item(row, AddedColumn)->setText(known ? historyCount(u'+', added) : u"?"_qs);
        m_table->item(row, RemovedColumn)->setText(known ? historyCount(u'-', removed) : u"?"_qs);
        // Sized to the placeholders first; a count may be wider.
        m_table->resizeColumnToContents(AddedColumn);
        m_table->resizeColumnToContents(RemovedColumn);
        return;
    }
}

void HistoryDialog::applyTheme(Theme theme)
{
    setStyleSheet(ThemeStyle::of(theme).dialogStyleSheet());
}

void HistoryDialog::restoreSelected()
{
    const QList<QTableWidgetItem*> selected = m_table->selectedItems();
    if (selected.isEmpty())
        return;
    const int number = m_table->item(selected.first()->row(), NumberColumn)->text().toInt();
    // The restore keeps a version and may drop the oldest: nothing may read the store meanwhile.
    stopCounting();
    // The callback returns no result, so the list is read again whatever came of it; this also
    // restarts the count stopped above.
    m_restore(number);
    reload();
}

} // namespace trellowind
