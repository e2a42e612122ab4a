/*
 * Checks a store that keeps objects in numbered rows under names and lets go of them again. Its
 * one general call, objptr(), picks the operation from the number and kind of its arguments, while
 * store(), find() and release() do the same work directly. Released or deleted objects leave blank
 * rows behind, which count() still includes and a later store may take over.
 */
#include "runtime/objstore.h"

#include "core/array.h"
#include "tests/support/testkit.h"

#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;
using core::Value;

class Releasable : public QObject
{
    Q_OBJECT
public:
    int released = 0;
    // Invokable, so that the store can find and call it by name.
    Q_INVOKABLE void Release() { ++released; }
};

class TestObjStore : public QObject
{
    Q_OBJECT

private slots:
    void lookupAndCount();
    void newerWins();
    void deadObjectsAreBlankedAndReused();
    void releaseForms();
    void wrongCalls_data();
    void wrongCalls();
    void releaseAll();
};

void TestObjStore::lookupAndCount()
{
    runtime::ObjectStore s;
    QCOMPARE(s.objptr({}), Value(0));
    auto a = core::FwObject::create();
    // A name with an object stores it. The name is trimmed and put in upper case, which is why any
    // spelling finds it and row -1 answers "ФОРМА".
    QCOMPARE(s.objptr({u"  Форма "_s, a}), Value(1));
    QCOMPARE(s.objptr({u"ФОРМА"_s}), Value(a));
    QCOMPARE(s.objptr({u"форма"_s}), Value(a));
    QVERIFY(s.objptr({u"нет"_s}).isNull());
    QVERIFY(s.objptr({QString()}).isNull());
    // A positive number gives the object of that row, a negative one its name. Past the last row
    // the answers are null and an empty string.
    QCOMPARE(s.objptr({1}), Value(a));
    QCOMPARE(s.objptr({-1}), Value(u"ФОРМА"_s));
    QVERIFY(s.objptr({2}).isNull());
    QCOMPARE(s.objptr({-2}), Value(QString()));
    // Three stored, one released: the count keeps the blank row.
    s.objptr({u"Б"_s, core::FwObject::create()});
    s.objptr({u"В"_s, core::FwObject::create()});
    // A name with 0 releases the object.
    QCOMPARE(s.objptr({u"Б"_s, 0}), Value(true));
    QCOMPARE(s.count(), 3);
    // Releasing a name not stored answers false.
    QCOMPARE(s.objptr({u"нет"_s, 0}), Value(false));
}

void TestObjStore::newerWins()
{
    // Two stores of one name within the same second: the later one is found.
    runtime::ObjectStore s;
    auto older = core::FwObject::create();
    auto newer = core::FwObject::create();
    s.store(u"X"_s, older);
    s.store(u"X"_s, newer);
    QCOMPARE(s.find(u"x"_s), Value(newer));
    // One release covers all rows of the name; the older object does not come back into view.
    QCOMPARE(s.objptr({u"X"_s, 0}), Value(true));
    QVERIFY(s.find(u"x"_s).isNull());
    QCOMPARE(older.use_count(), 1); // the store let go of both
}

void TestObjStore::deadObjectsAreBlankedAndReused()
{
    runtime::ObjectStore s;
    auto *w = new QWidget;
    s.store(u"Main"_s, w);
    delete w; // the user closed the form
    QVERIFY(s.find(u"MAIN"_s).isNull());
    // The blank row is reused by the next store.
    QCOMPARE(s.store(u"Other"_s, core::FwObject::create()), 1);
    QCOMPARE(s.count(), 1);
}

void TestObjStore::releaseForms()
{
    runtime::ObjectStore s;
    Releasable r;
    s.store(u"R"_s, &r);
    QVERIFY(s.release(u"R"_s));
    // An object with a Release method is asked to release itself, once.
    QCOMPARE(r.released, 1);

    QPointer<QWidget> w = new QWidget;
    w->show();
    s.store(u"W"_s, w.data());
    QVERIFY(s.release(u"w"_s));
    QVERIFY(!w->isVisible());
    // The widget is hidden at once but deleted later; with no event loop running, the deferred
    // deletion has to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w.isNull());

    // A plain object without release and parent: only its row is blanked.
    auto plain = core::FwObject::create();
    s.store(u"P"_s, plain);
    QVERIFY(s.release(u"P"_s));
    QCOMPARE(plain.use_count(), 1);
}

void TestObjStore::wrongCalls_data()
{
    QTest::addColumn<core::Args>("args");
    // Zero is neither a row nor a negated row, as rows start at 1.
    QTest::newRow("zero alone") << core::Args {0};
    QTest::newRow("logical") << core::Args {true};
    QTest::newRow("empty name with object") << core::Args {QString(), core::FwObject::create()};
    QTest::newRow("name with null") << core::Args {u"a"_s, Value()};
    QTest::newRow("number with object") << core::Args {1, core::FwObject::create()};
    QTest::newRow("three arguments") << core::Args {1, 2, 3};
}

void TestObjStore::wrongCalls()
{
    QFETCH(core::Args, args);
    testkit::ScriptedErrors errors;
    runtime::ObjectStore s;
    // Each wrong call answers false, reports one error and stores nothing.
    QCOMPARE(s.objptr(args), Value(false));
    QCOMPARE(errors.messages(), QStringList {u"Неверное обращение"_s});
    QCOMPARE(s.count(), 0);
}

void TestObjStore::releaseAll()
{
    runtime::ObjectStore s;
    Releasable a, b;
    s.store(u"A"_s, &a);
    s.store(u"B"_s, &b);
    QVERIFY(s.releaseAll());
    QCOMPARE(a.released + b.released, 2);
    // False when nothing is left to release.
    QVERIFY(!s.releaseAll());
}

QTEST_MAIN(TestObjStore)
#include "tst_objstore.moc"
