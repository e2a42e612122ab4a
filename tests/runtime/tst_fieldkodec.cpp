/*
 * Pins down how a record's fields are enciphered, signed and checksummed before storage, and how
 * they are read back. setUp() names the fields for each treatment, _кодек_ with 1 turns a clear
 * record into a stored copy, and without the 1 it decodes and sets испорчена if the checksum does
 * not match. Some tests go through whole records, others call the codec for a single value
 * directly. Enciphering draws on the random sequence shared by the whole program, and the key can
 * come from the settings file, so the last two tests touch state outside the codec object.
 */
#include "runtime/fieldkodec.h"

#include "core/array.h"
#include "core/random.h"
#include "core/settingsstore.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Value;
using runtime::FieldKodec;

namespace {

// "Иванов Иван" as every build has stored it.
const QString kStoredIvanov = u"\u043D\"\u0449.0&6\u04462\u0432\u0426"_s;

// Holds text, number, date and logical fields, so that the checksum is tried on each of these
// types. КС starts at 0 and is filled in by encoding.
core::PlainRef clientRecord()
{
    auto r = core::FwObject::create();
    r->set(u"УН"_s, 7);
    r->set(u"ФИО"_s, u"Иванов Иван Иванович"_s);
    r->set(u"Телефон"_s, u"+7 (901) 123-45-67"_s);
    r->set(u"Пароль"_s, u"секрет"_s);
    r->set(u"Сумма"_s, 1234.56);
    r->set(u"Дата"_s, QDate(2026, 12, 21));
    r->set(u"Оплачено"_s, true);
    r->set(u"КС"_s, 0);
    return r;
}

// The blanks around the commas are deliberate: "Сумма " must still find the field Сумма, or
// changing the sum would go unnoticed in tampering(). Пароль is both signed and protected, so its
// checksum part must agree whether it is taken from the clear text or from the stored number.
void setUp(FieldKodec &k)
{
    k.шифрованные = u"ФИО, телефон"_s;
    k.сигнатурные = u"Пароль"_s;
    k.защищенныекс = u"ФИО,Сумма ,Дата,Оплачено,Пароль"_s;
    k.кс = u"КС"_s;
}

} // namespace

class TestFieldKodec : public QObject
{
    Q_OBJECT

private slots:
    void alphabet();
    void roundTrip();
    void sameTextSameStored();
    void outsideAlphabet();
    void tampering_data();
    void tampering();
    void deletedRecord();
    void signatures();
    void withoutChecksum();
    void assignments();
    void storedFormIsFixed();
    void keyFromSettings();
};

void TestFieldKodec::alphabet()
{
    const QString a = FieldKodec::kAlphabet;
    // QSet drops duplicates, so the two sizes agree only if no character repeats.
    QCOMPARE(QSet<QChar>(a.begin(), a.end()).size(), a.size()); // each character once
    FieldKodec k;
    QCOMPARE(k.шифрование_строка, a);
    QCOMPARE(k.шифрование, FieldKodec::kDefaultKey);
}

void TestFieldKodec::roundTrip()
{
    FieldKodec k;
    setUp(k);
    const core::PlainRef clear = clientRecord();
    const core::PlainRef stored = k._кодек_(clear, 1).toPlain();
    // Encoding returns a new record and leaves its argument alone, which lets other tests encode
    // or decode the same record several times.
    QVERIFY(stored && stored != clear);
    QCOMPARE(clear->get(u"ФИО"_s), Value(u"Иванов Иван Иванович"_s)); // the record itself stays
    const QString fio = stored->get(u"ФИО"_s).toString();
    // Enciphering keeps the length: 6 + 1 + 4 + 1 + 8 = 20 characters, so the stored text needs no
    // wider field.
    QCOMPARE(fio.size(), 20);
    QVERIFY(fio != u"Иванов Иван Иванович"_s);
    const double password = stored->get(u"Пароль"_s).toDouble();
    // The signature of a text that is not empty fits a positive 32-bit integer; 0 is left for the
    // empty text, as signatures() shows.
    QVERIFY(password >= 1 && password <= 2147483647);
    QVERIFY(stored->get(u"КС"_s).toDouble() > 0);

    // A second codec with the same setup proves that decoding needs nothing remembered from
    // encoding.
    FieldKodec reader;
    setUp(reader);
    const core::PlainRef back = reader._кодек_(stored).toPlain();
    QVERIFY(!reader.испорчена);
    QCOMPARE(back->get(u"ФИО"_s), Value(u"Иванов Иван Иванович"_s));
    QCOMPARE(back->get(u"Телефон"_s), Value(u"+7 (901) 123-45-67"_s));
    QCOMPARE(back->get(u"Пароль"_s), Value(password)); // signatures stay as stored
    QCOMPARE(back->get(u"Сумма"_s), Value(1234.56));
    QVERIFY(k._кодек_(Value()).isNull());
}

