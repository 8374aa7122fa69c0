#pragma once

#include <QAbstractTableModel>

namespace trellowind {

class TableDocument;

// The grid's view of the document's host table. It owns no rows of its own: every question is
// answered from the core table, so a million rows cost nothing here.
class HostTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit HostTableModel(TableDocument& document, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    TableDocument& m_document;
};

} // namespace trellowind
