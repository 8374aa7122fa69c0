/*
 * Shows the session's block lists in a table and turns what is done there into commands. Toggles,
 * additions, edits, removals and the cancel request go out through m_runCommand, and an update
 * goes through m_updateLists. After a change the table is read back with reload() instead of being
 * patched, so it shows what the session holds. The list name kept under Qt::UserRole in the On
 * cell ties a row to its list. m_filling keeps the code's own cell changes from passing as
 * toggles, while m_running and the session's control states decide in followControls() which
 * buttons work.
 */
#include "app/ManageListsDialog.h"

#include "app/ListEditDialog.h"
#include "app/ListTexts.h"
#include "app/ThemePalette.h"
#include "app/ThemeStyle.h"
#include "session/EditorSession.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTableWidget>
#include <QVBoxLayout>

namespace trellowind {

namespace {

// The desktop's icon theme first; the bundled picture where the system has none.
QIcon themeIcon(const QString& name)
{
    // The fallback path is built from the same name: "list-add" falls back to
    // ":/icons/list-add.svg". A new icon name therefore needs a bundled picture of that name to
    // show on a desktop whose theme lacks it.
    return QIcon::fromTheme(name, QIcon(u":/icons/"_qs + name + u".svg"_qs));
}

QPushButton* makeButton(const QString& objectName, const QString& caption, const QString& icon,
                        const QString& toolTip)
{
    auto* button = new QPushButton(themeIcon(icon), caption);
    button->setObjectName(objectName);
    button->setToolTip(toolTip);
    // Screen readers get the same explanation that the mouse gets from the tool tip.
    button->setAccessibleDescription(toolTip);
    return button;
}

QTableWidgetItem* textItem(const QString& text, Qt::Alignment alignment = Qt::AlignLeft)
{
    auto* item = new QTableWidgetItem(text);
    // Without the editable and checkable flags the cell can be selected but not changed in place.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // An alignment that is set replaces the default whole, so the vertical centring has to be
    // added back; Qt::AlignRight alone would lose it.
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    if (!text.isEmpty())
        item->setToolTip(text); // long names and addresses are elided in the cell
    return item;
}

} // namespace

// Builds the widgets, lays them out, then wires the signals and fills the table. The session is
// kept by reference, so it must outlive the dialog.
ManageListsDialog::ManageListsDialog(EditorSession& session, UpdateLists updateLists,
                                     RunCommand runCommand, QWidget* parent)
    : QDialog(parent), m_session(session), m_updateLists(std::move(updateLists)),
      m_runCommand(std::move(runCommand))
{
    setObjectName(u"ManageListsDialog"_qs);
    setWindowTitle(tr("Manage Lists"));
    // Comes before the widgets are made because the row height, column widths and window size
    // below are worked out from fontMetrics().
    if (parent)
        setFont(parent->font());

    m_table = new QTableWidget(0, ColumnCount);
    m_table->setObjectName(u"ListsTable"_qs);
    m_table->setAccessibleName(tr("Lists"));
    m_table->setHorizontalHeaderLabels({tr("On"), tr("Name"), tr("Address"), tr("Entries"),
                                        tr("Last Updated"), tr("Last Result")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With one whole row at most selected, selectedName() can speak of a single list.
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Names and addresses change through ListEditDialog only. The check box in the On column is
    // not an edit trigger and still toggles.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the buttons; the arrows move between the lists.
    m_table->setTabKeyNavigation(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setWordWrap(false);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView* header = m_table->horizontalHeader();
    header->setHighlightSections(false);
    header->setMinimumSectionSize(fontMetrics().averageCharWidth() * 4);
    header->setSectionResizeMode(OnColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(NameColumn, QHeaderView::Interactive);
    // The address takes whatever width the other columns leave. Name and Last Result start at 22
    // average characters and can be dragged.
    header->setSectionResizeMode(AddressColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(EntriesColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(UpdatedColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ResultColumn, QHeaderView::Interactive);
    const int charWidth = fontMetrics().averageCharWidth();
    m_table->setColumnWidth(NameColumn, charWidth * 22);
    m_table->setColumnWidth(ResultColumn, charWidth * 22);
    // Lets eventFilter() see Enter and Delete before the table does.
    m_table->installEventFilter(this);

    m_add = makeButton(u"AddListButton"_qs, tr("&Add..."), u"list-add"_qs,
                       tr("Subscribe to a list by its web address"));
    m_edit = makeButton(u"EditListButton"_qs, tr("&Edit..."), u"accessories-text-editor"_qs,
                        tr("Change the selected list's name or address"));
    m_remove = makeButton(u"RemoveListButton"_qs, tr("&Remove"), u"list-remove"_qs,
                          tr("Remove the selected list; its entries leave at the next update"));
    m_update = makeButton(u"UpdateListsButton"_qs, tr("&Update Now"), u"system-software-update"_qs,
                          tr("Fetch the selected list, or every list that is on when none is "
                             "selected, and rebuild their block in the hosts file"));
    m_cancel = makeButton(u"CancelUpdateButton"_qs, tr("&Cancel Update"), u"process-stop"_qs,
                          tr("Stop the update: the hosts file and the lists stay as they were"));
    // Hidden until followControls() finds an update under way.
    m_cancel->hide();
    m_close = makeButton(u"CloseListsButton"_qs, tr("Close"), u"window-close"_qs,
                         tr("Close this window"));

    m_message = new QLabel;
    m_message->setObjectName(u"ListsMessage"_qs);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The colour goes into the sheet as a fixed value and does not follow the palette, which is
    // why applyTheme() sets it again.
    m_message->setStyleSheet(u"QLabel { color: %1; }"_qs.arg(errorTextColor(palette()).name()));
    m_message->hide();

    // The shortcut letter is H because the button beside it already uses W; through the buddy set
    // below, it moves the focus into the entry box.
    auto* whyLabel = new QLabel(tr("W&hy is it blocked?"));
    whyLabel->setObjectName(u"WhyLabel"_qs);
    m_whyEntry = new QLineEdit;
    m_whyEntry->setObjectName(u"WhyEntry"_qs);
    m_whyEntry->setAccessibleName(tr("Host name to explain"));
    m_whyEntry->setPlaceholderText(tr("a host name, e.g. ads.example.com"));
    m_whyEntry->setClearButtonEnabled(true);
    whyLabel->setBuddy(m_whyEntry);
    m_whyButton = makeButton(u"WhyButton"_qs, tr("&Why?"), u"help-browser"_qs,
                             tr("Show the lines that map the name, the lists that hold it and "
                                "the whitelist line that lets it through"));
    m_whyAnswer = new QPlainTextEdit;
    m_whyAnswer->setObjectName(u"WhyAnswer"_qs);
    m_whyAnswer->setAccessibleName(tr("Why the name is blocked"));
    m_whyAnswer->setReadOnly(true);
    m_whyAnswer->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_whyAnswer->setPlaceholderText(
        tr("Type a host name above to see every line of the hosts file that maps it, and why."));
    m_whyAnswer->setFixedHeight(fontMetrics().lineSpacing() * 6 + 10);
    m_whyAnswer->setTabChangesFocus(true);

    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(m_add);
    listButtons->addWidget(m_edit);
    listButtons->addWidget(m_remove);
    listButtons->addStretch(1);
    listButtons->addWidget(m_update);
    listButtons->addWidget(m_cancel);

    auto* whyRow = new QHBoxLayout;
    whyRow->addWidget(whyLabel);
    whyRow->addWidget(m_whyEntry, 1);
    whyRow->addWidget(m_whyButton);

    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    closeRow->addWidget(m_close);

    // The widgets above were made without a parent. Placing them in a layout installed on the
    // dialog makes the dialog their owner, and it deletes them with itself.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addLayout(listButtons);
    layout->addWidget(m_message);
    layout->addSpacing(6);
    layout->addLayout(whyRow);
    layout->addWidget(m_whyAnswer);
    layout->addLayout(closeRow);

    // Enter belongs to the box that has the focus (Edit in the table, Why in its box), never to a
    // button elsewhere in the dialog.
    for (QPushButton* button : {m_add, m_edit, m_remove, m_update, m_cancel, m_close, m_whyButton})
        button->setAutoDefault(false);

    // The tab order can only be set between widgets of the same window, so this has to follow the
    // layout, which gives them their parent.
    setTabOrder(m_table, m_add);
    setTabOrder(m_add, m_edit);
    setTabOrder(m_edit, m_remove);
    setTabOrder(m_remove, m_update);
    setTabOrder(m_update, m_cancel);
    setTabOrder(m_cancel, m_whyEntry);
    setTabOrder(m_whyEntry, m_whyButton);
    setTabOrder(m_whyButton, m_whyAnswer);
    setTabOrder(m_whyAnswer, m_close);

    connect(m_add, &QPushButton::clicked, this, &ManageListsDialog::addList);
    connect(m_edit, &QPushButton::clicked, this, &ManageListsDialog::editList);
    connect(m_remove, &QPushButton::clicked, this, &ManageListsDialog::removeList);
    connect(m_update, &QPushButton::clicked, this, &ManageListsDialog::updateNow);
    connect(m_cancel, &QPushButton::clicked, this, &ManageListsDialog::cancelUpdate);
    connect(m_close, &QPushButton::clicked, this, &ManageListsDialog::reject);
    connect(m_whyButton, &QPushButton::clicked, this, &ManageListsDialog::showWhy);
    connect(m_whyEntry, &QLineEdit::returnPressed, this, &ManageListsDialog::showWhy);
    // This signal also fires when code changes a cell's data or flags, so such code must hold
    // m_filling set.
    connect(m_table, &QTableWidget::itemChanged, this, &ManageListsDialog::onItemChanged);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &ManageListsDialog::followControls);
    // A double click on the On column is left to the check box, so it does not open the edit
    // dialog as well.
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int, int column) {
        if (column != OnColumn)
            editList();
    });
    // These are the two controls whose state followControls() reads; a further one used there must
    // be added here too.
    connect(&m_session.controls(), &ControlStates::changed, this, [this](ControlId id) {
        if (id == ControlId::ListsButton || id == ControlId::UpdateAllLists1)
            followControls();
    });

    resize(charWidth * 120, fontMetrics().lineSpacing() * 30);
    reload();
}

void ManageListsDialog::applyTheme(Theme theme)
{
    setStyleSheet(ThemeStyle::of(theme).dialogStyleSheet());
    m_message->setStyleSheet(u"QLabel { color: %1; }"_qs.arg(errorTextColor(palette()).name()));
    // Set on each control: a control the style sheet polishes while it only inherits the font
    // falls back to the desktop's.
    for (QWidget* control : findChildren<QWidget*>())
        control->setFont(font());
}

// The lists may have changed while the dialog was hidden, so the table filled by the constructor
// or an earlier show is not relied on.
void ManageListsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    reload();
}

// Rebuilds all rows from the session and puts the selection back. If the lists cannot be read, the
// table stays empty and the error is shown. A successful read leaves the message alone, so a
// refusal shown just before the call remains visible.
void ManageListsDialog::reload()
{
    // Both the name and the row must be taken before the rows are cleared, as clearing them drops
    // the selection.
    const std::optional<QString> selected = selectedName();
    const int selectedRow = selected ? m_table->currentRow() : -1;
    const auto lists = m_session.subscriptions().lists();
    {
        // Filling the cells is no toggle of the person's.
        const QScopedValueRollback filling(m_filling, true);
        // Deletes the old cells; an item pointer taken before reload() must not be used after it.
        m_table->setRowCount(0);
        if (!lists)
            showMessage(lists.error().message);
        else
            fillTable(*lists);
    }
    // The same list, or the row at its place when it was renamed or removed.
    int reselect = -1;
    for (int row = 0; selected && row < m_table->rowCount(); ++row) {
        if (m_table->item(row, OnColumn)->data(Qt::UserRole).toString() == *selected)
            reselect = row;
    }
    // With three lists and the last (row 2) removed, two rows remain and min(2, 1) selects row 1.
    // With the first removed, min(0, 1) selects the list that followed it. An emptied table gives
    // -1, and nothing is selected.
    if (reselect < 0 && selectedRow >= 0)
        reselect = std::min(selectedRow, m_table->rowCount() - 1);
    if (reselect >= 0)
        m_table->selectRow(reselect);
    // Needed even when no row is selected again, since Edit and Remove must then go off.
    followControls();
}

// The caller must have m_filling set, otherwise the cells put in here would reach onItemChanged()
// as toggles.
void ManageListsDialog::fillTable(const std::vector<BlockList>& lists)
{
    m_table->setRowCount(int(lists.size()));
    int row = 0;
    for (const BlockList& list : lists) {
        auto* on = new QTableWidgetItem;
        on->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        on->setCheckState(list.enabled ? Qt::Checked : Qt::Unchecked);
        // Commands and reselection use this stored name, so they do not depend on the text shown
        // in another column.
        on->setData(Qt::UserRole, list.name);
        on->setToolTip(tr("Take this list into the block at the next update"));
        m_table->setItem(row, OnColumn, on);
        m_table->setItem(row, NameColumn, textItem(list.name));
        m_table->setItem(row, AddressColumn, textItem(list.address));
        // A negative count leaves the cell empty, while 0 is shown as a number. QLocale groups the
        // digits, so 12345 reads "12,345" in a US English locale.
        m_table->setItem(
            row, EntriesColumn,
            textItem(list.entryCount < 0 ? QString() : QLocale().toString(list.entryCount),
                     Qt::AlignRight));
        m_table->setItem(row, UpdatedColumn, textItem(lastUpdatedText(list)));
        m_table->setItem(
            row, ResultColumn,
            textItem(list.lastResult.isEmpty() ? tr("never updated") : list.lastResult));
        ++row;
    }
}

// The selected cells all lie in one row, so the first of them is enough to find the On cell and
// its name. With nothing selected there is no name, which updateNow() passes on as "all lists".
std::optional<QString> ManageListsDialog::selectedName() const
{
    const QList<QTableWidgetItem*> chosen = m_table->selectedItems();
    if (chosen.isEmpty())
        return std::nullopt;
    const QTableWidgetItem* on = m_table->item(chosen.first()->row(), OnColumn);
    return on ? std::optional<QString>(on->data(Qt::UserRole).toString()) : std::nullopt;
}

void ManageListsDialog::followControls()
{
    // A transfer in progress (the window's "Lists..." button is off) leaves the lists alone: an
    // update saves their results when it ends. The read-only hosts file locks updates only.
    const ControlStates& controls = m_session.controls();
    // m_running covers an update started from this dialog, whatever state the window's button is
    // in.
    const bool idle = controls.state(ControlId::ListsButton).enabled && !m_running;
    const bool updates = idle && controls.state(ControlId::UpdateAllLists1).enabled;
    const bool chosen = selectedName().has_value();
    m_add->setEnabled(idle);
    m_edit->setEnabled(idle && chosen);
    m_remove->setEnabled(idle && chosen);
    m_update->setEnabled(updates);
    // The update holds the window's pages; Cancel is here too, where the person is.
    m_cancel->setVisible(m_running || m_session.subscriptions().updating());
    // setFlags() reports an item change even though the check mark stays the same; unguarded, each
    // row would run an enable or disable command. The rollback restores the value it found, so a
    // call from within reload()'s guarded block leaves the flag set.
    const QScopedValueRollback filling(m_filling, true);
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (QTableWidgetItem* on = m_table->item(row, OnColumn)) {
            on->setFlags(idle ? on->flags() | Qt::ItemIsUserCheckable
                              : on->flags() & ~Qt::ItemIsUserCheckable);
        }
    }
}

// An empty text hides the label, so it takes no room in the layout.
void ManageListsDialog::showMessage(const QString& text)
{
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

// The cell already carries the new check state when this runs, so that state picks the command.
// The reload afterwards puts the box back to what the session holds if the command was refused.
void ManageListsDialog::onItemChanged(QTableWidgetItem* item)
{
    if (m_filling || item->column() != OnColumn)
        return;
    CommandCall call;
    call.text = item->data(Qt::UserRole).toString();
    const Status done = m_runCommand(
        item->checkState() == Qt::Checked ? CommandId::EnableList : CommandId::DisableList, call);
    showMessage(done ? QString() : done.error().message);
    reload();
}

void ManageListsDialog::addList()
{
    // The command runs inside the callback, and its status goes back to the edit dialog instead of
    // to m_message. After exec() only the table is left to refresh.
    ListEditDialog dialog(
        tr("Add List"),
        [this](const QString& name, const QString& address) {
            CommandCall call;
            call.text = name;
            call.address = address;
            return m_runCommand(CommandId::AddList, call);
        },
        this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    showMessage({});
    reload();
}

void ManageListsDialog::editList()
{
    const std::optional<QString> name = selectedName();
    // Enter and a double click come here without passing through the button, so its enabled state
    // is checked as the common gate.
    if (!name || !m_edit->isEnabled())
        return;
    // A name was found, so the selection has at least one item and first() is valid.
    const int row = m_table->selectedItems().first()->row();
    ListEditDialog dialog(
        tr("Edit List"),
        [this, old = *name](const QString& newName, const QString& address) {
            // The list is identified by the name it had when the dialog opened, copied into the
            // callback; the name typed since travels separately in newName.
            CommandCall call;
            call.text = old;
            call.newName = newName;
            call.address = address;
            return m_runCommand(CommandId::EditList, call);
        },
        this);
    dialog.setFields(*name, m_table->item(row, AddressColumn)->text());
    if (dialog.exec() != QDialog::Accepted)
        return;
    showMessage({});
    reload();
}

void ManageListsDialog::removeList()
{
    const std::optional<QString> name = selectedName();
    // The Delete key gets here even when the button is off.
    if (!name || !m_remove->isEnabled())
        return;
    // Asked before the command is built, so declining changes nothing.
    if (!m_session.confirmAction(tr("Remove the list \"%1\"? Its entries leave the hosts file at "
                                    "the next update.")
                                     .arg(*name)))
        return;
    CommandCall call;
    call.text = *name;
    const Status done = m_runCommand(CommandId::RemoveList, call);
    showMessage(done ? QString() : done.error().message);
    reload();
}

// m_running is set for exactly the span of the m_updateLists() call. It must be set before
// followControls(), so that the buttons go off and Cancel appears, and cleared before reload(),
// whose own followControls() turns them on again.
void ManageListsDialog::updateNow()
{
    if (!m_update->isEnabled())
        return;
    const std::optional<QString> only = selectedName();
    m_running = true;
    followControls();
    m_updateLists(only);
    m_running = false;
    reload();
}

// Only requests the stop. For an update begun here, updateNow() clears m_running and reads the
// lists again once m_updateLists() returns.
void ManageListsDialog::cancelUpdate()
{
    CommandCall call;
    const Status done = m_runCommand(CommandId::CancelDownload, call);
    showMessage(done ? QString() : done.error().message);
}

void ManageListsDialog::showWhy()
{
    // Blanks around a pasted name are dropped, and an entry of blanks alone counts as empty.
    const QString name = m_whyEntry->text().trimmed();
    if (name.isEmpty()) {
        m_whyAnswer->setPlainText(tr("Type a host name first."));
        m_whyEntry->setFocus(Qt::OtherFocusReason);
        return;
    }
    const Result<WhyReport> why = m_session.subscriptions().why(name);
    // Both the answer and a failure go into the answer box, leaving m_message to the list
    // commands.
    m_whyAnswer->setPlainText(why ? whyAnswerText(name, *why) : why.error().message);
}

bool ManageListsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the numeric keypad carries KeypadModifier, so that one is let through. With
        // another modifier, as in Ctrl+Delete, the key is left to the table.
        if (key->modifiers() & ~Qt::KeypadModifier)
            return QDialog::eventFilter(watched, event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The key counts as handled even when editList() finds nothing to edit, so it does not
            // travel on to the table.
            editList();
            return true;
        case Qt::Key_Delete:
            removeList();
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace trellowind