void TestFieldKodec::sameTextSameStored()
{
    FieldKodec k;
    k.шифрованные = u"А,Б"_s;
    auto r = core::FwObject::create();
    r->set(u"А"_s, u"Петров"_s);
    r->set(u"Б"_s, u"Петров"_s);
    const core::PlainRef once = k._кодек_(r, 1).toPlain();
    const core::PlainRef twice = k._кодек_(r, 1).toPlain();
    // Neither the field's name nor its place in the record enters the stored text, and a second
    // run gives the same result.
    QCOMPARE(once->get(u"А"_s), once->get(u"Б"_s));
    QCOMPARE(once->get(u"А"_s), twice->get(u"А"_s));
}

void TestFieldKodec::outsideAlphabet()
{
    FieldKodec k;
    const QString clear = u"ab~cd|ef\tg"_s;
    const QString stored = k._кодек_шифрованные(clear, 1).toString();
    QCOMPARE(stored.size(), clear.size());
    // Characters missing from the alphabet stay as they are and in place, here at positions 2, 5
    // and 8, in both directions.
    QCOMPARE(stored.at(2), u'~');
    QCOMPARE(stored.at(5), u'|');
    QCOMPARE(stored.at(8), u'\t');
    QCOMPARE(k._кодек_шифрованные(stored, 0).toString(), clear);
    QCOMPARE(k._кодек_шифрованные(QString(), 1), Value(QString()));
    QCOMPARE(k._кодек_шифрованные(5, 1), Value(5)); // only texts are enciphered
}

void TestFieldKodec::tampering_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<Value>("value");
    QTest::addColumn<bool>("damaged");

    QTest::newRow("checksum") << u"КС"_s << Value(1.0) << true;
    QTest::newRow("protected number") << u"Сумма"_s << Value(1234.57) << true;
    QTest::newRow("protected date") << u"Дата"_s << Value(QDate(2026, 12, 22)) << true;
    QTest::newRow("protected logical") << u"Оплачено"_s << Value(false) << true;
    // What counts is the value, not the fact of writing: putting the same 1234.56 back is not
    // damage.
    QTest::newRow("same value") << u"Сумма"_s << Value(1234.56) << false;
    // Телефон is enciphered but not in the protected list, so the checksum does not cover it.
    QTest::newRow("unprotected") << u"Телефон"_s << Value(u"x"_s) << false;
}

void TestFieldKodec::tampering()
{
    QFETCH(QString, field);
    QFETCH(Value, value);
    QFETCH(bool, damaged);
    FieldKodec k;
    setUp(k);
    const core::PlainRef stored = k._кодек_(clientRecord(), 1).toPlain();
    // The change is made to the stored copy, after its checksum has been computed.
    stored->set(field, value);
    k._кодек_(stored);
    QCOMPARE(k.испорчена, damaged);
}

void TestFieldKodec::deletedRecord()
{
    FieldKodec k;
    setUp(k);
    // The deletion mark enters the checksum, so a record encoded as deleted reads as damaged once
    // the mark is taken off.
    k.удалена = true;
    const core::PlainRef stored = k._кодек_(clientRecord(), 1).toPlain();
    k._кодек_(stored);
    QVERIFY(!k.испорчена);
    k.удалена = false;
    k._кодек_(stored);
    QVERIFY(k.испорчена);
    // A sum of 0 is the same either way.
    auto empty = core::FwObject::create();
    empty->set(u"ФИО"_s, QString());
    empty->set(u"КС"_s, 0);
    k.удалена = true;
    const core::PlainRef zero = k._кодек_(empty, 1).toPlain();
    QCOMPARE(zero->get(u"КС"_s), Value(0.0));
    k.удалена = false;
    k._кодек_(zero);
    // The flag was true a few steps earlier; it must not stick to a codec that is used again.
    QVERIFY(!k.испорчена);
}

