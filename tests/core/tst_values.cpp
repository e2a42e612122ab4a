/*
 * Pins down how a value is reduced to one letter, how strings of those letters are matched, and
 * how arrays, plain objects, the variable registry and error prompts behave. Slots ending in _data
 * only supply rows; Qt Test runs the slot of the same base name once for each row. The remaining
 * slots build what they need themselves. The registry behind core::vars() outlives a slot, so the
 * slot that fills it also clears it.
 */
#include "core/array.h"
#include "core/error.h"
#include "core/signature.h"
#include "core/vars.h"
#include "tests/support/testkit.h"

#include <QObject>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;

class TestValues : public QObject
{
    Q_OBJECT

private slots:
    void letters_data();
    void letters();
    void mixedSignature();
    void callForms();
    void ownArguments();
    void conventions_data();
    void conventions();
    void arrays();
    void plainObjects();
    void registryIgnoresCase();
    void raiseAnswers();
    void kindsAndSettersInPlace();
    void textFromUtf8AsQt();
};

// The case of the letter tells filled from empty: 5 gives N, 0 gives n. Null has a letter of its
// own, x, whatever it was made from.
void TestValues::letters_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("letter");

    QTest::newRow("text") << Value(u"abc"_s) << u"C"_s;
    QTest::newRow("empty text") << Value(QString()) << u"c"_s;
    // Text made of whitespace alone counts as empty, so it shares the letter of a zero-length
    // string.
    QTest::newRow("blanks, tab, CR, LF") << Value(u" \t\r\n "_s) << u"c"_s;
    QTest::newRow("number") << Value(5) << u"N"_s;
    QTest::newRow("zero") << Value(0) << u"n"_s;
    // A fraction between -1 and 0 must not be cut to zero on the way: -0.5 is N, not n.
    QTest::newRow("negative") << Value(-0.5) << u"N"_s;
    QTest::newRow("currency") << Value(core::Currency {12500}) << u"Y"_s;
    QTest::newRow("zero currency") << Value(core::Currency {0}) << u"y"_s;
    QTest::newRow("date") << Value(QDate(2026, 12, 21)) << u"D"_s;
    // An empty date keeps its kind, so it gives d and not the x of null.
    QTest::newRow("empty date") << Value::emptyDate() << u"d"_s;
    QTest::newRow("date-time") << Value(QDateTime(QDate(2026, 1, 1), QTime(1, 2))) << u"T"_s;
    QTest::newRow("empty date-time") << Value::emptyDateTime() << u"t"_s;
    QTest::newRow("true") << Value(true) << u"L"_s;
    QTest::newRow("false") << Value(false) << u"l"_s;
    QTest::newRow("null") << Value() << u"x"_s;
    // An object pointer to nothing reads as null; it is not an empty object with a lower-case
    // letter.
    QTest::newRow("null object") << Value(static_cast<QObject *>(nullptr)) << u"x"_s;
    // Objects and arrays stay upper case even when just created with nothing put in them.
    QTest::newRow("empty plain object") << Value(core::FwObject::create()) << u"O"_s;
    QTest::newRow("array") << Value(core::FwArray::create()) << u"A"_s;
    QTest::newRow("bytes") << Value(core::Blob {"ab"}) << u"Q"_s;
    QTest::newRow("no bytes") << Value(core::Blob {}) << u"q"_s;
}

void TestValues::letters()
{
    QFETCH(Value, value);
    QFETCH(QString, letter);
    QCOMPARE(QString(value.typeLetter()), letter);
}

void TestValues::mixedSignature()
{
    // Declared before the values, so it outlives the pointer they hold.
    QObject obj;
    const Args values {
        u"abc"_s, 0, Value(), QDate(2026, 12, 21), core::FwArray::create(), &obj, false, u"   "_s};
    // One letter for each argument, in order: C for "abc", n for 0, x for null, D, A, O, l for
    // false, and c for the three blanks.
    QCOMPARE(core::signatureOf(values), u"CnxDAOlc"_s);
    // Null is not empty; false is.
    QVERIFY(!Value().isEmpty());
    QVERIFY(Value(false).isEmpty());
}

