/*
 * Drives the reference-book forms through their widgets and checks what reaches the database. A
 * test that saves first queues a handler for the modal window and then calls openRecordForm; the
 * handler types and presses buttons while that call waits, and afterwards the stored row is read
 * through the fixture. Other tests build a form directly to check its fields, input limits and
 * password box. The fixture is set up anew for each test, and the row counts rely on that.
 */
#include "controls/datebox.h"
#include "services/netnames.h"
#include "shop/forms/firma_i.h"
#include "shop/forms/firma_p.h"
#include "shop/forms/kateg_t.h"
#include "shop/forms/klienty.h"
#include "shop/forms/sotrud.h"
#include "shop/forms/strana_p.h"
#include "shop/forms/tovary.h"
#include "shop/login.h"
#include "shop/privatesession.h"
#include "tests/shop/formfixture.h"

#include <QLabel>
#include <QLineEdit>

#include <functional>

using namespace Qt::StringLiterals;
using core::Value;
using formtest::answerBox;
using formtest::member;
using formtest::onNextModal;
using formtest::press;
using formtest::type;
using testkit::ModalAnswerer;

namespace {

// Gives a function that makes the named form, so the data rows can hold plain text. A name not
// listed here gives the employee form, so a misspelt row would test that one. The caller owns the
// new object.
std::function<shop::FormWizStd *()> maker(const QString &form)
{
    if (form == u"Firma_i"_s)
        return [] { return new shop::FirmaI; };
    if (form == u"Firma_p"_s)
        return [] { return new shop::FirmaP; };
    if (form == u"Kateg_t"_s)
        return [] { return new shop::KategT; };
    if (form == u"Strana_p"_s)
        return [] { return new shop::StranaP; };
    if (form == u"Klienty"_s)
        return [] { return new shop::KlientyForm; };
    if (form == u"Tovary"_s)
        return [] { return new shop::TovaryForm; };
    return [] { return new shop::SotrudForm; };
}

// "NAME label" for each field control, "*" after an optional one.
QStringList inputs(shop::FormWizStd &f)
{
    QStringList out;
    for (shop::FieldControl *c : f.fieldControls()) {
        // The label is found as Label_ plus the control's name. A missing one shows as ? in the
        // list, so the comparison fails with the field named.
        const auto *label = f.findChild<QLabel *>(u"Label_"_s + c->name());
        out << c->name() + u' ' + (label ? label->text() : u"?"_s)
                + (c->comment() == u"*"_s ? u" *"_s : QString());
    }
    return out;
}

// Replaces the content of a line edit: the old text is selected, so the first typed character
// overwrites it. Without that the text would be added to what the box already shows.
void fill(QWidget *w, const QString &name, const QString &text)
{
    QWidget *input = member(w, name);
    input->setFocus();
    if (auto *line = qobject_cast<QLineEdit *>(input))
        line->selectAll();
    type(input, text);
}

} // namespace

class TestRefForms : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void members_data();
    void members();
    void inputLimits();
    void firmNeedsEveryField_data();
    void firmNeedsEveryField();
    void clientWithoutPhone();
    void goodsWithLists();
    void employeePassword();
    void passwordKeptAndCleared();
    void passwordRefusesUnsignableCharacters();
    void operatorTypeCleared();

private:
    qint64 addEmployee(QWidget *w, const QString &password);
    formtest::Fixture m_f;
};

void TestRefForms::init() { m_f.setUp(3, 7); }

void TestRefForms::cleanup() { m_f.tearDown(); }