void TestFieldKodec::signatures()
{
    FieldKodec k;
    k.сигнатурные = u"Пароль"_s;
    auto r = core::FwObject::create();
    r->set(u"Пароль"_s, QString());
    QCOMPARE(k._кодек_(r, 1).toPlain()->get(u"Пароль"_s), Value(0.0));
    // A number in a signed field is taken for a finished signature; signing it again would change
    // the password's signature each time the record is stored.
    r->set(u"Пароль"_s, 123456.0); // a signature carried over stays
    QCOMPARE(k._кодек_(r, 1).toPlain()->get(u"Пароль"_s), Value(123456.0));
    // A signature cannot be turned back into its text, so decoding yields nine asterisks for a set
    // password and an empty text for 0.
    QCOMPARE(k._кодек_сигнатурные(123456.0, 0), Value(u"*********"_s));
    QCOMPARE(k._кодек_сигнатурные(0.0, 0), Value(QString()));
    // The generator chooses the tap list.
    const Value plain = k._кодек_сигнатурные(u"секрет"_s, 1);
    k.сигнатура = u"генератор"_s;
    QVERIFY(k._кодек_сигнатурные(u"секрет"_s, 1) != plain);
    // An empty third argument overrides сигнатура and gives the same result as a codec without a
    // generator.
    QCOMPARE(k._кодек_сигнатурные(u"секрет"_s, 1, QString()), plain);
    // Checksum parts ignore сигнатура, which is still set here, and also trailing blanks, so
    // padded text does not look damaged.
    QCOMPARE(k._кодек_защищенныекс(u"секрет  "_s), plain);
    QCOMPARE(k._кодек_защищенныекс(QDate()), Value(0.0));
    // The decimal point does not take part: 12.5 gives the same number as the text "125".
    QCOMPARE(k._кодек_защищенныекс(12.5), k._кодек_сигнатурные(u"125"_s, 1, QString()));
}

void TestFieldKodec::withoutChecksum()
{
    FieldKodec k;
    setUp(k);
    k.кс.clear();
    const core::PlainRef stored = k._кодек_(clientRecord(), 1).toPlain();
    // With no checksum field named, encoding leaves КС at 0 and decoding has nothing to compare,
    // so even a changed protected sum passes.
    QCOMPARE(stored->get(u"КС"_s), Value(0));
    stored->set(u"Сумма"_s, 1.0);
    k._кодек_(stored);
    QVERIFY(!k.испорчена);
}

void TestFieldKodec::assignments()
{
    FieldKodec k;
    setUp(k);
    // Setting either form makes the other available: the clear record gives the stored one here,
    // and the reader below goes the opposite way.
    k.setЗапись_декодированная(clientRecord());
    const core::PlainRef stored = k.запись_кодированная().toPlain();
    QVERIFY(stored);
    QVERIFY(stored->get(u"ФИО"_s) != Value(u"Иванов Иван Иванович"_s));
    QCOMPARE(k.запись_декодированная().toPlain()->get(u"ФИО"_s), Value(u"Иванов Иван Иванович"_s));
    FieldKodec reader;
    setUp(reader);
    reader.setЗапись_кодированная(stored);
    QCOMPARE(
        reader.запись_декодированная().toPlain()->get(u"ФИО"_s), Value(u"Иванов Иван Иванович"_s));
    QVERIFY(!reader.испорчена);
    // A null record must also clear the other form, or the previous client's data would remain
    // readable.
    reader.setЗапись_кодированная(Value());
    QVERIFY(reader.запись_декодированная().isNull());
}

void TestFieldKodec::storedFormIsFixed()
{
    // Records stored by earlier runs must keep decoding: the stored form of
    // a text never changes.
    FieldKodec k;
    const QString stored = k._кодек_шифрованные(u"Иванов Иван"_s, 1).toString();
    QCOMPARE(stored, kStoredIvanov);
    QCOMPARE(k._кодек_шифрованные(kStoredIvanov, 0), Value(u"Иванов Иван"_s));
    // The codec reseeds the program's one sequence: after one character the
    // sequence goes on from its second number.
    k._кодек_шифрованные(u"x"_s, 1);
    // Enciphering one character uses up one number, so this is the second after the reseed. Code
    // that relies on the shared sequence must therefore expect each codec call to restart it.
    const quint32 next = core::nextRandom16();
    core::reseedRandom(FieldKodec::kDefaultKey);
    core::nextRandom16();
    QCOMPARE(core::nextRandom16(), next);
}

void TestFieldKodec::keyFromSettings()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"user.ini"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(u"[User]\r\nКлючКодекаПолей = 12345\r\n"_s.toUtf8());
    // Closing flushes the buffered text, so the settings code finds the key in the file.
    f.close();
    QCOMPARE(core::SetGetPropFILE({false, u"User"_s, path}), Value(false));
    // The key is taken when the codec is created, so the settings file can be switched off before
    // the checks. Leaving it on would give builtIn below the key 12345 too.
    FieldKodec k;
    core::SetGetPropFILE({});
    QCOMPARE(k.шифрование, qint64(12345));
    const QString stored = k._кодек_шифрованные(u"Иванов Иван"_s, 1).toString();
    QVERIFY(stored != kStoredIvanov);
    FieldKodec builtIn;
    QCOMPARE(builtIn.шифрование, FieldKodec::kDefaultKey);
}

QTEST_GUILESS_MAIN(TestFieldKodec)
#include "tst_fieldkodec.moc"
