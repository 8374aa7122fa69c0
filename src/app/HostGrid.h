#pragma once

#include <QTableView>
#include <vector>

class QMenu;

namespace trellowind {

// `SG`: the host table. Whole rows are selected, several at once with Shift and Ctrl and the hand
// cursor shows, except while a cell is edited in place; a double click starts that edit, and
// leaving the editor ends it. The Host column is far wider than the view, so choosing a row never
// scrolls sideways: the horizontal scroll bar, Left and Right move the view across, and nothing
// else does.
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

private:
    // Where a popup opened from the keyboard appears: under the current row, in the viewport.
    QPoint popupPointForCurrentRow();

    QMenu* m_popup = nullptr;
    bool m_editable = true;
    bool m_rowModeSet = false;
};

} // namespace trellowind
