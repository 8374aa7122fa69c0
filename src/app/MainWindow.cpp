#include "app/MainWindow.h"

#include "app/EntryBox.h"
#include "app/FileDrop.h"
#include "app/HistoryDialog.h"
#include "app/HostGrid.h"
#include "app/HostTableModel.h"
#include "app/ListTexts.h"
#include "app/ManageListsDialog.h"
#include "app/MemoEditor.h"
#include "app/PaneButton.h"
#include "app/StatusBar.h"
#include "app/ThemeAppearance.h"
#include "app/ThemeStyle.h"
#include "app/WidgetShell.h"
#include "app/WindowGeometry.h"
#include "session/CommandRegistry.h"
#include "session/EditorSession.h"
#include "session/WindowPlacement.h"

#include <algorithm>
#include <cmath>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QToolBox>
#include <QVBoxLayout>

// Resources of a static library must be registered by name, outside any namespace.
static void initResources()
{
    Q_INIT_RESOURCE(app);
}

namespace trellowind {

namespace {

QString withoutAccelerator(const QString& caption);

// What the history calls a command: its CLI word, or for one only the window offers, the
// caption of a control that runs it.
QString commandName(const Command& command)
{
    if (command.word && *command.word)
        return QString::fromUtf8(command.word);
    for (const ControlSpec& spec : commandSurface())
        if (spec.command == command.id && spec.caption && *spec.caption)
            return withoutAccelerator(QString::fromUtf8(spec.caption)).remove(u"..."_qs);
    return {};
}

QString withoutAccelerator(const QString& caption)
{
    QString plain = caption;
    plain.replace(u"&&"_qs, u"\x01"_qs);
    plain.remove(u'&');
    plain.replace(u"\x01"_qs, u"&"_qs);
    return plain;
}

// The desktop's icon theme first; the bundled picture where the system has none.
QIcon themeIcon(const QString& name)
{
    return QIcon::fromTheme(name, QIcon(u":/icons/"_qs + name + u".svg"_qs));
}

QFont arial(int pixels)
{
    QFont font(u"Arial"_qs);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    return font;
}

// A plain QWidget is announced as a "client" area (a "filler" to AT-SPI), which a screen reader
// passes over without saying the window's title; the main window is a window.
QAccessibleInterface* mainWindowAccessible(const QString& className, QObject* object)
{
    if (object && object->isWidgetType() &&
        className == QLatin1StringView(MainWindow::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

int ScreenScale::scaled(int pixels) const
{
    return int(std::lround(pixels * factor));
}

ScreenScale scaleForDpi(double dpi)
{
    if (dpi > 96.0)
        return {true, 96.0 / dpi};
    return {};
}

MainWindow::MainWindow(EditorSession& session, WidgetShell* shell, Options options)
    : m_session(session), m_shell(shell), m_options(options)
{
    initResources();
    [[maybe_unused]] static const bool accessibleAsWindow = [] {
        QAccessible::installFactory(mainWindowAccessible);
        return true;
    }();
    setObjectName(u"TForm1"_qs);
    setWindowTitle(u"Trellowind "_qs + QStringLiteral(TRELLOWIND_VERSION) +
                   u" - Hosts File Editor"_qs);
    setAccessibleName(windowTitle());

    m_pane = new QToolBox(this);
    m_pane->setObjectName(QString::fromUtf8(kNavigationPane));
    m_pane->setAccessibleName(tr("Commands"));

    m_grid = new HostGrid(this);
    m_model = new HostTableModel(session.document(), this);
    m_grid->setModel(m_model);

    m_editor = new MemoEditor(this);
    m_editor->setObjectName(QString::fromUtf8(kTextEditor));
    m_editor->setAccessibleName(tr("Text editor"));
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_editor->setFont(arial(13));
    m_editor->hide();

    m_statusBar = new StatusBar(this);
    m_appearance = new ThemeAppearance(options.colorScheme, this);
    if (m_shell)
        m_shell->setWindow(this, m_statusBar);

    buildSurface();
    bindAll();
    new FileDrop(*this, session);

    connect(&session.controls(), &ControlStates::changed, this, &MainWindow::bindControl);
    connect(&session.document(), &TableDocument::tableReset, this, [this] {
        m_grid->setColumnWidth(1, DesignLayout::hostWidthLoaded);
        if (m_model->rowCount() > 0)
            m_grid->selectRow(0);
    });
    connect(&session.document(), &TableDocument::adjustTabsRequested, this,
            &MainWindow::adjustTabs);
    connect(&session.modes(), &TextEditorModes::editorModeChanged, this, &MainWindow::showEditor);
    connect(&session.lines(), &LineCommands::rowSelected, this, [this](qsizetype row) {
        // A row the filter hides is shown by showing every row.
        if (auto* filter = entryBox(ControlId::FilterBox); filter && m_model->shownRow(row) < 0)
            filter->clear();
        const int shown = m_model->shownRow(row);
        m_grid->selectRow(shown);
        m_grid->scrollTo(m_model->index(shown, 0));
    });
    connect(m_statusBar, &StatusBar::doubleClicked, this, &MainWindow::cycleTheme);
    connect(m_appearance, &ThemeAppearance::desktopChanged, this, [this] {
        if (m_themeApplied) // start-up applies the stored theme in its own step
            applyTheme(m_appliedTheme);
    });
    connect(m_pane, &QToolBox::currentChanged, this, &MainWindow::refreshPageHeaders);
    connect(m_grid, &HostGrid::cellEditRequested, this, [this] {
        if (m_session.document().beginCellEdit())
            m_grid->startCellEdit();
    });
    connect(m_grid, &HostGrid::cellEditEnded, this, [this] {
        run([this] { return m_session.document().endCellEdit(); });
        showFilterStatus();
    });
    // Window-wide, but a text box that has the focus keeps its own undo (it takes the keys
    // first): in MemoPad the text editor's.
    const std::pair<QKeySequence, CommandId> historyKeys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Z), CommandId::Undo},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), CommandId::Redo},
        {QKeySequence(Qt::CTRL | Qt::Key_Y), CommandId::Redo}};
    for (const auto& [key, id] : historyKeys)
        connect(new QShortcut(key, this), &QShortcut::activated, this, [this, id = id] {
            // Locked where the History button is: a read-only file, a mode or a transfer.
            const Command* command = findCommand(id);
            const bool shown = m_session.controls().state(ControlId::JvNavPanelPage1).visible;
            if (command && shown && !refusal(*command, m_session))
                runCommand(id);
        });
}

