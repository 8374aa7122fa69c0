/*
 * Serves the two-column host table to a view straight from the document, translating between shown
 * rows and table rows through m_shown while a filter is set. The document's signals come in pairs,
 * before and after a change, and become the model's begin and end calls. Without a filter a row
 * change passes on as one insertion or removal; with one it becomes a full reset closed by
 * endChange(). Edits go the other way, through setData() into the document, and the model
 * announces them when cellChanged comes back.
 */
#include "app/HostTableModel.h"

#include "edit/RowFilter.h"
#include "hosts/CellText.h"
#include "session/TableDocument.h"

#include <algorithm>

namespace trellowind {

HostTableModel::HostTableModel(TableDocument& document, QObject* parent)
    : QAbstractTableModel(parent), m_document(document)
{
    connect(&document, &TableDocument::tableAboutToBeReset, this, &HostTableModel::beginResetModel);
    connect(&document, &TableDocument::tableReset, this, [this] {
        // The rows are matched while the reset is still open, so no view can ask for a row through
        // the old m_shown.
        if (filtered())
            applyFilter();
        endResetModel();
        // Sent after the reset has ended, because a listener may select a row in answer and needs
        // the finished model.
        if (filtered())
            Q_EMIT filterApplied();
    });
    // While filtered, a row that comes or goes moves the shown rows: they are chosen again.
    connect(&document, &TableDocument::rowAboutToBeRemoved, this, [this](qsizetype row) {
        // The rowRemoved handler tests filtered() again to pick the matching end call, so the
        // filter must not change between the two signals. The same holds for the append pair.
        if (filtered())
            beginResetModel();
        else
            beginRemoveRows({}, int(row), int(row));
    });
    connect(&document, &TableDocument::rowRemoved, this, [this] {
        if (filtered())
            endChange();
        else
            endRemoveRows();
    });
    connect(&document, &TableDocument::allCellsChanged, this, [this] {
        if (filtered()) {
            // New contents can match differently, so the set of shown rows may change and
            // dataChanged would not be enough.
            beginResetModel();
            endChange();
        } else if (rowCount() > 0) {
            // The row count is tested first: an empty table has no last cell to name.
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        }
    });
    connect(&document, &TableDocument::rowAboutToBeAppended, this, [this](qsizetype row) {
        if (filtered())
            beginResetModel();
        else
            beginInsertRows({}, int(row), int(row));
    });
    connect(&document, &TableDocument::rowAppended, this, [this] {
        if (filtered())
            endChange();
        else
            endInsertRows();
    });
    connect(&document, &TableDocument::cellChanged, this, [this](qsizetype row, int column) {
        // An edited row stays shown until the filter runs again, even when it no longer holds
        // the text: it does not vanish under the person editing it.
        const int shown = shownRow(row);
        if (shown < 0)
            return;
        const QModelIndex cell = index(shown, column);
        Q_EMIT dataChanged(cell, cell);
    });
}

void HostTableModel::applyFilter()
{
    // The result must be in ascending order, since shownRow() searches it by halves.
    m_shown = matchingRows(m_document.table(), RowSearch(m_filter));
}

void HostTableModel::endChange()
{
    applyFilter();
    endResetModel();
    Q_EMIT filterApplied();
}

void HostTableModel::setFilter(const QString& text)
{
    if (text == m_filter)
        return;
    beginResetModel();
    // Set before filtered() is asked, which reads m_filter.
    m_filter = text;
    if (filtered()) {
        applyFilter();
    } else {
        m_shown.clear();
        // clear() alone would keep the vector's capacity for a list no longer used.
        m_shown.shrink_to_fit();
    }
    endResetModel();
    Q_EMIT filterApplied();
}

qsizetype HostTableModel::tableRow(int shownRow) const
{
    if (!filtered())
        return shownRow;
    // With m_shown holding 2, 5 and 9, shown row 1 gives table row 5, and shown row 3 gives -1.
    // Without a filter the number passes through unchecked, so callers test the range themselves.
    if (shownRow < 0 || std::size_t(shownRow) >= m_shown.size())
        return -1;
    return qsizetype(m_shown[std::size_t(shownRow)]);
}

int HostTableModel::shownRow(qsizetype tableRow) const
{
    if (!filtered())
        return int(tableRow);
    // The reverse search: with 2, 5 and 9, table row 5 is found at position 1, while 6 lands on 9,
    // which differs, and gives -1.
    const auto at = std::lower_bound(m_shown.begin(), m_shown.end(), std::uint32_t(tableRow));
    if (at == m_shown.end() || *at != std::uint32_t(tableRow))
        return -1;
    return int(at - m_shown.begin());
}

qsizetype HostTableModel::tableRowCount() const
{
    return qsizetype(m_document.table().rowCount());
}

int HostTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    if (parent.isValid())
        return 0;
    return filtered() ? int(m_shown.size()) : int(m_document.table().rowCount());
}

int HostTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant HostTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const qsizetype row = tableRow(index.row());
    if (row < 0 || std::size_t(row) >= m_document.table().rowCount())
        return {};
    return decodeCell(m_document.table().cell(std::size_t(row), Column(index.column())));
}

QVariant HostTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Numbered by table row, counting from 1, so rows keep their numbers under a filter: table row
    // 5 is labelled 6 wherever it is shown.
    if (orientation == Qt::Vertical)
        return tableRow(section) + 1;
    return section == 0 ? tr("Address") : tr("Host");
}

Qt::ItemFlags HostTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && !m_document.hostsReadOnly())
        f |= Qt::ItemIsEditable;
    return f;
}

bool HostTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || m_document.hostsReadOnly())
        return false;
    const qsizetype tableRowIndex = tableRow(index.row());
    if (tableRowIndex < 0)
        return false;
    const auto row = static_cast<std::size_t>(tableRowIndex);
    const Column column = Column(index.column());
    const QByteArray bytes = encodeCell(value.toString(), m_document.table().cell(row, column));
    // The view borrows the buffer of `bytes`, which therefore has to outlive the call.
    m_document.setCell(row, column,
                       std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return true;
}

} // namespace trellowind
