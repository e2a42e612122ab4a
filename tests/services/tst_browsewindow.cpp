/*
 * Opens BrowseWindow over a small table and checks display, editing, locking, the form for one
 * record and the ways of closing. Before each test init makes a new database file with three rows,
 * and the window works on that session's cursor. Most checks go through the window's model,
 * without simulated typing. To prove that an edit reached the file, a second session opens it and
 * reads the value. The cursor is shared with the window, so its place before and after matters.
 */
#include "services/browsewindow.h"

#include "core/notice.h"
#include "core/runsettings.h"
#include "engine/cursor.h"
#include "engine/session.h"
#include "platform/fakeos.h"
#include "tests/support/onetable.h"
#include "tests/support/settings.h"
#include "tests/support/testkit.h"

#include <QAbstractItemModelTester>
#include <QDataWidgetMapper>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using core::Value;
using testkit::ModalAnswerer;

class TestBrowseWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void gridOfRows();
    void typedCellsAreWritten_data();
    void typedCellsAreWritten();
    void lockedAndReadOnly();
    void deletedRowsMarked();
    void oneRecordAtATime();
    void closesWhenLeftAlone();
    void runsModally();

private:
    std::unique_ptr<platform::FakeOsScope> m_os;
    QTemporaryDir m_dir;
    std::unique_ptr<engine::Session> m_session;
    // Belongs to m_session and is not valid after cleanup resets it.
    engine::Cursor *m_c = nullptr;
    // The folder is shared by all tests, so the counter gives each init a file name of its own.
    int m_n = 0;
};

void TestBrowseWindow::init()
{
    m_os = std::make_unique<platform::FakeOsScope>();
    testkit::useProgramSettings();
    core::runSettings().deleted = true;
    m_session = std::make_unique<engine::Session>(u"browse"_s);
    // The tests address the columns by number in this order: 0 the key, 1 the name, 2 the price, 3
    // the date, 4 the locked field.
    m_c = testkit::openOneTable(*m_session, m_dir.filePath(u"b%1.db"_s.arg(++m_n)),
        engine::TableDef(u"Товар"_s,
            {engine::Field::key(u"Код"_s), engine::Field::text(u"Название"_s, 10),
                engine::Field::number(u"Цена"_s, 12, 2), engine::Field::date(u"Дата"_s),
                engine::Field::integer(u"ТК_ОПЕР"_s)}));
    QVERIFY(m_c);
    // The keys come out as 1, 2 and 3 in this order, so a row's index is its key less 1.
    for (const QString &n : {u"Чай"_s, u"Кофе"_s, u"Какао"_s}) {
        m_c->appendBlank();
        m_c->setValue(u"Название"_s, n);
    }
}

void TestBrowseWindow::cleanup()
{
    // Reverse order of init: the session closes while the fake OS is still in place.
    m_session.reset();
    m_os.reset();
}

void TestBrowseWindow::gridOfRows()
{
    m_c->goKey(2);
    services::BrowseOptions options;
    options.title = u"Товар 3 записей"_s;
    services::BrowseWindow w(*m_c, options);
    // Checks the model's own consistency in the background, and fails the test if its signals or
    // indexes contradict each other.
    QAbstractItemModelTester tester(w.model());
    QCOMPARE(w.windowTitle(), u"Товар 3 записей"_s);
    QCOMPARE(w.model()->rowCount(), 3);
    QCOMPARE(w.model()->headerData(1, Qt::Horizontal).toString(), u"Название"_s);
    QCOMPARE(w.model()->data(w.model()->index(2, 1)).toString(), u"Какао"_s);
    // It starts on the cursor's row and leaves the cursor on the row last shown.
    QCOMPARE(w.currentRow(), 1);
    w.grid()->setCurrentIndex(w.model()->index(2, 1));
    w.reject();
    QCOMPARE(m_c->key(), 3);
}

void TestBrowseWindow::typedCellsAreWritten_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<Value>("stored");
    QTest::newRow("text") << 1 << u"Чай чёрный"_s << true << Value(u"Чай чёрный"_s);
    // The field takes 10 characters. The text above fits exactly; a longer one is refused whole,
    // not cut, and the old name stays.
    QTest::newRow("text too long") << 1 << u"Чай чёрный байховый"_s << false << Value(u"Чай"_s);
    QTest::newRow("number with comma") << 2 << u"12,5"_s << true << Value(12.5);
    QTest::newRow("no number") << 2 << u"дорого"_s << false << Value(0.0);
    QTest::newRow("date") << 3 << u"01.12.2026"_s << true << Value(QDate(2026, 12, 1));
    // A day that does not exist is refused, and the date stays empty as in a new row.
    QTest::newRow("no date") << 3 << u"32.12.2026"_s << false << Value::emptyDate();
}