// In this form the first element is not described: it says how many of the following values to
// describe. 0 means all of them, and a count beyond the end is cut to what is there, so {9, 1, 2}
// gives NN.
void TestValues::callForms()
{
    QCOMPARE(core::cPCOUNT(Args {0}), QString());
    QCOMPARE(core::cPCOUNT(Args {2, u"a"_s, u"b"_s, u"c"_s}), u"CC"_s);
    QCOMPARE(core::cPCOUNT(Args {0, u"a"_s, u"b"_s, u"c"_s}), u"CCC"_s);
    QCOMPARE(core::cPCOUNT(Args {0, 5}), u"N"_s);
    QCOMPARE(core::cPCOUNT(Args {9, 1, 2}), u"NN"_s);
    // at most ten values are described
    Args many {0};
    for (int i = 0; i < 12; ++i)
        many.append(1);
    QCOMPARE(core::cPCOUNT(many).size(), 10);
}

// Here the count comes separately and the list holds only real arguments. A count larger than the
// list pads with l, the letter of false: 3 over two values gives CNl. A count of 0 gives nothing,
// unlike the leading 0 of the one-argument form, which means all.
void TestValues::ownArguments()
{
    const Args received {u"x"_s, 5};
    QCOMPARE(core::cPCOUNT(received, 2), u"CN"_s);
    QCOMPARE(core::cPCOUNT(received, 3), u"CNl"_s);
    QCOMPARE(core::cPCOUNT(received, 0), QString());
    // the tail after a leading fixed parameter
    QCOMPARE(core::cPCOUNT(received.mid(1), received.size() - 1), u"N"_s);
}

// The rows fix where case matters. Prefix and whole matches ignore it (nC passes for NC), while
// exact, pattern and member matches tell c from C.
void TestValues::conventions_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("sig");
    QTest::addColumn<QString>("letters");
    QTest::addColumn<bool>("passes");

    QTest::newRow("prefix Nc N") << u"prefix"_s << u"Nc"_s << u"N"_s << true;
    QTest::newRow("prefix nC NC") << u"prefix"_s << u"nC"_s << u"NC"_s << true;
    QTest::newRow("prefix N NC") << u"prefix"_s << u"N"_s << u"NC"_s << false;
    // Asking for no letters at all is met by whatever signature there is.
    QTest::newRow("prefix empty letters") << u"prefix"_s << u"CN"_s << QString() << true;
    // The trailing blank in the letters marks the end of the signature: OCC has a third letter
    // where the blank stands, so it fails, while Oc ends there and passes.
    QTest::newRow("whole OCC OC") << u"whole"_s << u"OCC"_s << u"OC "_s << false;
    QTest::newRow("whole Oc OC") << u"whole"_s << u"Oc"_s << u"OC "_s << true;
    QTest::newRow("whole c c") << u"whole"_s << u"C"_s << u"c "_s << true;
    // Positions count from 1, so the fifth letter of CCCNc is the final c, which is not C. A
    // position past the end fails without an error.
    QTest::newRow("exact 5 of CCCNc") << u"exact5"_s << u"CCCNc"_s << u"C"_s << false;
    QTest::newRow("exact 5 of CCCNC") << u"exact5"_s << u"CCCNC"_s << u"C"_s << true;
    QTest::newRow("exact beyond end") << u"exact5"_s << u"CC"_s << u"C"_s << false;
    // In a pattern ? stands for one letter, whatever it is, and * for the rest, which may be
    // empty: CC* accepts CC.
    QTest::newRow("pattern N?C") << u"pattern"_s << u"NxC"_s << u"N?C"_s << true;
    QTest::newRow("pattern N?C empty text") << u"pattern"_s << u"Nxc"_s << u"N?C"_s << false;
    QTest::newRow("pattern cc*") << u"pattern"_s << u"ccNL"_s << u"cc*"_s << true;
    QTest::newRow("pattern Cc* vs CC") << u"pattern"_s << u"CCN"_s << u"Cc*"_s << false;
    QTest::newRow("pattern star empty") << u"pattern"_s << u"CC"_s << u"CC*"_s << true;
    QTest::newRow("member N in CN?") << u"member"_s << u"N"_s << u"CN?"_s << true;
    QTest::newRow("member n in CN") << u"member"_s << u"n"_s << u"CN"_s << false;
}