MainWindow::~MainWindow() = default;

QWidget* MainWindow::makeButton(const ControlSpec& spec)
{
    auto* button = new PaneButton;
    button->setObjectName(QString::fromUtf8(spec.name));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(30);
    button->setIconSize(QSize(22, 22));
    button->setFlat(true);
    if (spec.toolTip) {
        button->setToolTip(QString::fromUtf8(spec.toolTip));
        button->setAccessibleDescription(button->toolTip());
    }
    if (spec.kind == ControlKind::MenuButton) {
        QMenu* menu = m_menus.value(QString::fromUtf8(spec.menu));
        menu->setAccessibleName(withoutAccelerator(QString::fromUtf8(spec.caption)));
        button->setMenu(menu);
        // A right click opens the drop-down too.
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, button,
                [button](const QPoint&) { button->showMenu(); });
    } else {
        const CommandId command = spec.command;
        connect(button, &QPushButton::clicked, this, [this, command] { runCommand(command); });
    }
    return button;
}

void MainWindow::buildSurface()
{
    // Menus first, so the buttons that open them can find them.
    for (const ControlSpec& spec : commandSurface()) {
        const QString name = QString::fromUtf8(spec.name);
        if (spec.kind == ControlKind::Menu || spec.kind == ControlKind::SubMenu) {
            auto* menu = new QMenu(this);
            menu->setObjectName(spec.kind == ControlKind::Menu ? name : name + u"Menu"_qs);
            menu->setToolTipsVisible(true); // the items' captions are terse
            m_menus.insert(name, menu);
            if (spec.kind == ControlKind::Menu)
                m_controls.insert(spec.id, menu);
        }
    }
    for (const ControlSpec& spec : commandSurface()) {
        const QString name = QString::fromUtf8(spec.name);
        switch (spec.kind) {
        case ControlKind::Page: {
            auto* page = new QWidget;
            page->setObjectName(name);
            auto* layout = new QVBoxLayout(page);
            layout->setContentsMargins(4, 4, 4, 4);
            layout->setSpacing(2);
            layout->addStretch(1);
            m_pane->addItem(page, QString::fromUtf8(spec.caption));
            m_pages.append(page);
            m_controls.insert(spec.id, page);
            break;
        }
        case ControlKind::Button:
        case ControlKind::MenuButton: {
            auto* page = qobject_cast<QWidget*>(m_controls.value(*controlIdOf(spec.parent)));
            auto* layout = static_cast<QVBoxLayout*>(page->layout());
            QWidget* button = makeButton(spec);
            layout->insertWidget(layout->count() - 1, button);
            m_controls.insert(spec.id, button);
            break;
        }
        case ControlKind::MenuItem: {
            QMenu* menu = m_menus.value(QString::fromUtf8(spec.parent));
            QAction* action = menu->addAction(QString::fromUtf8(spec.caption));
            action->setObjectName(name);
            if (spec.toolTip)
                action->setToolTip(QString::fromUtf8(spec.toolTip));
            const CommandId command = spec.command;
            connect(action, &QAction::triggered, this, [this, command] { runCommand(command); });
            m_controls.insert(spec.id, action);
            break;
        }
        case ControlKind::Separator: {
            QAction* separator = m_menus.value(QString::fromUtf8(spec.parent))->addSeparator();
            separator->setObjectName(name);
            m_controls.insert(spec.id, separator);
            break;
        }
        case ControlKind::LineEdit: {
            auto* box = new EntryBox;
            box->setObjectName(name);
            if (spec.accessibleName)
                box->setAccessibleName(QString::fromUtf8(spec.accessibleName));
            if (spec.toolTip) {
                box->setToolTip(QString::fromUtf8(spec.toolTip));
                box->setAccessibleDescription(box->toolTip());
            }
            addToPage(spec, box);
            m_controls.insert(spec.id, box);
            break;
        }
        case ControlKind::Label: {
            auto* label = new QLabel(QString::fromUtf8(spec.caption));
            label->setObjectName(name);
            if (spec.accessibleName)
                label->setAccessibleName(QString::fromUtf8(spec.accessibleName));
            label->setWordWrap(true);
            addToPage(spec, label);
            m_controls.insert(spec.id, label);
            break;
        }
        case ControlKind::RowButton: {
            // Row buttons share a row with the row buttons right before them.
            auto* page = qobject_cast<QWidget*>(m_controls.value(*controlIdOf(spec.parent)));
            auto* layout = static_cast<QVBoxLayout*>(page->layout());
            QWidget* row =
                layout->count() > 1 ? layout->itemAt(layout->count() - 2)->widget() : nullptr;
            if (!row || row->property("buttonRow").toBool() == false) {
                row = new QWidget;
                row->setProperty("buttonRow", true);
                auto* rowLayout = new QHBoxLayout(row);
                rowLayout->setContentsMargins(0, 0, 0, 0);
                addToPage(spec, row);
            }
            auto* button = static_cast<QPushButton*>(makeButton(spec));
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            button->setProperty("rowButton", true); // outlined by the theme
            static_cast<QHBoxLayout*>(row->layout())->addWidget(button);
            m_controls.insert(spec.id, button);
            break;
        }
        case ControlKind::SubMenu: {
            QMenu* sub = m_menus.value(name);
            sub->setTitle(QString::fromUtf8(spec.caption));
            sub->setAccessibleName(withoutAccelerator(sub->title()));
            m_menus.value(QString::fromUtf8(spec.parent))->addMenu(sub);
            sub->menuAction()->setObjectName(name);
            m_controls.insert(spec.id, sub->menuAction());
            break;
        }
        case ControlKind::Menu:
            break;
        }
    }
    wireEntryBoxes();
    wireFilterBox();
    // The lists' own items are made afresh each time the drop-down opens.
    QMenu* lists = m_menus.value(QString::fromUtf8(controlName(ControlId::PopupLists)));
    connect(lists, &QMenu::aboutToShow, this, &MainWindow::fillListsMenu);
    setTabOrderFromSurface();
    m_grid->setPopupMenu(m_menus.value(QString::fromUtf8(kGridPopup)));
    m_menus.value(QString::fromUtf8(kGridPopup))->setAccessibleName(tr("Line commands"));
    // Delete on the table runs the popup's "Delete line" on the selected rows, and only while
    // the table itself has the focus: a cell editor keeps its own Delete key.
    auto* deleteKey =
        new QShortcut(QKeySequence::Delete, m_grid, nullptr, nullptr, Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, [this] {
        auto* action = qobject_cast<QAction*>(m_controls.value(ControlId::Deleteline3));
        if (action && action->isEnabled())
            action->trigger();
    });
    m_pane->setCurrentIndex(0);
}