void TestBrowseWindow::typedCellsAreWritten()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(Value, stored);
    services::BrowseWindow w(*m_c, {});
    QCOMPARE(w.model()->setData(w.model()->index(0, column), typed), accepted);
    // A refused value must also tell the user which field is meant, in a notice that starts with
    // the word for field.
    if (!accepted)
        QVERIFY(core::lastNotice().startsWith(u"Поле "_s));
    // Reading through the window's own cursor could show a value that is still held in memory. A
    // separate session sees what was written.
    engine::Session other(u"other"_s);
    QVERIFY(other.open(m_session->path(), engine::OpenMode::Shared));
    engine::Cursor *o = other.use(u"Товар"_s);
    QVERIFY(o->seekKey(1));
    QCOMPARE(o->value(column), stored);
}

void TestBrowseWindow::lockedAndReadOnly()
{
    services::BrowseOptions options;
    // Given in lower case although the table has capitals: names are matched without regard to
    // case.
    options.lockedFields = {u"тк_опер"_s};
    services::BrowseWindow w(*m_c, options);
    const auto editable = [&w](int column) {
        return bool(w.model()->flags(w.model()->index(0, column)) & Qt::ItemIsEditable);
    };
    QVERIFY(!editable(0)); // the key, always
    QVERIFY(editable(1));
    QVERIFY(!editable(4));
    // Locked cells refuse setData as well, not just editing in the grid, so code that skips the
    // flags cannot write them.
    QVERIFY(!w.model()->setData(w.model()->index(0, 4), u"5"_s));
    QVERIFY(!w.model()->setData(w.model()->index(0, 0), u"9"_s));
    options.readOnly = true;
    services::BrowseWindow r(*m_c, options);
    // The same column was editable in the first window, so the difference comes from readOnly
    // alone.
    QVERIFY(!(r.model()->flags(r.model()->index(0, 1)) & Qt::ItemIsEditable));
}

void TestBrowseWindow::deletedRowsMarked()
{
    m_c->goKey(2);
    QVERIFY(m_c->markDeleted());
    m_c->setShowDeleted(true);
    services::BrowseWindow w(*m_c, {});
    QCOMPARE(w.model()->rowCount(), 3);
    // The mark stands in the row header at index 1, the row with key 2, and its neighbour has
    // none.
    QCOMPARE(w.model()->headerData(1, Qt::Vertical).toString(), u"*"_s);
    QCOMPARE(w.model()->headerData(0, Qt::Vertical).toString(), QString());
}

void TestBrowseWindow::oneRecordAtATime()
{
    m_c->goTop();
    services::BrowseOptions options;
    options.oneRecord = true;
    services::BrowseWindow w(*m_c, options);
    QVERIFY(!w.grid());
    // In this mode the editors carry the names of their fields, which is how they are found.
    auto *name = w.findChild<QLineEdit *>(u"Название"_s);
    QVERIFY(name);
    QCOMPARE(name->text(), u"Чай"_s);
    QVERIFY(w.findChild<QLineEdit *>(u"Код"_s)->isReadOnly());
    w.findChild<QPushButton *>(u"Next"_s)->click();
    QCOMPARE(name->text(), u"Кофе"_s);
    QCOMPARE(w.findChild<QLabel *>(u"Position"_s)->text(), u"Запись 2 из 3"_s);
    name->setText(u"Кофе мол"_s);
    // Setting the text does not store it by itself. Moving to another record writes the edit out,
    // and the value is checked in the cursor below.
    w.findChild<QPushButton *>(u"Prev"_s)->click();
    QCOMPARE(name->text(), u"Чай"_s);
    QVERIFY(m_c->goKey(2));
    QCOMPARE(m_c->value(u"Название"_s), Value(u"Кофе мол"_s));
}

void TestBrowseWindow::closesWhenLeftAlone()
{
    services::BrowseOptions options;
    options.timeoutSeconds = 1;
    services::BrowseWindow w(*m_c, options);
    w.show();
    // Keeps the event loop running so that the one-second timer can fire, with time to spare for a
    // slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 3000);
    // Tells a close by the timer from a close by the user.
    QVERIFY(w.timedOut());
}

void TestBrowseWindow::runsModally()
{
    // Set up before BROWSE, which does not return while its window is open.
    ModalAnswerer a;
    QString title;
    a.then([&](QWidget *w) {
        title = w->windowTitle();
        w->close();
    });
    services::BrowseOptions options;
    options.title = u"Проба"_s;
    QVERIFY(!services::BROWSE(*m_c, options));
    // Proves that the queued step ran, so the title really comes from the window.
    QCOMPARE(a.pending(), 0);
    QCOMPARE(title, u"Проба"_s);
}

QTEST_MAIN(TestBrowseWindow)
#include "tst_browsewindow.moc"
