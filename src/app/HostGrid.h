#pragma once

#include <QTableView>
#include <vector>

class QMenu;
class QTimer;

namespace trellowind {

// `SG`: the host table. Whole rows are selected, several at once with Shift and Ctrl and the hand
// cursor shows, except while a cell is edited in place; a double click starts that edit, and
// leaving the editor ends it. The Host column is far wider than the view, so choosing a row never
// scrolls sideways: the horizontal scroll bar, Left and Right move the view across, and nothing
// else does. Each column grows to the longest text of the rows in view, so that the end of any
// host or address can be scrolled to; a person's own width (dragged at the header) stands until
// the next table, and a double click on a column's edge fits it to the rows in view.
class HostGrid : public QTableView
{
    Q_OBJECT

public:
    explicit HostGrid(QWidget* parent = nullptr);

    void setPopupMenu(QMenu* menu) { m_popup = menu; }
    // The row that commands act on.
    int currentRow() const;
    // The selected rows, ascending, each once; the current row when none is selected.
    std::vector<int> selectedRowNumbers() const;
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }
    // Whole-row selection, or single cells while one is edited.
    void setRowMode(bool wholeRows);

    // Opens the current cell's editor; true when editing started.
    bool startCellEdit();

    // Brings `index`'s row into view, keeping the sideways position.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void setModel(QAbstractItemModel* model) override;
    // Widens each column to the longest text of the rows in view (never narrows one), unless
    // the person sized it; at once rather than after the events pending.
    void fitColumnsToRowsInView();

Q_SIGNALS:
    // The double click was on a writable table; the session decides whether editing may begin.
    void cellEditRequested();
    // The cell editor was left, by whatever means.
    void cellEditEnded();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Where a popup opened from the keyboard appears: under the current row, in the viewport.
    QPoint popupPointForCurrentRow();

    // Once the events pending have run: a scroll moves by many steps at once.
    void scheduleFit();

    QMenu* m_popup = nullptr;
    QTimer* m_fitTimer = nullptr;
    bool m_fitting = false;     // the widths being set are the fit's, not the person's
    bool m_personSized = false; // a column was dragged since the table was filled
    bool m_headerPressed = false;
    bool m_editable = true;
    bool m_rowModeSet = false;
};

} // namespace trellowind
