#pragma once

#include <QAbstractTableModel>
#include <QPointer>

namespace engine {

class Cursor;

// A table model over a cursor for browse grids. Rows are announced in
// batches as the view asks for more (fetchMore), so a large table opens at
// once. The model reads rows without moving the cursor; refresh() reads the
// cursor again (after a requery or a change).
class CursorModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit CursorModel(Cursor *cursor, QObject *parent = nullptr);

    static constexpr int batchSize = 256;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // The key of the row shown at row, or 0.
    qint64 keyAt(int row) const;
    void refresh();

    // Role giving the row's key; role giving the raw core::Value.
    static constexpr int KeyRole = Qt::UserRole + 1;
    static constexpr int ValueRole = Qt::UserRole + 2;

private:
    Cursor *m_cursor;
    int m_rows = 0;
    bool m_atEnd = false;
    bool m_fetching = false;
};

} // namespace engine