// The inputs are listed in the order of fieldControls and compared as a whole, so moving, renaming
// or relabelling a control fails the test. The object name can differ from the form name: Kateg_t
// becomes Kategor and Strana_p becomes Strana.
void TestRefForms::members_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("inputs");
    const QStringList firm {u"НАЗВАНИЕ Название:"_s, u"АДРЕС Адрес:"_s, u"ТЕЛЕФОН Телефон:"_s,
        u"ФАКС Факс:"_s, u"ПОЧТИНДЕКС Почт. индекс:"_s, u"РАСЧЁТНСЧЁТ Расчётн. счёт:"_s};
    QTest::newRow("Firma_i") << u"Firma_i"_s << u"FIRMA_I"_s << u"Фирма-изготовитель"_s << firm;
    QTest::newRow("Firma_p") << u"Firma_p"_s << u"FIRMA_P"_s << u"Фирма-поставщик"_s << firm;
    QTest::newRow("Kateg_t") << u"Kateg_t"_s << u"Kategor"_s << u"Категория товара"_s
                             << QStringList {u"НАЗВАНИЕ Название:"_s};
    QTest::newRow("Strana_p") << u"Strana_p"_s << u"Strana"_s << u"Страна-производитель"_s
                              << QStringList {u"СТРАНА Страна:"_s};
    QTest::newRow("Klienty") << u"Klienty"_s << u"KLIENTY"_s << u"Клиенты"_s
                             << QStringList {u"ФИО Фио:"_s, u"ТЕЛЕФОН Телефон: *"_s,
                                    u"ОРГАНИЗАЦИЯ Организация:"_s, u"АДРЕС Адрес:"_s};
    QTest::newRow("Tovary") << u"Tovary"_s << u"TOVARY"_s << u"Товары"_s
                            << QStringList {u"НАЗВАНИЕ Название:"_s, u"КОДКАТЕГОР Категория"_s,
                                   u"КОДСТРАНЫ Страна"_s, u"КОДФИРМЫ Фирма"_s,
                                   u"ДАТАИЗГ Дата изг:"_s};
    QTest::newRow("Sotrud") << u"Sotrud"_s << u"SOTRUD"_s << u"Сотрудники"_s
                            << QStringList {u"ФИО Фио:"_s, u"ДОЛЖНОСТЬ Должность:"_s,
                                   u"ОКЛАД Оклад:"_s, u"ТЕЛЕФОН Телефон: *"_s,
                                   u"ДАТАПРИЁМА Дата приёма:"_s, u"ДАТАРОЖДЕНИЕ Дата рождения"_s,
                                   u"СЕРИЯПАСПОРТА Серияпаспорта:"_s,
                                   u"НОМЕРПАСПОРТА Номерпаспорта:"_s, u"ИНН Инн:"_s,
                                   u"ДАТАУВОЛЬНЕНИЯ Дата увольнения: *"_s, u"ПАРОЛЬ Пароль: *"_s,
                                   u"Text_Пароль Пароль: *"_s, u"Типопера Ур. доступа *"_s};
}

void TestRefForms::members()
{
    QFETCH(QString, form);
    QFETCH(QString, object);
    QFETCH(QString, caption);
    QFETCH(QStringList, inputs);
    std::unique_ptr<shop::FormWizStd> f(maker(form)());
    f->load();
    QCOMPARE(f->objectName(), object);
    QCOMPARE(f->caption(), caption);
    // The :: is needed because the fetched column named inputs hides the helper function.
    QCOMPARE(::inputs(*f), inputs);
    // Every input but the password box is bound to its field.
    for (shop::FieldControl *c : f->fieldControls()) {
        // Text_Пароль takes the typed text, while the hidden ПАРОЛЬ beside it carries the
        // signature to the table.
        if (c->name() != u"Text_Пароль"_s)
            QVERIFY2(c->binding().startsWith(f->loadAlias() + u'.'), qPrintable(c->name()));
    }
    // The lists are the key lists of their tables.
    if (form == u"Tovary"_s) {
        QCOMPARE(f->field(u"КОДКАТЕГОР"_s)->className(), u"кодкатегор"_s);
        QCOMPARE(f->field(u"КОДФИРМЫ"_s)->className(), u"кодфирмы"_s);
    }
}

void TestRefForms::inputLimits()
{
    shop::SotrudForm s;
    QCOMPARE(member<QLineEdit>(&s, u"ТЕЛЕФОН"_s)->maxLength(), 20);
    QCOMPARE(member<QLineEdit>(&s, u"СЕРИЯПАСПОРТА"_s)->maxLength(), 15);
    QCOMPARE(member<QLineEdit>(&s, u"ИНН"_s)->maxLength(), 11);
    QCOMPARE(member<QLineEdit>(&s, u"Text_Пароль"_s)->maxLength(), 20);
    QCOMPARE(member<QLineEdit>(&s, u"Text_Пароль"_s)->echoMode(), QLineEdit::Password);
    QVERIFY(member(&s, u"ПАРОЛЬ"_s)->isHidden());
    QCOMPARE(s.Init_Level, u"A"_s);
    shop::FirmaI f;
    auto *index = member<QLineEdit>(&f, u"ПОЧТИНДЕКС"_s);
    // The letter is dropped and the digits stop at six: 12a3456789 leaves 123456, which the field
    // gives back as a number.
    type(index, u"12a3456789"_s);
    QCOMPARE(index->text(), u"123456"_s);
    QCOMPARE(f.field(u"ПОЧТИНДЕКС"_s)->value(), Value(123456.0));
}