void MainWindow::setTabOrderFromSurface()
{
    // The pane's controls in the order they are listed, then the table and the editor over it.
    // The scroll areas the tool box puts around its pages would be stops with nothing in them.
    for (QScrollArea* area : m_pane->findChildren<QScrollArea*>())
        area->setFocusPolicy(Qt::NoFocus);
    QWidget* previous = nullptr;
    const auto chain = [&previous](QWidget* next) {
        if (previous)
            QWidget::setTabOrder(previous, next);
        previous = next;
    };
    for (const ControlSpec& spec : commandSurface()) {
        auto* widget = qobject_cast<QWidget*>(m_controls.value(spec.id));
        if (widget && widget->focusPolicy() & Qt::TabFocus && !m_pages.contains(widget))
            chain(widget);
    }
    chain(m_grid);
    chain(m_editor);
}

QString MainWindow::headerText(QWidget* page) const
{
    const QString caption = m_session.controls().state(m_controls.key(page)).caption;
    const QKeySequence key = QKeySequence::mnemonic(caption);
    QWidget* open = m_pane->currentWidget();
    if (key.isEmpty() || !open || open == page)
        return caption;
    // A button of the open page that answers to the same letter wins it ("&Toggle Comment"
    // against "&Tools"): two owners would make the key only move the focus between them.
    for (QPushButton* button : open->findChildren<QPushButton*>()) {
        if (button->isVisibleTo(open) && QKeySequence::mnemonic(button->text()) == key)
            return withoutAccelerator(caption);
    }
    return caption;
}

