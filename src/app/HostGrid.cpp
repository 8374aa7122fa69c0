#include "app/HostGrid.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>

namespace trellowind {

HostGrid::HostGrid(QWidget* parent) : QTableView(parent)
{
    setObjectName(u"SG"_qs);
    setAccessibleName(tr("Hosts file"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
    setRowMode(true);
}

int HostGrid::currentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : 0;
}

void HostGrid::setRowMode(bool wholeRows)
{
    if (m_rowModeSet && wholeRows == (selectionBehavior() == QAbstractItemView::SelectRows))
        return;
    m_rowModeSet = true;
    setSelectionBehavior(wholeRows ? QAbstractItemView::SelectRows
                                   : QAbstractItemView::SelectItems);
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

void HostGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The press before it already made the clicked cell current.
    QTableView::mouseDoubleClickEvent(event);
    event->accept();
    if (m_editable && state() != QAbstractItemView::EditingState)
        Q_EMIT cellEditRequested();
}

void HostGrid::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_popup)
        return;
    const QModelIndex under = indexAt(event->pos());
    if (under.isValid() && state() != QAbstractItemView::EditingState)
        setCurrentIndex(under);
    m_popup->exec(event->globalPos());
}

void HostGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    Q_EMIT cellEditEnded(); // the session turns whole-row selection back on
}

} // namespace trellowind
