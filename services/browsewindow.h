#pragma once

#include "core/value.h"
#include "engine/cursormodel.h"

#include <QDialog>
#include <QStringList>
#include <QTimer>

class QDataWidgetMapper;
class QLabel;
class QTableView;

namespace engine {
class Cursor;
}

namespace services {

// How the browse window shows its table.
struct BrowseOptions {
    QString title;
    bool readOnly = false; // nothing may be edited
    bool oneRecord = false; // one record at a time instead of rows and columns
    int timeoutSeconds = 0; // closes after so long without input (0: never)
    QStringList lockedFields; // never editable (the key field always is)
    QStringList captions; // column headers in field order (missing: the field's name)
};

// The rows of a cursor as the browse window edits them: a typed cell is read
// back into the field's type and written to the table at once; rows marked
// deleted carry "*" in the row header.
class BrowseModel : public engine::CursorModel
{
    Q_OBJECT
public:
    BrowseModel(engine::Cursor *cursor, const BrowseOptions &options, QObject *parent = nullptr);

    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool isLocked(int column) const;
    // The message of the last refused edit.
    const QString &lastError() const { return m_error; }

private:
    engine::Cursor *m_cursor;
    bool m_readOnly;
    QStringList m_locked;
    QStringList m_captions;
    QString m_error;
};

// The browse window over a table or a temporary table: a grid of rows and
// columns, or one record at a time; it starts on the cursor's current row
// and leaves the cursor on the row last shown.
class BrowseWindow : public QDialog
{
    Q_OBJECT
public:
    BrowseWindow(engine::Cursor &cursor, const BrowseOptions &options, QWidget *parent = nullptr);
    ~BrowseWindow() override;

    QTableView *grid() const { return m_grid; }
    BrowseModel *model() const { return m_model; }
    QDataWidgetMapper *mapper() const { return m_mapper; }
    // The row shown as current (0-based), -1 when none.
    int currentRow() const;
    bool timedOut() const { return m_timedOut; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void buildGrid();
    void buildRecord(const BrowseOptions &options);
    void showRow(int row);

    engine::Cursor &m_cursor;
    BrowseModel *m_model = nullptr;
    QTableView *m_grid = nullptr;
    QDataWidgetMapper *m_mapper = nullptr;
    QLabel *m_position = nullptr;
    QTimer m_idle;
    bool m_timedOut = false;
};

// BROWSE: shows the window over the cursor and waits until it closes. True
// when it closed by its time-out.
bool BROWSE(engine::Cursor &cursor, const BrowseOptions &options = {});

// The typed value of a text written into a field of the cursor's table;
// false (and a Russian message in error) when the text is no value of it.
bool parseFieldText(
    const engine::Cursor &cursor, int field, const QString &text, core::Value &out, QString *error);

} // namespace services