void TestValues::conventions()
{
    QFETCH(QString, kind);
    QFETCH(QString, sig);
    QFETCH(QString, letters);
    QFETCH(bool, passes);
    bool r = false;
    // The kind column picks the matcher. A new kind needs its own branch, because the final else
    // runs every other name as a member check.
    if (kind == u"prefix")
        r = core::sigPrefix(sig, letters);
    else if (kind == u"whole")
        r = core::sigWhole(sig, letters);
    else if (kind == u"exact5")
        r = core::sigExact(sig, 5, letters.at(0));
    else if (kind == u"pattern")
        r = core::sigPattern(sig, letters);
    else
        r = core::sigMember(sig.at(0), letters);
    QCOMPARE(r, passes);
}

void TestValues::arrays()
{
    // A new array is never without cells: it has one element holding empty text, and that state is
    // what isEmptyArray() reports.
    auto empty = core::FwArray::create();
    QVERIFY(empty->isEmptyArray());
    QCOMPARE(empty->count(), 1);
    QCOMPARE(empty->at(1), Value(QString()));

    // Two rows by three columns, counted from 1 and stored row by row, so cell (2, 3) is element
    // (2 - 1) * 3 + 3 = 6.
    auto a = core::FwArray::create(2, 3);
    a->set(2, 3, u"z"_s);
    QCOMPARE(a->at(6), Value(u"z"_s));
    QVERIFY(!a->validCell(3, 1));
    QVERIFY(!a->validCell(1, 4));
    // shared by reference
    Value v(a);
    v.toArray()->set(1, 1, 7);
    QCOMPARE(a->at(1, 1), Value(7));
    // Inserting adds a row and pushes the others down without dropping the last: z moves from (2,
    // 3) to (3, 3), and removing row 1 brings the 7 back to (1, 1).
    a->insertRow(1);
    QCOMPARE(a->rows(), 3);
    QCOMPARE(a->at(3, 3), Value(u"z"_s));
    a->removeRow(1);
    QCOMPARE(a->at(1, 1), Value(7));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, a->at(0));
}

void TestValues::plainObjects()
{
    auto o = core::FwObject::create();
    o->set(u"Имя"_s, u"a"_s);
    o->set(u"Код"_s, 1);
    // The name matches the first property without regard to case, so the value is replaced, while
    // the spelling and place from the first set stay.
    o->set(u"ИМЯ"_s, u"b"_s);
    QCOMPARE(o->names(), (QStringList {u"Имя"_s, u"Код"_s}));
    QCOMPARE(o->get(u"имя"_s), Value(u"b"_s));
    QVERIFY(o->get(u"нет"_s).isNull());
    // Properties of a clone are separate: the 2 set in the copy leaves 1 in the original.
    auto copy = o->clone();
    copy->set(u"код"_s, 2);
    QCOMPARE(o->get(u"Код"_s), Value(1));
}

void TestValues::registryIgnoresCase()
{
    core::vars().set(u"CASHIER_КодСотрудн"_s, 5);
    QVERIFY(core::vars().exists(u"cashier_кодсотрудн"_s));
    QCOMPARE(core::vars().get(u"CASHIER_КОДСОТРУДН"_s), Value(5));
    auto arr = core::FwArray::create(3, 0);
    core::vars().set(u"Массив"_s, arr);
    QCOMPARE(core::vars().array(u"МАССИВ"_s), arr);
    // Asking for an array where the variable holds a number gives a null reference.
    QVERIFY(core::vars().array(u"cashier_кодсотрудн"_s) == nullptr);
    core::vars().clear();
}

void TestValues::raiseAnswers()
{
    testkit::ScriptedErrors errors {core::ErrorChoice::Retry, core::ErrorChoice::Ignore};
    int steps = 0;
    // The step would succeed only on its fifth call. The first failure is answered by Retry and
    // the second by Ignore, so it stops after two calls and reports false, with the message raised
    // once per failure.
    const bool ok = core::attempt([&] { return ++steps == 5; }, u"Не вышло"_s);
    QVERIFY(!ok);
    QCOMPARE(steps, 2); // retried once, then ignored
    QCOMPARE(errors.messages(), (QStringList {u"Не вышло"_s, u"Не вышло"_s}));

    // Queued before the call, since fail() takes its answer while it runs; Abort leaves it as an
    // exception.
    errors.push(core::ErrorChoice::Abort);
    QVERIFY_THROWS_EXCEPTION(core::AbortError, core::fail(u"Неверный вызов"_s));
}

