/*
 * Gives dialogs a data workspace of their own, together with the database path, table list and
 * settings they rest on, and a list for picking an operator type. A form is constructed first;
 * openData then opens the container, uses the requested tables and selects the working area.
 * Leaving takes one path: the close event presses the exit button, and its click calls onExit,
 * which ends the dialog.
 */
#include "shop/privatesession.h"

#include "core/runsettings.h"
#include "engine/cursor.h"
#include "runtime/paths.h"
#include "runtime/screen.h"
#include "shop/catalogue.h"
#include "shop/database.h"
#include "shop/schema.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace shop {

QString databasePath()
{
    // Resolved once for a current folder; again when the folder changes or
    // the file found is no longer there.
    static QString folder;
    static QString resolved;
    const QString here = QDir::currentPath();
    if (here != folder || resolved.isEmpty() || !QFileInfo::exists(resolved)) {
        resolved = runtime::resolvePath(kDatabaseFile, here);
        // A failed search leaves folder empty, so the next call searches again instead of keeping
        // the missing path.
        folder = QFileInfo::exists(resolved) ? here : QString();
    }
    return resolved;
}

QStringList databaseTables()
{
    QStringList names;
    for (const TableDef &t : tables())
        names << t.name;
    return names;
}

void Load_Спр(engine::Session &session)
{
    core::RunSettings &r = core::runSettings();
    r.deleted = true;
    r.century = true;
    r.dateFormat = u"GERMAN"_s;
    r.hours = 24;
    r.safety = false;
    r.confirm = true;
    r.escape = false;
    r.collation = u"RUSSIAN"_s;
    engine::SessionSettings &s = session.settings();
    s.deletedHidden = true;
    s.collation = u"RUSSIAN"_s;
}

FormPrivateSession::FormPrivateSession(QWidget *parent)
    : QDialog(parent)
    , m_session(u"FormPrivateSession"_s)
{
    setObjectName(u"FormPrivateSession"_s);
    setWindowTitle(u"FormPrivateSession"_s);
    setWindowFlags(windowFlags()
        & ~(Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint
            | Qt::WindowContextHelpButtonHint));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    if (runtime::Screen *s = runtime::screen())
        setWindowIcon(s->windowIcon());
    m_exit = new QPushButton(u"Выход"_s, this);
    m_exit->setObjectName(u"Выход"_s);
    m_exit->setFocusPolicy(Qt::ClickFocus);
    m_exit->setAutoDefault(false);
    connect(m_exit, &QPushButton::clicked, this, [this] { onExit(); });
    Load_Спр(m_session);
}

FormPrivateSession::~FormPrivateSession() = default;

bool FormPrivateSession::openData(
    const QString &path, engine::OpenMode mode, const QStringList &tableNames)
{
    if (!m_session.open(path, mode, databaseTables()))
        return false;
    Load_Спр(m_session);
    // The list is rebuilt per opening. Read-only tables stay out of it, so without a tag a
    // read-only form has no working alias and ends on a free area.
    m_writable.clear();
    for (const QString &t : tableNames) {
        if (!m_session.use(t, t, 0, mode == engine::OpenMode::ReadOnly))
            return false;
        if (mode != engine::OpenMode::ReadOnly)
            m_writable << t;
    }
    const QString alias = workingAlias();
    if (alias.isEmpty())
        m_session.select(m_session.freeArea());
    else
        m_session.select(alias);
    return true;
}

QString FormPrivateSession::workingAlias() const
{
    if (!m_tag.trimmed().isEmpty())
        return m_tag.trimmed();
    return m_writable.isEmpty() ? QString() : m_writable.first();
}

void FormPrivateSession::closeEvent(QCloseEvent *event)
{
    if (m_closing) {
        QDialog::closeEvent(event);
        return;
    }
    // The event is refused and the button pressed instead, so an overridden onExit also runs for
    // the title bar's close. A disabled button ignores click(), and the window then stays open.
    event->ignore();
    m_exit->click();
}

void FormPrivateSession::onExit()
{
    // The flag covers done(), so a close event arriving meanwhile goes to QDialog rather than
    // pressing the button again.
    m_closing = true;
    done(QDialog::Rejected);
    m_closing = false;
}

OperatorTypeList::OperatorTypeList(QWidget *parent)
    : controls::comboboxspace(parent)
{
    setObjectName(u"типопера"_s);
    // Called without arguments ТипОпера gives the number of types, with a number that type's name;
    // items are added from 1 up so that position and type agree.
    for (int t = 1; t <= int(ТипОпера({}).toDouble()); ++t)
        addItem(ТипОпера({t}).toString());
    SmartControl::setValue(0);
}

void OperatorTypeList::setValue(int type)
{
    // A type outside 1..count() becomes 0, no choice: with three items, 4 gives 0.
    SmartControl::setValue(type >= 1 && type <= count() ? type : 0);
}

void OperatorTypeList::keyPressEvent(QKeyEvent *event)
{
    // The keypad modifier is not tested, so Del on the keypad clears too.
    const bool plain =
        !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    if (plain && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Delete)) {
        if (value() != 0)
            setValueByUser(0);
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

} // namespace shop