void MainWindow::refreshPageHeaders()
{
    for (int i = 0; i < m_pane->count(); ++i)
        m_pane->setItemText(i, headerText(m_pane->widget(i)));
}

void MainWindow::showPage(QWidget* page, bool shown, const QString& caption)
{
    const int index = m_pane->indexOf(page);
    if (!shown && index >= 0) {
        m_pane->removeItem(index);
        page->hide(); // the tool box leaves it as a plain child of its own
    } else if (shown && index < 0) {
        // Back at its own place: after the pages before it that are shown.
        int place = 0;
        for (QWidget* other : std::as_const(m_pages)) {
            if (other == page)
                break;
            if (m_pane->indexOf(other) >= 0)
                ++place;
        }
        m_pane->insertItem(place, page, caption);
        shareWindowFontWithPane(); // the tool box made a new header for the page
    }
}

void MainWindow::shareWindowFontWithPane()
{
    // Set on each control rather than inherited: a control that the pane's style sheet polishes
    // while hidden (the buttons shown only where the system has room for them) or a page header
    // the tool box makes anew when a page comes back would take the desktop's font at the next
    // theme change.
    for (QWidget* control : m_pane->findChildren<QWidget*>())
        control->setFont(font());
}

void MainWindow::showEditor(EditorMode mode)
{
    if (mode == EditorMode::None) {
        m_editor->hide();
        repaint();
        m_editor->clear();
        return;
    }
    // Over the grid, at its bounds now; placeChildren keeps it there as the window resizes.
    m_editor->setGeometry(m_grid->geometry());
    m_editor->show();
    m_editor->raise();
    m_editor->setFocus(Qt::OtherFocusReason);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing during a transfer stops it; the partial archive is deleted and nothing else
    // was touched yet.
    m_session.transfer().abortTransferForQuit();
    // Only a window that started up has a place of its own worth keeping.
    if (m_laidOut)
        keepWindowGeometry(*this, m_session.appFiles());
    QWidget::closeEvent(event);
}

void MainWindow::addToPage(const ControlSpec& spec, QWidget* widget)
{
    auto* page = qobject_cast<QWidget*>(m_controls.value(*controlIdOf(spec.parent)));
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    layout->insertWidget(layout->count() - 1, widget);
}

void MainWindow::wireEntryBoxes()
{
    if (auto* entry = entryBox(ControlId::Edit1)) {
        // Only a click pre-fills: the focus arriving by Tab leaves the text alone.
        connect(entry, &EntryBox::clicked, this, [this, entry] {
            const QString filled = m_session.lines().prefillEntry(entry->text());
            if (filled != entry->text()) {
                entry->setText(filled);
                entry->end(false);
            }
        });
        connect(entry, &QLineEdit::returnPressed, this, [this] { runCommand(CommandId::AddLine); });
    }
    if (auto* search = entryBox(ControlId::Edit2)) {
        connect(search, &QLineEdit::returnPressed, this,
                [this] { runCommand(CommandId::SearchForward); });
    }
}

