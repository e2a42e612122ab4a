/*
 * Checks how runtime::bind_value carries values and events between two controls. A fake control
 * writes each event it fires to a log shared by both sides and then runs the handlers the binder
 * attached, so the log shows the order in which a change travels and where it stops. The tests
 * change one side, by typing, by code or by a bare event, and compare the other side's value and
 * the log.
 */
#include "runtime/bindvalue.h"

#include <QTest>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using core::Value;
using runtime::BindEvent;

// A control with a value and the three events, each running its own code
// and then the handlers bound after it.
class FakeControl : public QObject, public runtime::Bindable
{
public:
    explicit FakeControl(QString name)
        : m_name(std::move(name))
    {
    }

    QObject *bindableObject() override { return this; }
    Value bindableValue() const override { return value; }
    void assignBindableValue(const Value &v) override
    {
        value = v;
        fire(BindEvent::ProgrammaticChange, {});
    }
    void raiseBindEvent(BindEvent e, const core::Args &args) override { fire(e, args); }
    int bindEvent(BindEvent e, std::function<void(const core::Args &)> h) override
    {
        // Ids start at 1 and are not reused; the map is ordered by id, so handlers run in the
        // order they were bound.
        m_handlers[++m_next] = {e, std::move(h)};
        return m_next;
    }
    void unbindEvent(int id) override { m_handlers.erase(id); }

    // The user types a value.
    void type(const Value &v)
    {
        value = v;
        fire(BindEvent::InteractiveChange, {});
    }
    void fire(BindEvent e, const core::Args &args)
    {
        // Logged before the handlers run, as name:event:argument count, so a cause stands before
        // its effects; "b:2:2" is b's validation with two arguments.
        log << m_name + u':' + QString::number(int(e)) + u':' + QString::number(args.size());
        // Handlers run from a copy, so one that binds or unbinds meanwhile cannot break this loop.
        auto copy = m_handlers;
        for (auto &[id, h] : copy)
            if (h.first == e)
                h.second(args);
    }

    Value value = 0;
    static inline QStringList log;

private:
    QString m_name;
    std::map<int, std::pair<BindEvent, std::function<void(const core::Args &)>>> m_handlers;
    int m_next = 0;
};

class TestBindValue : public QObject
{
    Q_OBJECT

private slots:
    void init() { FakeControl::log.clear(); }
    void userChangeIsPassedOnce();
    void codeChangeComesBack();
    void validationWithArguments();
    void oneSidedBinderPassesNothing();
    void destroyedBinderUnbinds();
    void releasedControl();
};

void TestBindValue::userChangeIsPassedOnce()
{
    FakeControl a(u"a"_s), b(u"b"_s);
    runtime::bind_value binder(&a, &b);
    a.type(u"x"_s);
    QCOMPARE(b.value, Value(u"x"_s));
    // a's change; b's programmatic change from the copy; b's interactive change once.
    QCOMPARE(FakeControl::log, (QStringList {u"a:1:0"_s, u"b:0:0"_s, u"b:1:0"_s}));
    QVERIFY(!binder.стоп());
}

void TestBindValue::codeChangeComesBack()
{
    FakeControl a(u"a"_s), b(u"b"_s);
    runtime::bind_value binder(&a, &b);
    // The log ends after a's change: the copy into a does not travel back to b.
    b.assignBindableValue(7);
    QCOMPARE(a.value, Value(7));
    QCOMPARE(FakeControl::log, (QStringList {u"b:0:0"_s, u"a:0:0"_s}));
    // With arguments the programmatic-change method is called with them.
    FakeControl::log.clear();
    // Set directly, so nothing is logged until the event below is fired.
    b.value = 8;
    b.fire(BindEvent::ProgrammaticChange, {1});
    QCOMPARE(a.value, Value(8));
    QCOMPARE(FakeControl::log, (QStringList {u"b:0:1"_s, u"a:0:0"_s, u"a:0:1"_s}));
}

void TestBindValue::validationWithArguments()
{
    FakeControl a(u"a"_s), b(u"b"_s);
    runtime::bind_value binder(&a, &b);
    a.value = 3;
    a.fire(BindEvent::Validation, {1, 2});
    QCOMPARE(b.value, Value(3));
    QCOMPARE(FakeControl::log.last(), u"b:2:2"_s);
}

void TestBindValue::oneSidedBinderPassesNothing()
{
    FakeControl a(u"a"_s);
    runtime::bind_value binder(&a, nullptr);
    a.type(5);
    QCOMPARE(FakeControl::log, QStringList {u"a:1:0"_s});
}

void TestBindValue::destroyedBinderUnbinds()
{
    FakeControl a(u"a"_s), b(u"b"_s);
    {
        // The binder dies first, at the end of this block; were it still bound, typing 6 into b
        // would also change a.
        runtime::bind_value binder(&a, &b);
    }
    a.type(5);
    b.type(6);
    QCOMPARE(a.value, Value(5));
    QCOMPARE(b.value, Value(6));
}

void TestBindValue::releasedControl()
{
    FakeControl a(u"a"_s);
    auto b = std::make_unique<FakeControl>(u"b"_s);
    runtime::bind_value binder(&a, b.get());
    b.reset();
    a.type(5); // the other side is gone: nothing passed, no crash
    QCOMPARE(FakeControl::log, QStringList {u"a:1:0"_s});
}

QTEST_GUILESS_MAIN(TestBindValue)
#include "tst_bindvalue.moc"