// left names the box that is not typed into. An empty left means every box is filled, and that is
// the only row that saves.
void TestRefForms::firmNeedsEveryField_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("left");
    QTest::addColumn<bool>("saved");
    QTest::newRow("no fax") << u"Firma_i"_s << u"Фирма"_s << u"ФАКС"_s << false;
    QTest::newRow("postal code 0") << u"Firma_p"_s << u"Поставщик"_s << u"ПОЧТИНДЕКС"_s << false;
    QTest::newRow("all filled") << u"Firma_p"_s << u"Поставщик"_s << QString() << true;
}

void TestRefForms::firmNeedsEveryField()
{
    QFETCH(QString, form);
    QFETCH(QString, table);
    QFETCH(QString, left);
    QFETCH(bool, saved);
    const std::pair<const char16_t *, const char16_t *> values[] = {{u"НАЗВАНИЕ", u"Рога"},
        {u"АДРЕС", u"Москва"}, {u"ТЕЛЕФОН", u"123-45-67"}, {u"ФАКС", u"123-45-68"},
        {u"ПОЧТИНДЕКС", u"0"}, {u"РАСЧЁТНСЧЁТ", u"40702810"}};
    ModalAnswerer a;
    QString refusal;
    // Runs inside openRecordForm while the form is open. The references to local variables stay
    // valid because that call ends before this function does.
    a.then([&](QWidget *w) {
        for (const auto &[name, text] : values) {
            const QString n = QString::fromUtf16(name);
            if (n == left)
                continue;
            // Only with nothing left out does the postal code become 101000, the number checked in
            // the saved row.
            fill(w, n,
                n == u"ПОЧТИНДЕКС"_s && left.isEmpty() ? u"101000"_s : QString::fromUtf16(text));
        }
        // The answer to the message box is prepared before the press: the box is modal, so press
        // does not return until it is closed.
        if (!saved)
            onNextModal(answerBox(true, &refusal));
        press(w, u"cmdAdd"_s);
        // After a refusal the form stays open and has to be closed here, otherwise openRecordForm
        // would keep waiting.
        if (!saved)
            press(w, u"cmdExit"_s);
    });
    shop::openRecordForm(form, {0});
    QCOMPARE(a.pending(), 0);
    QCOMPARE(m_f.count(table), saved ? 1 : 0);
    QCOMPARE(refusal, saved ? QString() : u"Не все данные заполнены.\nДобавление невозможно"_s);
    if (saved) {
        const qint64 key = m_f.firstKey(table);
        QCOMPARE(m_f.field(table, key, u"ПочтИндекс"_s), Value(101000.0));
        QCOMPARE(m_f.field(table, key, u"Адрес"_s), Value(u"Москва"_s));
    }
}

// The phone is the one field marked * on this form. Leaving it out does not stop the saving, and
// an empty string is stored.
void TestRefForms::clientWithoutPhone()
{
    ModalAnswerer a;
    a.then([&](QWidget *w) {
        fill(w, u"ФИО"_s, u"Петров Пётр Петрович"_s);
        fill(w, u"ОРГАНИЗАЦИЯ"_s, u"ООО \"Ромашка\""_s);
        fill(w, u"АДРЕС"_s, u"Тверь"_s);
        press(w, u"cmdAdd"_s);
    });
    shop::openRecordForm(u"Klienty"_s, {0});
    QCOMPARE(a.pending(), 0);
    QCOMPARE(m_f.count(u"Клиенты"_s), 1);
    QCOMPARE(m_f.field(u"Клиенты"_s, m_f.firstKey(u"Клиенты"_s), u"Телефон"_s), Value(QString()));
}

