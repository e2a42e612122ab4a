#pragma once

#include "controls/comboboxspace.h"
#include "engine/database.h"
#include "engine/session.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QPushButton;

namespace shop {

// The path of the shop database container DATA\SD under the current folder.
QString databasePath();
// The eleven tables the container must hold to count as open.
QStringList databaseTables();

// The workspace settings of every form (Load_Спр): deleted rows hidden, dates
// as day.month.year with the century, 24-hour clock, no overwrite prompts,
// confirm mode, Esc does not interrupt, Russian collation.
void Load_Спр(engine::Session &session);

// The dialog base form (formprivatesession): a data workspace of its own,
// centred, the main window's icon, no maximise or minimise button, and the
// cancel button "Выход" that closes it. Closing the window presses "Выход".
class FormPrivateSession : public QDialog
{
    Q_OBJECT
public:
    explicit FormPrivateSession(QWidget *parent = nullptr);
    ~FormPrivateSession() override;

    engine::Session &session() { return m_session; }
    QPushButton *выход() const { return m_exit; }

    // The form's data environment: opens the container and its tables (the
    // first writable one becomes the working table unless the tag names one).
    bool openData(const QString &path, engine::OpenMode mode, const QStringList &tables);
    // The working table (Get_Алиас): the tag, else the first writable table.
    QString workingAlias() const;
    void setTag(const QString &tag) { m_tag = tag; }
    const QString &tag() const { return m_tag; }

protected:
    void closeEvent(QCloseEvent *event) override;
    // Clicked "Выход": the form goes away with its result as it is.
    virtual void onExit();

private:
    engine::Session m_session;
    QPushButton *m_exit = nullptr;
    QString m_tag;
    QStringList m_writable;
    bool m_closing = false;
};

// The operator-type list (типопера): the three type names in type order; its
// value is the type (0 none), bindable like any smart list. Space or Del
// without modifiers sets 0.
class OperatorTypeList : public controls::comboboxspace
{
    Q_OBJECT
public:
    explicit OperatorTypeList(QWidget *parent = nullptr);
    int value() const { return int(SmartControl::value().toDouble()); }
    void setValue(int type);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace shop