// Every alternative reads as its kind (references to nothing as null), and a
// value set in place takes the new kind whatever it held.
void TestValues::kindsAndSettersInPlace()
{
    using K = Value::Kind;
    QCOMPARE(Value().kind(), K::Null);
    QCOMPARE(Value(true).kind(), K::Logical);
    QCOMPARE(Value(2.5).kind(), K::Number);
    QCOMPARE(Value(core::Currency {1}).kind(), K::Currency);
    QCOMPARE(Value(u"a"_s).kind(), K::Text);
    QCOMPARE(Value::emptyDate().kind(), K::Date);
    QCOMPARE(Value::emptyDateTime().kind(), K::DateTime);
    QCOMPARE(Value(core::ObjRef()).kind(), K::Null);
    QCOMPARE(Value(core::ArrayRef()).kind(), K::Null);
    QCOMPARE(Value(core::Blob {QByteArray("x")}).kind(), K::Blob);
    Value v(u"text"_s);
    v.setNumber(3.0);
    QVERIFY(v.isNumber());
    QCOMPARE(v.toDouble(), 3.0);
    v.setText(u"другой"_s);
    QCOMPARE(v.toString(), u"другой"_s);
    QString shared = v.toString();
    v.setText(u"третий"_s);
    QCOMPARE(shared, u"другой"_s); // the text given out keeps its own
    v.setDate(QDate(2026, 12, 26));
    QCOMPARE(v.toDate(), QDate(2026, 12, 26));
    // An invalid QDate makes the value an empty date; it does not turn it into null.
    v.setDate(QDate());
    QVERIFY(v.isDate());
    QVERIFY(v.isEmpty());
    v.setNumber(0.0);
    QVERIFY(!v.isDate());
    QVERIFY(v.isNumber());
}

// Text set from UTF-8, over a text held or anew, reads as QString::fromUtf8
// reads it: invalid and longer sequences, a byte order mark, NUL.
void TestValues::textFromUtf8AsQt()
{
    // The fixed seed repeats the same inputs on each run, so a failing round can be reproduced.
    QRandomGenerator gen(11);
    // Each round writes over what the last one left, longer or shorter, so a stale tail or length
    // would show up here but not in the fresh value.
    Value reused(u"начальный текст, длиннее прочих"_s);
    for (int i = 0; i < 20000; ++i) {
        QByteArray b = i % 9 == 0 ? QByteArray("\xEF\xBB\xBF") : QByteArray();
        // Between 0 and 13 bytes, so empty input is covered too.
        const int n = int(gen.bounded(14));
        for (int k = 0; k < n; ++k) {
            // Pure random bytes would seldom form a sequence, so lead and continuation bytes are
            // drawn often. 0xD0 followed by 0x9F decodes to one Cyrillic letter, while 0xD0
            // followed by 'a' is a broken sequence.
            const quint32 r = gen.bounded(6);
            b.append(char(r == 0 ? gen.bounded(256)
                    : r == 1     ? 'a' + gen.bounded(26)
                    : r == 2     ? 0xD0 + gen.bounded(2)
                    : r == 3     ? 0xC0 + gen.bounded(4)
                    : r == 4     ? 0xE0 + gen.bounded(16)
                                 : 0x80 + gen.bounded(64)));
        }
        const QString expected = QString::fromUtf8(b);
        Value fresh;
        fresh.setTextFromUtf8(b);
        QCOMPARE(fresh.toString(), expected);
        reused.setTextFromUtf8(b);
        QCOMPARE(reused.toString(), expected);
    }
    reused.setTextFromUtf8("длинный текст");
    const QString kept = reused.toString(); // shared: written anew, not over
    reused.setTextFromUtf8("Товар");
    QCOMPARE(reused.toString(), u"Товар"_s);
    QCOMPARE(kept, u"длинный текст"_s);
    // The length is passed explicitly because a view built from the literal alone would end at the
    // NUL.
    reused.setTextFromUtf8(QByteArrayView("a\0b", 3));
    QCOMPARE(reused.toString(), QString::fromUtf8(QByteArrayView("a\0b", 3)));
}

// Runs with QCoreApplication, so no display is needed. The moc include that follows is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestValues)
#include "tst_values.moc"