void MainWindow::wireFilterBox()
{
    auto* filter = entryBox(ControlId::FilterBox);
    if (!filter)
        return;
    connect(filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model->setFilter(text);
        if (m_model->rowCount() > 0)
            m_grid->selectRow(0);
    });
    auto* clear = new QAction(filter);
    clear->setShortcut(Qt::Key_Escape);
    clear->setShortcutContext(Qt::WidgetShortcut);
    connect(clear, &QAction::triggered, filter, &QLineEdit::clear);
    filter->addAction(clear);
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { m_rowBeforeFilter = m_grid->currentIndex().row(); });
    connect(m_model, &HostTableModel::filterApplied, this, [this] {
        if (!m_grid->currentIndex().isValid() && m_model->rowCount() > 0)
            m_grid->selectRow(std::clamp(m_rowBeforeFilter, 0, m_model->rowCount() - 1));
        if (m_model->filtered())
            showFilterStatus();
        else
            m_session.document().showIdleStatus();
    });
}

void MainWindow::showFilterStatus()
{
    if (!m_model->filtered())
        return;
    m_statusBar->setCaption(QString::number(m_model->rowCount()) + u" of "_qs +
                            QString::number(m_model->tableRowCount()) + u" Lines"_qs);
}

EntryBox* MainWindow::entryBox(ControlId id) const
{
    return qobject_cast<EntryBox*>(m_controls.value(id));
}

QMenu* MainWindow::menu(const QString& name) const
{
    return m_menus.value(name);
}

void MainWindow::bindControl(ControlId id)
{
    const ControlState state = m_session.controls().state(id);
    if (id == ControlId::SG) {
        m_grid->setEditable(state.enabled);
        m_grid->setRowMode(state.wholeRows);
        return;
    }
    QObject* control = m_controls.value(id);
    if (!control)
        return; // a control this window does not have yet
    const QString plain = withoutAccelerator(state.caption);
    if (auto* action = qobject_cast<QAction*>(control)) {
        action->setVisible(state.visible);
        action->setEnabled(state.enabled);
        if (!action->isSeparator())
            action->setText(state.caption);
        if (!state.icon.isEmpty())
            action->setIcon(themeIcon(state.icon));
        return;
    }
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        button->setVisible(state.visible);
        button->setEnabled(state.enabled);
        button->setText(state.caption);
        button->setAccessibleName(plain);
        button->setStyleSheet(state.alert ? u"QPushButton { color: red; }"_qs : QString());
        if (!state.icon.isEmpty())
            button->setIcon(themeIcon(state.icon));
        return;
    }
    if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setVisible(state.visible);
        label->setEnabled(state.enabled);
        // The update check's report breaks its lines with LF CR; a label wants LF alone.
        label->setText(QString(state.caption).replace(u"\n\r"_qs, u"\n"_qs));
        if (!findControl(id)->accessibleName)
            label->setAccessibleName(plain);
        return;
    }
    if (auto* box = qobject_cast<QLineEdit*>(control)) {
        box->setVisible(state.visible);
        box->setEnabled(state.enabled);
        return;
    }
    if (auto* widget = qobject_cast<QWidget*>(control)) {
        if (m_pages.contains(widget))
            showPage(widget, state.visible, state.caption);
        const int page = m_pane->indexOf(widget);
        if (page >= 0) {
            m_pane->setItemText(page, headerText(widget));
            m_pane->setItemEnabled(page, state.enabled);
        }
        if (!plain.isEmpty()) // a menu is named after the button that opens it
            widget->setAccessibleName(plain);
    }
}

void MainWindow::bindAll()
{
    for (const ControlSpec& spec : commandSurface())
        bindControl(spec.id);
    bindControl(ControlId::SG);
}

