#include "app/HostGrid.h"

#include <algorithm>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>

namespace trellowind {

HostGrid::HostGrid(QWidget* parent) : QTableView(parent)
{
    setObjectName(u"SG"_qs);
    setAccessibleName(tr("Hosts file"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Wherever the Host column is wider than the view, the person can scroll across it, by the
    // pixel rather than by whole columns: a column wider than the view has no "next column".
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    // Never size rows or columns to their contents: with a million rows that is a stall.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A column's fit (the fit below, a double click on its edge) reads the rows in view only:
    // never the whole of a table of millions.
    verticalHeader()->setResizeContentsPrecision(0);
    horizontalHeader()->setResizeContentsPrecision(0);
    setRowMode(true);

    m_fitTimer = new QTimer(this);
    m_fitTimer->setSingleShot(true);
    m_fitTimer->setInterval(0);
    connect(m_fitTimer, &QTimer::timeout, this, &HostGrid::fitColumnsToRowsInView);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &HostGrid::scheduleFit);
    // A width set while the mouse button is down on the header is the person's (a drag, or a
    // double click on an edge); the window's own widths come at other times.
    horizontalHeader()->viewport()->installEventFilter(this);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (m_headerPressed && !m_fitting)
            m_personSized = true;
    });
}

void HostGrid::setModel(QAbstractItemModel* newModel)
{
    QTableView::setModel(newModel);
    if (!newModel)
        return;
    connect(newModel, &QAbstractItemModel::modelReset, this, [this] {
        m_personSized = false;
        scheduleFit();
    });
    connect(newModel, &QAbstractItemModel::rowsInserted, this, &HostGrid::scheduleFit);
    connect(newModel, &QAbstractItemModel::dataChanged, this, &HostGrid::scheduleFit);
    connect(newModel, &QAbstractItemModel::layoutChanged, this, &HostGrid::scheduleFit);
    scheduleFit();
}

void HostGrid::scheduleFit()
{
    m_fitTimer->start();
}

void HostGrid::fitColumnsToRowsInView()
{
    m_fitTimer->stop();
    // Hidden, the view's size hint reads every row, not the ones in view.
    if (!model() || !isVisible() || m_personSized)
        return;
    const QScopedValueRollback fitting(m_fitting, true);
    for (int column = 0; column < model()->columnCount(); ++column) {
        const int needed =
            std::max(sizeHintForColumn(column), horizontalHeader()->sectionSizeHint(column));
        if (needed > columnWidth(column))
            setColumnWidth(column, needed);
    }
}

bool HostGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == horizontalHeader()->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            m_headerPressed = true;
            break;
        case QEvent::MouseButtonRelease:
            m_headerPressed = false;
            break;
        default:
            break;
        }
    }
    return QTableView::eventFilter(watched, event);
}

void HostGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    scheduleFit(); // more rows may be in view
}

void HostGrid::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    scheduleFit();
}

int HostGrid::currentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : 0;
}

std::vector<int> HostGrid::selectedRowNumbers() const
{
    std::vector<int> rows;
    // From the selection's ranges: Ctrl+A over two million rows is one range, not two million
    // indexes.
    if (selectionModel() && selectionBehavior() == QAbstractItemView::SelectRows) {
        for (const QItemSelectionRange& range : selectionModel()->selection()) {
            for (int row = range.top(); row <= range.bottom(); ++row)
                rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    }
    if (rows.empty() && model() && model()->rowCount() > 0)
        rows.push_back(currentRow());
    return rows;
}

void HostGrid::setRowMode(bool wholeRows)
{
    if (m_rowModeSet && wholeRows == (selectionBehavior() == QAbstractItemView::SelectRows))
        return;
    m_rowModeSet = true;
    setSelectionBehavior(wholeRows ? QAbstractItemView::SelectRows
                                   : QAbstractItemView::SelectItems);
    // A cell being edited is one cell: several are chosen only as whole rows.
    setSelectionMode(wholeRows ? QAbstractItemView::ExtendedSelection
                               : QAbstractItemView::SingleSelection);
    viewport()->setCursor(wholeRows ? Qt::PointingHandCursor : Qt::IBeamCursor);
    if (wholeRows && currentIndex().isValid())
        selectRow(currentIndex().row());
}

void HostGrid::setEditable(bool editable)
{
    m_editable = editable;
    // A locked table shows on the button-face colour, a writable one on the window colour.
    QPalette p = palette();
    p.setColor(QPalette::Base,
               editable ? QPalette().color(QPalette::Base) : QPalette().color(QPalette::Button));
    setPalette(p);
}

bool HostGrid::startCellEdit()
{
    if (!m_editable)
        return false;
    QModelIndex current = currentIndex();
    if (!current.isValid() && model() && model()->rowCount() > 0)
        current = model()->index(0, 0);
    setCurrentIndex(current);
    edit(current);
    return true;
}

void HostGrid::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // A cell of the Host column is wider than the view: showing "all of it" would scroll the
    // addresses and the start of every name out of sight, with a click on any row.
    QScrollBar* sideways = horizontalScrollBar();
    const int kept = sideways->value();
    QTableView::scrollTo(index, hint);
    sideways->setValue(kept);
}

void HostGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The press before it already made the clicked cell current.
    QTableView::mouseDoubleClickEvent(event);
    event->accept();
    if (m_editable && state() != QAbstractItemView::EditingState)
        Q_EMIT cellEditRequested();
}

void HostGrid::keyPressEvent(QKeyEvent* event)
{
    // The platform turns only the Menu key into a popup request; Shift+F10 is the other key
    // people use for it.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(), mapToGlobal(QPoint()));
        contextMenuEvent(&request);
        event->accept();
        return;
    }
    // Whole rows are selected, so Left and Right have no cell to move to: they move the view
    // across the Host column instead, the keyboard's way back from a sideways scroll.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && selectionBehavior() == QAbstractItemView::SelectRows &&
        (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        const bool towardsStart = (event->key() == Qt::Key_Left) != isRightToLeft();
        horizontalScrollBar()->triggerAction(towardsStart ? QAbstractSlider::SliderSingleStepSub
                                                          : QAbstractSlider::SliderSingleStepAdd);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void HostGrid::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_popup)
        return;
    if (event->reason() == QContextMenuEvent::Mouse) {
        const QModelIndex under = indexAt(event->pos());
        // A click into the selected rows keeps them all for the popup's commands.
        if (under.isValid() && state() != QAbstractItemView::EditingState) {
            if (selectionModel()->isRowSelected(under.row(), {}))
                selectionModel()->setCurrentIndex(under, QItemSelectionModel::NoUpdate);
            else
                setCurrentIndex(under);
        }
        m_popup->exec(event->globalPos());
        return;
    }
    // From the keyboard the menu belongs to the row its commands act on, not to wherever the
    // pointer happens to rest.
    m_popup->exec(viewport()->mapToGlobal(popupPointForCurrentRow()));
}

QPoint HostGrid::popupPointForCurrentRow()
{
    if (!model() || model()->rowCount() == 0)
        return {};
    const int row = currentRow();
    scrollTo(model()->index(row, 0));
    // Just below the row, where its host name starts (or at the left edge when that is
    // scrolled out of view), so the row stays readable above the menu.
    const int x = std::clamp(columnViewportPosition(1), 0, std::max(0, viewport()->width() - 1));
    const int y = std::clamp(rowViewportPosition(row) + rowHeight(row), 0,
                             std::max(0, viewport()->height() - 1));
    return {x, y};
}

void HostGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    Q_EMIT cellEditEnded(); // the session turns whole-row selection back on
}

} // namespace trellowind
