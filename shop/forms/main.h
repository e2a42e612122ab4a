#pragma once

#include "core/args.h"
#include "core/value.h"
#include "engine/session.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QPushButton>

#include <vector>

class QLabel;
class QLineEdit;
class QTableView;

namespace shop {

// The class main_commandbutton: a table button of the browser; its tag holds
// the catalogue name of the table it shows.
class MainCommandButton : public QPushButton
{
    Q_OBJECT
public:
    // A button made with a tag takes the table's caption; one tagged later
    // keeps "Main_Command".
    explicit MainCommandButton(const QString &tag, QWidget *parent);
    QString tag;
};

// One row of the browser's list: the display text and the row key.
struct BrowserRow {
    QString text;
    qint64 key = 0;
};

// The list of the browser (the grid's cursor): the column Наименование.
class BrowserList : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setRows(std::vector<BrowserRow> rows);
    const std::vector<BrowserRow> &rows() const { return m_rows; }
    void setHeader(const QString &text);
    const QString &header() const { return m_header; }

    static constexpr int KeyRole = Qt::UserRole + 1;

private:
    std::vector<BrowserRow> m_rows;
    QString m_header = QStringLiteral("Наименование");
};

// The rows of a catalogue table (or the child rows of one parent key) with
// their display texts, in the order of the browser's list: by the display
// text without its leading quotes and apostrophes, its first 250 characters,
// in the Russian collation. Reads through the session.
std::vector<BrowserRow> browserRows(engine::Session &session, int catalogueRow,
    const QString &linkField = {}, qint64 parentKey = 0);

// The reference browser Main: every table of the shop as a list of display
// texts, with drill-down to child tables and back. Modeless and single: it
// is registered under "Main".
class MainBrowser : public QDialog
{
    Q_OBJECT
public:
    // Use Main() to open one: the creation may refuse (the browser on that
    // table is already open).
    explicit MainBrowser(QWidget *parent = nullptr);
    ~MainBrowser() override;

    // The creation handler with the optional table name; false refuses.
    bool create(const QString &table);

    // Обновить: () refresh; (-1) back; (table, key) down; (table) a new stack.
    // The number of levels.
    int Обновить(const core::Args &args = {});
    // ВыборОперации (mode): popups (0, 1, 2), operation bits (-1), the only
    // child table (-2), the administrator's browse (-3) and pack (-4).
    core::Value ВыборОперации(int mode = 0);
    // ВыборСтрокиСделан (command, child table row).
    void ВыборСтрокиСделан(int command = 0, int childRow = 0);
    bool cursor_modifikator(const QString &, const QString &, const core::Value & = {})
    {
        return true;
    }
    // The search button's click.
    void search();

    // The drill-down levels: catalogue row and chosen key; the last is shown.
    struct Level {
        int row = 0;
        qint64 key = 0;
    };
    const std::vector<Level> &Текущий_справочник() const { return m_levels; }
    int Прошлый_справочник() const { return m_shownRow; }

    engine::Session &session() { return m_session; }
    QTableView *grid() const { return m_grid; }
    BrowserList *list() const { return m_list; }
    // The current list row (0-based), -1 when none.
    int currentRow() const;
    qint64 currentKey() const;
    void setCurrentRow(int row);
    QString headerCaption() const { return m_list->header(); }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    void tableButtonClicked(MainCommandButton *button);
    void backClicked();
    void forwardClicked();
    void actionClicked();
    void adminBrowse();
    void adminPack();
    bool gridKey(QKeyEvent *event);
    QString shownAlias() const;

    engine::Session m_session;
    QString m_openError;
    std::vector<Level> m_levels;
    int m_shownRow = 0;
    bool m_stale = false;
    BrowserList *m_list = nullptr;
    QTableView *m_grid = nullptr;
    QLineEdit *m_search = nullptr;
    QPushButton *m_find = nullptr;
    QPushButton *m_exit = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_forward = nullptr;
    QPushButton *m_action = nullptr;
    QPushButton *m_browse = nullptr;
    QLabel *m_hint = nullptr;
    std::vector<MainCommandButton *> m_tableButtons;
};

// Main ([table]): opens the reference browser on a catalogue table (the
// categories when none is named), or brings forward the one that shows it.
// The browser shown, or nullptr when the open one came forward.
MainBrowser *Main(const QString &table = {});

// Registers the browser and the reference record forms by their names.
void registerShopForms();

} // namespace shop