void MainWindow::run(const std::function<Status()>& command)
{
    if (m_session.quitRequested())
        return;
    const Status status = command();
    // The write went ahead; the person hears that its undo is missing.
    if (const std::optional<QString> note = m_session.history().takeKeepFailure(); note && m_shell)
        static_cast<Shell*>(m_shell)->showMessage(MessageKind::Warning, *note, {});
    if (status)
        return;
    const Error& error = status.error();
    // The person chose to keep another program's change, or the text the table cannot hold:
    // show the file as it is, nothing failed.
    if (error.kind == ErrorKind::Declined && error.declined != DeclineReason::None) {
        if (const Status reloaded = m_session.reloadAfterDeclinedWrite(); !reloaded)
            m_session.reportErrorAndQuit(reloaded.error());
        return;
    }
    // A download that did not start, one the person stopped, or one whose failure a box
    // has shown: the window goes on.
    if (error.kind == ErrorKind::Declined || error.kind == ErrorKind::Cancelled || error.shown)
        return;
    m_session.reportErrorAndQuit(error);
}

void MainWindow::fillListsMenu()
{
    QMenu* menu = m_menus.value(QString::fromUtf8(controlName(ControlId::PopupLists)));
    auto* separator = qobject_cast<QAction*>(m_controls.value(ControlId::N21));
    const QList<QAction*> actions = menu->actions();
    for (qsizetype i = actions.indexOf(separator) + 1; i < actions.size(); ++i) {
        menu->removeAction(actions[i]);
        actions[i]->deleteLater();
    }
    const auto lists = m_session.subscriptions().lists();
    if (!lists || lists->empty()) {
        QAction* none = menu->addAction(lists ? tr("No lists yet") : lists.error().message);
        none->setObjectName(u"NoListsItem"_qs);
        none->setEnabled(false);
        return;
    }
    // A list's own item updates that list only, so it is locked as "Update All Lists" is.
    const bool updates = m_session.controls().state(ControlId::UpdateAllLists1).enabled;
    int number = 0;
    for (const BlockList& list : *lists) {
        const QString full = listMenuText(list);
        const QString shown = menu->fontMetrics().elidedText(
            full, Qt::ElideRight, menu->fontMetrics().averageCharWidth() * 70);
        QAction* item = menu->addAction(themeIcon(u"go-down"_qs), shown);
        item->setObjectName(u"ListItem"_qs + QString::number(++number));
        item->setToolTip(
            tr("Update this list only. Last result: %1")
                .arg(list.lastResult.isEmpty() ? tr("never updated") : list.lastResult));
        // A list that is off is not fetched: turning it on is the dialog's.
        item->setEnabled(updates && list.enabled);
        connect(item, &QAction::triggered, this, [this, name = list.name] { updateLists(name); });
    }
}

void MainWindow::updateLists(const std::optional<QString>& only)
{
    ListSubscriptions& subscriptions = m_session.subscriptions();
    // The core's refusal names the command line's word; the window names its own controls.
    if (!QFileInfo::exists(subscriptions.listsPath())) {
        m_session.inform(MessageKind::Information,
                         tr("No lists are set up yet: add one with \"Add...\" in \"Manage "
                            "Lists...\" (\"Lists...\" on the Download page). The hosts file "
                            "was not changed."));
        return;
    }
    // The registry's rows, as the command line runs them: the same gate, the same report and
    // the same outcome (a list that failed is a warning box here, exit 1 there). The HTTP
    // client waits in a nested event loop: the window repaints and "Cancel Download" reaches
    // the update while it runs.
    const HostsHistory::Naming naming(m_session.history(), u"update"_qs);
    CommandCall call;
    if (only)
        call.text = *only;
    runRegistered(*findCommand(only ? CommandId::UpdateList : CommandId::UpdateLists), call);
    if (m_listsDialog)
        m_listsDialog->reload();
}

void MainWindow::manageLists()
{
    if (!m_listsDialog) {
        m_listsDialog = new ManageListsDialog(
            m_session, [this](const std::optional<QString>& only) { updateLists(only); },
            [this](CommandId id, CommandCall& call) { return runRegisteredForStatus(id, call); },
            this);
        m_listsDialog->applyTheme(m_appliedTheme);
    }
    m_listsDialog->show();
    m_listsDialog->raise();
    m_listsDialog->activateWindow();
}

void MainWindow::showHistory()
{
    if (!m_historyDialog) {
        m_historyDialog = new HistoryDialog(
            m_session,
            [this](int number) {
                CommandCall call;
                call.text = QString::number(number);
                runRegistered(*findCommand(CommandId::RestoreVersion), call);
            },
            this);
        m_historyDialog->applyTheme(m_appliedTheme);
    }
    m_historyDialog->reload();
    m_historyDialog->show();
    m_historyDialog->raise();
    m_historyDialog->activateWindow();
}

