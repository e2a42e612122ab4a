#pragma once

// A program folder with the shop database for the form tests: the main
// window and object, the database opened for work, the display functions and
// the forms known by name, and an operator of a given type.

#include "controls/recordkit.h"
#include "core/notice.h"
#include "core/vars.h"
#include "engine/cursor.h"
#include "engine/session.h"
#include "platform/fakeos.h"
#include "runtime/main_cls.h"
#include "runtime/screen.h"
#include "shop/database.h"
#include "shop/defglobb.h"
#include "shop/display.h"
#include "shop/forms/main.h"
#include "tests/support/settings.h"
#include "tests/support/testkit.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <initializer_list>
#include <memory>
#include <utility>

namespace formtest {

using namespace Qt::StringLiterals;
using core::Value;

class Fixture
{
public:
    void setUp(int operatorType = 3, double operatorKey = 7)
    {
        QStandardPaths::setTestModeEnabled(true);
        m_os = std::make_unique<platform::FakeOsScope>();
        m_cwd = QDir::currentPath();
        m_dir = std::make_unique<QTemporaryDir>();
        QDir root(m_dir->path());
        QVERIFY(root.mkpath(u"DATA"_s));
        QVERIFY(shop::createDatabase(root.filePath(shop::kDatabaseFile)));
        QDir::setCurrent(root.path());
        testkit::useProgramSettings();
        m_screen = new runtime::Screen;
        m_main = new runtime::Main(m_screen);
        shop::registerDisplayFunctions();
        shop::registerShopForms();
        QVERIFY(shop::open_db({1}).toBool());
        setOperator(operatorType, operatorKey);
    }

    void tearDown()
    {
        // Gathered first: deleting a form deletes the windows it owns (the
        // open lists of its combo boxes), which are in the list too.
        QList<QPointer<QWidget>> forms;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w != m_screen && w->parentWidget() == m_screen)
                forms << w;
        }
        for (const QPointer<QWidget> &w : forms)
            delete w.data();
        m_data.reset();
        engine::closeAllSessions();
        delete m_main;
        delete m_screen;
        core::vars().clear();
        QDir::setCurrent(m_cwd);
        m_dir.reset();
        m_os.reset();
    }

    // The tones played since the last call: each signal as its first tone's pitch.
    std::vector<platform::FakeOs::Sound> takeSounds()
    {
        std::vector<platform::FakeOs::Sound> s;
        std::swap(s, (*m_os)->sounds);
        return s;
    }
    // How many tones of that pitch were played since the last takeSounds().
    int tones(int hz) const
    {
        int n = 0;
        for (const auto &s : (*m_os)->sounds)
            n += s.hz == hz;
        return n;
    }

    void setOperator(int type, double key = 7)
    {
        core::vars().set(u"CASHIER_ТИПОПЕРА"_s, type);
        core::vars().set(u"CASHIER_КОДСОТРУДН"_s, key);
        core::vars().set(u"CASHIER_АДМИН"_s, type == 3);
    }

    QString path() const { return QDir(m_dir->path()).filePath(shop::kDatabaseFile); }

    // A session of the test's own on the database.
    engine::Session &data()
    {
        if (!m_data) {
            m_data = std::make_unique<engine::Session>(u"fixture"_s);
            if (!m_data->open(path(), engine::OpenMode::Shared))
                qFatal("fixture: %s", qPrintable(m_data->errorText()));
        }
        return *m_data;
    }

    // Appends a row; its key.
    qint64 add(const QString &table, std::initializer_list<std::pair<QString, Value>> values)
    {
        engine::Cursor *c = data().cursor(table);
        if (!c)
            c = data().use(table);
        const qint64 key = c->appendBlank();
        for (const auto &[name, v] : values) {
            if (!c->setValue(name, v))
                qFatal("fixture: %s", qPrintable(c->errorText()));
        }
        return key;
    }

    // A field of a row as the database holds it now (null when the row is
    // gone or marked deleted).
    Value field(const QString &table, qint64 key, const QString &name)
    {
        engine::Session s(u"reader"_s);
        if (!s.open(path(), engine::OpenMode::ReadOnly))
            return {};
        engine::Cursor *c = s.use(table, table, 0, true);
        if (!c || !c->seekKey(key))
            return {};
        return c->value(name);
    }

    // The key of the first row of a table in key order (0 when none).
    qint64 firstKey(const QString &table)
    {
        engine::Session s(u"reader"_s);
        if (!s.open(path(), engine::OpenMode::ReadOnly))
            return 0;
        engine::Cursor *c = s.use(table, table, 0, true);
        return c && c->goTop() && !c->eof() ? c->key() : 0;
    }

    // The rows of a table not marked deleted.
    qint64 count(const QString &table)
    {
        engine::Session s(u"reader"_s);
        if (!s.open(path(), engine::OpenMode::ReadOnly))
            return -1;
        engine::Cursor *c = s.use(table, table, 0, true);
        return c ? c->count() : -1;
    }

private:
    std::unique_ptr<platform::FakeOsScope> m_os;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<engine::Session> m_data;
    QString m_cwd;
    runtime::Screen *m_screen = nullptr;
    runtime::Main *m_main = nullptr;
};

// Types the text key by key into the widget (Cyrillic included).
inline void type(QWidget *w, const QString &text)
{
    w->setFocus();
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

template <typename W = QWidget> W *member(QWidget *form, const QString &name)
{
    W *w = form->findChild<W *>(name);
    if (!w)
        qCritical("no member %s", qPrintable(name));
    return w;
}

// Clicks a record button of the form's button set.
inline void press(QWidget *form, const QString &button)
{
    auto *set = member<controls::RecordButtonSet>(form, u"BUTTONSET1"_s);
    if (set)
        set->click(button);
}

// Answers a message box with its OK or Cancel button; its text goes to seen.
inline testkit::ModalAnswerer::Action answerBox(bool ok, QString *seen = nullptr)
{
    return [ok, seen](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box) {
            qCritical("not a message box: %s", qPrintable(w->objectName()));
            w->close();
            return;
        }
        if (seen)
            *seen = box->text();
        QAbstractButton *b = box->button(ok ? QMessageBox::Ok : QMessageBox::Cancel);
        (b ? b : box->buttons().value(0))->click();
    };
}

// Runs the action on the next modal widget other than the one active now:
// for a box or form that opens while an answer is running (the answerer's
// own timer does not fire again meanwhile). Gives up after ten seconds.
inline void onNextModal(testkit::ModalAnswerer::Action action)
{
    QPointer<QWidget> current = QApplication::activeModalWidget();
    auto *timer = new QTimer;
    auto *deadline = new QElapsedTimer;
    deadline->start();
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, current, action] {
        QWidget *w = QApplication::activeModalWidget();
        const bool late = deadline->elapsed() > 10000;
        if (!late && (!w || w == current || !w->isVisible()))
            return;
        timer->stop();
        timer->deleteLater();
        delete deadline;
        if (late) {
            qCritical("onNextModal: no modal widget came");
            return;
        }
        action(w);
    });
    timer->start();
}

// The visible record buttons of a form, in the set's order.
inline QStringList visibleButtons(QWidget *form)
{
    QStringList out;
    for (const QString &n : controls::RecordButtonSet::buttonNames()) {
        if (QWidget *b = form->findChild<QPushButton *>(n); b && !b->isHidden())
            out << n;
    }
    return out;
}

} // namespace formtest
