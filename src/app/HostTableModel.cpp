#include "app/HostTableModel.h"

#include "hosts/CellText.h"
#include "session/TableDocument.h"

namespace trellowind {

HostTableModel::HostTableModel(TableDocument& document, QObject* parent)
    : QAbstractTableModel(parent), m_document(document)
{
    connect(&document, &TableDocument::tableAboutToBeReset, this, &HostTableModel::beginResetModel);
    connect(&document, &TableDocument::tableReset, this, &HostTableModel::endResetModel);
    connect(&document, &TableDocument::rowAboutToBeRemoved, this,
            [this](qsizetype row) { beginRemoveRows({}, int(row), int(row)); });
    connect(&document, &TableDocument::rowRemoved, this, &HostTableModel::endRemoveRows);
    connect(&document, &TableDocument::allCellsChanged, this, [this] {
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    });
    connect(&document, &TableDocument::rowAboutToBeAppended, this,
            [this](qsizetype row) { beginInsertRows({}, int(row), int(row)); });
    connect(&document, &TableDocument::rowAppended, this, &HostTableModel::endInsertRows);
    connect(&document, &TableDocument::cellChanged, this, [this](qsizetype row, int column) {
        const QModelIndex cell = index(int(row), column);
        Q_EMIT dataChanged(cell, cell);
    });
}

int HostTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_document.table().rowCount());
}

int HostTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant HostTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    if (row >= m_document.table().rowCount())
        return {};
    return decodeCell(m_document.table().cell(row, Column(index.column())));
}

QVariant HostTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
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
    const auto row = static_cast<std::size_t>(index.row());
    const Column column = Column(index.column());
    const QByteArray bytes = encodeCell(value.toString(), m_document.table().cell(row, column));
    m_document.setCell(row, column,
                       std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return true;
}

} // namespace trellowind