void MainWindow::runCommand(CommandId id)
{
    // The lists' commands show what the window has of its own: the report, the dialog.
    if (id == CommandId::ManageLists) {
        manageLists();
        return;
    }
    if (id == CommandId::UpdateAllLists) {
        updateLists(std::nullopt);
        return;
    }
    if (id == CommandId::History) {
        showHistory();
        return;
    }
    const Command* command = findCommand(id);
    if (!command)
        return;
    CommandCall call;
    call.row = m_model->tableRow(m_grid->currentRow());
    if (command->argumentKind == Arguments::Rows || id == CommandId::CopyDomain) {
        // A filter that shows no row leaves nothing for a row's command to act on.
        if (m_model->rowCount() == 0)
            return;
        const std::vector<int> selected = m_grid->selectedRowNumbers();
        if (command->argumentKind == Arguments::Rows && selected.size() > 1) {
            call.rows.reserve(selected.size());
            for (const int shown : selected)
                call.rows.push_back(m_model->tableRow(shown));
        }
    }
    call.editorText = [this] { return m_editor->editorText(); };
    EntryBox* entry = command->input ? entryBox(*command->input) : nullptr;
    if (entry) {
        call.text = entry->text();
        call.takeText = [entry] { entry->clear(); };
    }
    if (!runRegistered(*command, call))
        return;
    if (call.editorOpened)
        m_editor->loadText(*call.editorOpened);
    if (call.notFound && entry)
        entry->setFocus(Qt::OtherFocusReason);
    showFilterStatus();
}

bool MainWindow::runRegistered(const Command& command, CommandCall& call)
{
    // Its control is normally disabled then; a dialog, a key or a click that was on its way
    // meets the same gate as the command line.
    if (refusal(command, m_session)) {
        QString caption =
            command.control ? m_session.controls().state(*command.control).caption : QString();
        caption = withoutAccelerator(caption.isEmpty() ? commandName(command) : caption);
        m_session.inform(MessageKind::Warning,
                         m_session.document().hostsReadOnly()
                             ? tr("\"%1\" is not available: the hosts file is read-only. Press "
                                  "\"Make Writeable?\" on the File Handling page first.")
                                   .arg(caption)
                             : tr("\"%1\" is not available now.").arg(caption));
        return false;
    }
    // A row the window alone runs, without a name of its own, keeps the name its caller gave.
    std::optional<HostsHistory::Naming> naming;
    if (const QString name = commandName(command); !name.isEmpty())
        naming.emplace(m_session.history(), name);
    run([this, &command, &call] { return command.run(m_session, call); });
    return true;
}

Status MainWindow::runRegisteredForStatus(CommandId id, CommandCall& call)
{
    const Command* command = findCommand(id);
    if (!command)
        return makeError(u"No such command"_qs);
    if (const std::optional<QString> refused = refusal(*command, m_session))
        return makeError(*refused, ErrorKind::Refused);
    const HostsHistory::Naming naming(m_session.history(), commandName(*command));
    return command->run(m_session, call);
}

void MainWindow::cycleTheme()
{
    run([this] {
        const Status written = m_session.cycleTheme();
        applyTheme(m_session.theme());
        return written;
    });
}

void MainWindow::applyTheme(Theme theme)
{
    m_appliedTheme = theme;
    m_themeApplied = true;
    m_appearance->apply(theme);
    m_pane->setStyleSheet(ThemeStyle::of(theme).navigationStyleSheet());
    // The table's locked or writable background is set from the palette of the moment.
    bindControl(ControlId::SG);
    if (m_listsDialog)
        m_listsDialog->applyTheme(theme);
}

bool MainWindow::darkApplied() const
{
    return m_appearance->dark();
}

void MainWindow::scaleForScreen()
{
    const double dpi = m_options.dpi.value_or(screen() ? screen()->logicalDotsPerInchX() : 96.0);
    m_scale = scaleForDpi(dpi);
    setFont(arial(m_scale.scaled(DesignLayout::windowFontPixels)));
    shareWindowFontWithPane();
    m_grid->setFont(arial(m_scale.scaled(DesignLayout::gridFontPixels)));
    QFont statusFont = arial(m_scale.scaled(DesignLayout::windowFontPixels + 1));
    statusFont.setBold(true);
    m_statusBar->setFont(statusFont);
    m_pane->setFixedWidth(m_scale.scaled(DesignLayout::paneWidth));
    m_pane->setMaximumWidth(m_scale.scaled(DesignLayout::paneMaxWidth));
    // The design's heights, or what the font needs where the desktop's font for Arial is taller:
    // a fixed height would clip every row's text.
    m_statusBar->setFixedHeight(std::max(m_scale.scaled(DesignLayout::statusHeight),
                                         QFontMetrics(statusFont).height() + 4));
    m_grid->verticalHeader()->setDefaultSectionSize(
        std::max(m_scale.scaled(DesignLayout::rowHeight), m_grid->fontMetrics().height() + 2));
    resize(m_scale.scaled(DesignLayout::windowWidth), m_scale.scaled(DesignLayout::windowHeight));
}