void TestRefForms::goodsWithLists()
{
    // Напитки is added before Бакалея, so a list that shows Бакалея first is sorted by name and
    // not by key.
    const qint64 drinks = m_f.add(u"Категория"_s, {{u"Название"_s, u"Напитки"_s}});
    m_f.add(u"Категория"_s, {{u"Название"_s, u"Бакалея"_s}});
    const qint64 india = m_f.add(u"Страна"_s, {{u"Страна"_s, u"Индия"_s}});
    const qint64 firm = m_f.add(u"Фирма"_s, {{u"Название"_s, u"Чайная компания"_s}});
    ModalAnswerer a;
    QStringList categories;
    a.then([&](QWidget *w) {
        auto *f = qobject_cast<shop::FormWizStd *>(w);
        auto *list = member<QComboBox>(w, u"КОДКАТЕГОР"_s);
        // The texts are copied while the form is open, since the list is read from its widgets.
        for (int i = 0; i < list->count(); ++i)
            categories << list->itemText(i);
        fill(w, u"НАЗВАНИЕ"_s, u"Чай"_s);
        // These controls hold the key of the chosen row as a double, not its text, so the keys are
        // converted here and in the checks below.
        f->field(u"КОДКАТЕГОР"_s)->setValue(double(drinks));
        f->field(u"КОДСТРАНЫ"_s)->setValue(double(india));
        f->field(u"КОДФИРМЫ"_s)->setValue(double(firm));
        // Typed as day, month, year: 01.12.2026 has to be stored as 1 December 2026.
        fill(w, u"ДАТАИЗГ"_s, u"01.12.2026"_s);
        press(w, u"cmdAdd"_s);
    });
    shop::openRecordForm(u"Tovary"_s, {0});
    QCOMPARE(a.pending(), 0);
    QVERIFY(categories.contains(u"Бакалея"_s));
    QVERIFY(categories.indexOf(u"Бакалея"_s) < categories.indexOf(u"Напитки"_s));
    const qint64 key = m_f.firstKey(u"Товары"_s);
    QCOMPARE(m_f.field(u"Товары"_s, key, u"КодКатегор"_s), Value(double(drinks)));
    QCOMPARE(m_f.field(u"Товары"_s, key, u"КодСтраны"_s), Value(double(india)));
    QCOMPARE(m_f.field(u"Товары"_s, key, u"ДатаИзг"_s), Value(QDate(2026, 12, 1)));
}

// Fills the fields that the form requires and presses the add button. Phone, dismissal date and
// operator type are marked * and stay empty, as does the password when none is given. The ИНН
// typed here has eleven digits, exactly the limit of its box.
qint64 TestRefForms::addEmployee(QWidget *w, const QString &password)
{
    fill(w, u"ФИО"_s, u"Сидоров Иван Петрович"_s);
    fill(w, u"ДОЛЖНОСТЬ"_s, u"Кассир"_s);
    fill(w, u"ОКЛАД"_s, u"25000"_s);
    fill(w, u"ДАТАПРИЁМА"_s, u"01.02.2020"_s);
    fill(w, u"ДАТАРОЖДЕНИЕ"_s, u"03.04.1990"_s);
    fill(w, u"СЕРИЯПАСПОРТА"_s, u"4510"_s);
    fill(w, u"НОМЕРПАСПОРТА"_s, u"123456"_s);
    fill(w, u"ИНН"_s, u"77001234567"_s);
    if (!password.isEmpty())
        fill(w, u"Text_Пароль"_s, password);
    press(w, u"cmdAdd"_s);
    return 0;
}

// The signature ignores outer blanks and letter case: "  secret " typed in the box, "SECRET" and
// "Secret" give the same number. The table holds that number, not the text.
void TestRefForms::employeePassword()
{
    ModalAnswerer a;
    a.then([&](QWidget *w) { addEmployee(w, u"  secret "_s); });
    shop::openRecordForm(u"Sotrud"_s, {0});
    QCOMPARE(a.pending(), 0);
    const qint64 key = m_f.firstKey(u"Сотрудники"_s);
    QVERIFY(key > 0);
    const Value stored = m_f.field(u"Сотрудники"_s, key, u"Пароль"_s);
    QCOMPARE(stored, Value(double(services::iSYS2007(u"SECRET"_s))));
    QCOMPARE(stored, Value(shop::passwordSignature(u"Secret"_s)));
    QCOMPARE(m_f.field(u"Сотрудники"_s, key, u"Оклад"_s), Value(25000.0));
}

