#pragma once

#include <cstdint>
#include <QAbstractTableModel>
#include <vector>

namespace trellowind {

class TableDocument;

// The grid's view of the document's host table. It owns no rows of its own: every question is
// answered from the core table, so a million rows cost nothing here. While a filter is on it
// shows only the rows holding the filter text, through a vector of their table rows; every
// change of the table applies the filter again.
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

    // Shows only the rows that hold `text` as the search finds it; an empty text shows all.
    void setFilter(const QString& text);
    bool filtered() const { return !m_filter.isEmpty(); }
    // The table row a shown row stands for, and the shown row of a table row (-1 when the
    // filter hides it).
    qsizetype tableRow(int shownRow) const;
    int shownRow(qsizetype tableRow) const;
    qsizetype tableRowCount() const;

Q_SIGNALS:
    // The shown rows were chosen again (the filter changed, or the table did under it).
    void filterApplied();

private:
    void applyFilter();
    void endChange();

    TableDocument& m_document;
    QString m_filter;
    std::vector<std::uint32_t> m_shown; // table rows, ascending; used while filtered()
};

} // namespace trellowind