void MainWindow::layOutGrid()
{
    const int top = 6;
    const int left = m_pane->width() + 10;
    const int width = int(std::lround(this->width() * 0.7)) - (m_scale.largeFonts ? 6 : 16);
    // Fit the window to its controls once, then the grid takes the height left over.
    const int fittedWidth = std::max(left + width, m_pane->width());
    resize(fittedWidth, height());
    const int gridHeight = height() - m_statusBar->height() - (m_scale.largeFonts ? 48 : 18);
    m_gridAnchors =
        QMargins(left, top, fittedWidth - (left + width), height() - (top + gridHeight));
    setMinimumSize(size());
    m_laidOut = true;
    placeChildren();
    m_grid->setColumnWidth(0, m_scale.scaled(DesignLayout::addressWidth));
    m_grid->setColumnWidth(1, m_scale.scaled(DesignLayout::hostWidthAtStart));
}

void MainWindow::placeChildren()
{
    const int statusHeight = m_statusBar->height();
    m_pane->setGeometry(0, 0, m_pane->width(), height() - statusHeight);
    m_statusBar->setGeometry(0, height() - statusHeight, width(), statusHeight);
    const QRect gridRect = rect().marginsRemoved(m_gridAnchors);
    m_grid->setGeometry(gridRect);
    m_editor->setGeometry(gridRect);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_laidOut)
        placeChildren();
}

void MainWindow::adjustTabs()
{
    m_editor->setTabChangesFocus(false);
    // Five stops at 120/b dialog units, b the average character width: about 30 pixels.
    const int b = std::max(1, QFontMetrics(m_editor->font()).averageCharWidth());
    const int stopUnits = 120 / b;
    m_editor->setTabStopDistance(std::max(1, stopUnits * b / 4));
    m_editor->update();
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Only the window's own background cycles the theme, not a child that let the click through.
    if (childAt(event->position().toPoint()) == nullptr)
        cycleTheme();
}

void MainWindow::fitFrameOnScreen()
{
    // Known only once shown: the window manager's frame, which the first place did not count.
    const QScreen* shownOn = screen();
    if (!shownOn || isMaximized())
        return;
    const QRect available = shownOn->availableGeometry();
    const QRect frame = frameGeometry();
    if (available.contains(frame))
        return;
    const QSize border = frame.size() - size();
    const QSize fitted = size().boundedTo(available.size() - border);
    setMinimumSize(minimumSize().boundedTo(fitted));
    resize(fitted);
    const QSize outer = fitted + border;
    move(std::clamp(frame.left(), available.left(), available.right() + 1 - outer.width()),
         std::clamp(frame.top(), available.top(), available.bottom() + 1 - outer.height()));
}

void MainWindow::formCreate()
{
    run([this] {
        return m_session.startUp([this](StartupStep step) {
            switch (step) {
            case StartupStep::ScaleForScreen:
                scaleForScreen();
                break;
            case StartupStep::LayOutGrid:
                layOutGrid();
                break;
            case StartupStep::SetIcon:
                setWindowIcon(QApplication::windowIcon());
                break;
            case StartupStep::ApplyTheme:
                applyTheme(m_session.theme());
                break;
            case StartupStep::ShowWindow:
                const bool restored = restoreWindowGeometry(*this, m_session.appFiles());
                if (!restored) {
                    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
                        // The design's size at a large scale can be taller than the screen.
                        const QRect placed =
                            firstWindowGeometry(size(), primary->availableGeometry());
                        setMinimumSize(minimumSize().boundedTo(placed.size()));
                        resize(placed.size());
                        // The frame's place: the title bar is what must stay in reach.
                        move(placed.topLeft());
                    }
                }
                show();
                if (!restored)
                    fitFrameOnScreen();
                repaint();
                break;
            }
        });
    });
}

} // namespace trellowind