// The row is added with every required field, because saving with gaps is refused. Saving with the
// password box untouched must keep the old signature: the ten X shown there only stand for a
// password and must not be signed themselves.
void TestRefForms::passwordKeptAndCleared()
{
    const double signature = shop::passwordSignature(u"ключ"_s);
    const qint64 key = m_f.add(u"Сотрудники"_s,
        {{u"ФИО"_s, u"Иванов И И"_s}, {u"Должность"_s, u"Кассир"_s}, {u"Оклад"_s, 100},
            {u"ДатаПриёма"_s, QDate(2020, 1, 1)}, {u"ДатаРождение"_s, QDate(1990, 1, 1)},
            {u"СерияПаспорта"_s, u"1"_s}, {u"НомерПаспорта"_s, u"2"_s}, {u"ИНН"_s, u"3"_s},
            {u"Пароль"_s, signature}, {u"ТипОпера"_s, 2}});
    ModalAnswerer a;
    QString shown;
    a.then([&](QWidget *w) {
        shown = member<QLineEdit>(w, u"Text_Пароль"_s)->text();
        fill(w, u"ДОЛЖНОСТЬ"_s, u" старший"_s);
        press(w, u"cmdAdd"_s);
    });
    shop::openRecordForm(u"Sotrud"_s, {double(key)});
    QCOMPARE(shown, u"XXXXXXXXXX"_s);
    QCOMPARE(m_f.field(u"Сотрудники"_s, key, u"Пароль"_s), Value(signature));
    // Emptying the box stores no password.
    a.then([&](QWidget *w) {
        auto *box = member<QLineEdit>(w, u"Text_Пароль"_s);
        box->setFocus();
        box->selectAll();
        // Deleting the text counts as a change, unlike leaving the X alone, so the stored
        // signature becomes 0.
        QTest::keyClick(box, Qt::Key_Delete);
        press(w, u"cmdAdd"_s);
    });
    shop::openRecordForm(u"Sotrud"_s, {double(key)});
    QCOMPARE(a.pending(), 0);
    QCOMPARE(m_f.field(u"Сотрудники"_s, key, u"Пароль"_s), Value(0.0));
}

void TestRefForms::passwordRefusesUnsignableCharacters()
{
    // "日本" would sign as "??": such characters are refused with a message.
    shop::SotrudForm f;
    auto *box = member<QLineEdit>(&f, u"Text_Пароль"_s);
    type(box, u"ab"_s);
    // The field follows the typing: the signature of "ab" is there without saving the form.
    const Value before = f.field(u"ПАРОЛЬ"_s)->value();
    QCOMPARE(before, Value(shop::passwordSignature(u"ab"_s)));
    // Earlier sounds are thrown away so that the count below covers this refusal alone.
    m_f.takeSounds();
    type(box, u"日"_s);
    QCOMPARE(box->text(), u"ab"_s);
    QCOMPARE(f.field(u"ПАРОЛЬ"_s)->value(), before);
    QVERIFY(core::lastNotice().startsWith(u"Знак «日» нельзя использовать в пароле"_s));
    QCOMPARE(m_f.tones(707), 3);
    // The answer is the first character that cannot be signed, or a null one when the whole text
    // can be.
    QCOMPARE(shop::unsignableChar(u"日本"_s), QChar(u'日'));
    QCOMPARE(shop::unsignableChar(u"Пароль-1 ё"_s), QChar());
    // signed upper-cased: "µ" would sign as "?"
    QCOMPARE(shop::unsignableChar(u"aµ"_s), QChar(u'µ'));
    // A typed ? is accepted, although unsignable characters would turn into it: the refusal
    // concerns the character itself, not the sign it would be replaced with.
    type(box, u"?"_s);
    QCOMPARE(f.field(u"ПАРОЛЬ"_s)->value(), Value(shop::passwordSignature(u"ab?"_s)));
}

// Type 2 is shown as Чтение/запись. Space on the list clears the choice, and an empty choice must
// be saved as 0 instead of leaving the old 2 in the row.
void TestRefForms::operatorTypeCleared()
{
    const qint64 key = m_f.add(u"Сотрудники"_s,
        {{u"ФИО"_s, u"Иванов И И"_s}, {u"Должность"_s, u"Кассир"_s}, {u"Оклад"_s, 100},
            {u"ДатаПриёма"_s, QDate(2020, 1, 1)}, {u"ДатаРождение"_s, QDate(1990, 1, 1)},
            {u"СерияПаспорта"_s, u"1"_s}, {u"НомерПаспорта"_s, u"2"_s}, {u"ИНН"_s, u"3"_s},
            {u"ТипОпера"_s, 2}});
    ModalAnswerer a;
    QString shownType;
    a.then([&](QWidget *w) {
        auto *list = member<QComboBox>(w, u"Типопера"_s);
        shownType = list->currentText();
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Space);
        press(w, u"cmdAdd"_s);
    });
    shop::openRecordForm(u"Sotrud"_s, {double(key)});
    QCOMPARE(a.pending(), 0);
    QCOMPARE(shownType, u"Чтение/запись"_s);
    QCOMPARE(m_f.field(u"Сотрудники"_s, key, u"ТипОпера"_s), Value(0.0));
}

QTEST_MAIN(TestRefForms)
#include "tst_refforms.moc"
