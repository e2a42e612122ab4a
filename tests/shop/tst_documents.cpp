#include "shop/forms/prodaga.h"

#include "core/clock.h"
#include "core/numtext.h"
#include "engine/query.h"
#include "services/grid.h"
#include "services/talkwindow.h"
#include "shop/doclines.h"
#include "shop/forms/main.h"
#include "shop/forms/pro_pro.h"
#include "tests/shop/formfixture.h"

#include <QHeaderView>
#include <QLabel>

using namespace Qt::StringLiterals;
using core::Value;
using formtest::answerBox;
using formtest::member;
using formtest::onNextModal;
using formtest::press;
using formtest::type;
using testkit::ModalAnswerer;

namespace {

const QDateTime kNow(QDate(2026, 12, 21), QTime(10, 30, 0));

struct Line {
    qint64 goods;
    QString count;
    QString price;
    QString discount;
};

// Fills the sale line form and saves it.
void fillSaleLine(QWidget *w, const Line &l)
{
    auto *f = qobject_cast<shop::FormWizStd *>(w);
    f->field(u"КОДТОВАРА"_s)->setValue(double(l.goods));
    QLineEdit *count = member<QLineEdit>(w, u"КОЛПАРТИЙ"_s);
    count->selectAll();
    type(count, l.count);
    type(member(w, u"Цена"_s), l.price);
    if (!l.discount.isEmpty())
        type(member(w, u"СКИДКАПРОЦ"_s), l.discount);
    press(w, u"cmdAdd"_s);
}

void fillPurchaseLine(QWidget *w, qint64 goods, const QString &count, const QString &buy,
    const QString &sell, const QString &about)
{
    auto *f = qobject_cast<shop::FormWizStd *>(w);
    f->field(u"КОДТОВАРА"_s)->setValue(double(goods));
    QLineEdit *n = member<QLineEdit>(w, u"КОЛШТУКВПАРТИИ"_s);
    n->selectAll();
    type(n, count);
    type(member(w, u"ЦЕНАЗАКУПКИ"_s), buy);
    type(member(w, u"ЦЕНАРЕАЛИЗАЦИИ"_s), sell);
    type(member(w, u"ОПИСАНИЕ"_s), about);
    press(w, u"cmdAdd"_s);
}

shop::DocumentForm *document(QWidget *w) { return qobject_cast<shop::DocumentForm *>(w); }

QStringList gridTexts(shop::DocumentForm *f)
{
    QStringList out;
    for (int r = 0; r < f->Grid1()->rowCountShown(); ++r)
        out << f->Grid1()->cellText(r, 0);
    return out;
}

} // namespace

class TestDocuments : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void saleWithThreeLinesFromBrowser();
    void purchaseWithTwoLinesFromBrowser();
    void enterSavesLineAndSale();
    void newLineShowsQuantityOneWithoutSaleBox();
    void lineKeys();
    void viewModeDisablesLineButtons();
    void deleteLineAsksAndCancelKeeps();
    void editLine();
    void revertedSaleLeavesNoLine_data();
    void revertedSaleLeavesNoLine();
    void deletedSaleDeletesItsLines();
    void conflictKeepsLineFormOpen();
    void refusalKeepsLineFormOpen();
    void lineUnderChosenSaleFromBrowser();
    void orphansNeverCounted();
    void orphansRemovedAtOpening();
    void amounts_data();
    void amounts();
    void proPro();

private:
    formtest::Fixture m_f;
    qint64 m_tea = 0;
    qint64 m_coffee = 0;
    qint64 m_client = 0;
    qint64 m_supplier = 0;
    QString m_teaText;
};

void TestDocuments::init()
{
    m_f.setUp(3, 7);
    core::setFixedNow(kNow);
    m_f.add(u"Сотрудники"_s,
        {{u"ФИО"_s, u"Петров Пётр Петрович"_s}, {u"Должность"_s, u"Кассир"_s}, {u"ТипОпера"_s, 3}});
    // The operator is employee 7.
    for (int i = 2; i <= 7; ++i)
        m_f.add(u"Сотрудники"_s, {{u"ФИО"_s, u"Сидоров Сидор"_s + QString::number(i)}});
    const qint64 drinks = m_f.add(u"Категория"_s, {{u"Название"_s, u"Напитки"_s}});
    const qint64 india = m_f.add(u"Страна"_s, {{u"Страна"_s, u"Индия"_s}});
    const qint64 firm =
        m_f.add(u"Фирма"_s, {{u"Название"_s, u"Чайная компания"_s}, {u"ПочтИндекс"_s, 123456}});
    m_tea = m_f.add(u"Товары"_s,
        {{u"Название"_s, u"Чай"_s}, {u"КодКатегор"_s, double(drinks)},
            {u"КодСтраны"_s, double(india)}, {u"КодФирмы"_s, double(firm)},
            {u"ДатаИзг"_s, QDate(2026, 12, 1)}});
    m_coffee =
        m_f.add(u"Товары"_s, {{u"Название"_s, u"Кофе"_s}, {u"КодКатегор"_s, double(drinks)}});
    m_client = m_f.add(u"Клиенты"_s,
        {{u"ФИО"_s, u"Иванов Иван Иванович"_s}, {u"Организация"_s, u"ООО Ромашка"_s},
            {u"Адрес"_s, u"Москва"_s}});
    m_supplier = m_f.add(u"Поставщик"_s,
        {{u"Название"_s, u"Оптторг"_s}, {u"Адрес"_s, u"Тверь"_s}, {u"Телефон"_s, u"1"_s},
            {u"Факс"_s, u"2"_s}, {u"ПочтИндекс"_s, 170000}, {u"РасчётнСчёт"_s, u"3"_s}});
    m_teaText = u"Чай (Напитки, Чайная компания (п/и 123456), Индия, изг. 01.12.2026)"_s;
}

void TestDocuments::cleanup()
{
    core::setFixedNow({});
    m_f.tearDown();
}

void TestDocuments::saleWithThreeLinesFromBrowser()
{
    shop::MainBrowser *b = shop::Main(u"Продажа"_s);
    QVERIFY(b);
    ModalAnswerer a;
    QString caption;
    Value employee;
    Value date;
    QStringList texts;
    QStringList lineCaptions;
    qint64 linesBeforeSave = -1;
    a.then([&](QWidget *w) {
        shop::DocumentForm *f = document(w);
        caption = w->windowTitle();
        employee = f->field(u"КОДСОТРУДН"_s)->value();
        date = f->field(u"ДАТА"_s)->value();
        f->field(u"КОДКЛИЕНТА"_s)->setValue(double(m_client));
        const Line lines[] = {{m_tea, u"3"_s, u"12,50"_s, u"10"_s}, {m_coffee, u"1"_s, u"99"_s, {}},
            {m_tea, u"2"_s, u"0,1"_s, {}}};
        for (const Line &l : lines) {
            onNextModal([&lineCaptions, l](QWidget *line) {
                lineCaptions << line->windowTitle();
                fillSaleLine(line, l);
            });
            f->Command_Добавить()->click();
        }
        texts = gridTexts(f);
        linesBeforeSave = m_f.count(u"Продано"_s);
        press(w, u"cmdAdd"_s);
    });
    QTest::keyClick(b->grid(), Qt::Key_Plus);
    QCOMPARE(a.pending(), 0);
    QCOMPARE(caption, u"Продажа (новая запись)"_s);
    QCOMPARE(employee, Value(7.0));
    QCOMPARE(date, Value(core::Date {kNow.date()}));
    QCOMPARE(lineCaptions, QStringList(3, u"Продано товара (новая запись)"_s));
    // The lines were written at once, before the sale was saved.
    QCOMPARE(linesBeforeSave, 3);
    QCOMPARE(texts,
        (QStringList {m_teaText + u", 3 шт., 12.50 р./шт., (скидка 10%), Итого 33.75 р."_s,
            u"Кофе (Напитки), 1 шт., 99 р./шт., Итого 99.00 р."_s,
            m_teaText + u", 2 шт., 0.10 р./шт., Итого 0.20 р."_s}));

    QCOMPARE(m_f.count(u"Продажа"_s), 1);
    const qint64 sale = m_f.firstKey(u"Продажа"_s);
    QCOMPARE(m_f.field(u"Продажа"_s, sale, u"КодСотрудн"_s), Value(7));
    QCOMPARE(m_f.field(u"Продажа"_s, sale, u"КодКлиента"_s), Value(double(m_client)));
    QCOMPARE(m_f.field(u"Продажа"_s, sale, u"Дата"_s), Value(core::Date {kNow.date()}));
    QCOMPARE(m_f.field(u"Продажа"_s, sale, u"ТК_ОПЕР"_s), Value(7));
    QCOMPARE(m_f.field(u"Продажа"_s, sale, u"ТК_ДАТА"_s), Value(kNow));
    QCOMPARE(m_f.count(u"Продано"_s), 3);
    const qint64 first = m_f.firstKey(u"Продано"_s);
    const struct {
        qint64 goods;
        double count, price, discount;
    } expected[] = {{m_tea, 3, 12.5, 10}, {m_coffee, 1, 99, 0}, {m_tea, 2, 0.1, 0}};
    for (int i = 0; i < 3; ++i) {
        const qint64 k = first + i;
        QCOMPARE(m_f.field(u"Продано"_s, k, u"КодПродажи"_s), Value(double(sale)));
        QCOMPARE(m_f.field(u"Продано"_s, k, u"КодТовара"_s), Value(double(expected[i].goods)));
        QCOMPARE(m_f.field(u"Продано"_s, k, u"КолПартий"_s), Value(expected[i].count));
        QCOMPARE(m_f.field(u"Продано"_s, k, u"Цена"_s), Value(expected[i].price));
        QCOMPARE(m_f.field(u"Продано"_s, k, u"СкидкаПроц"_s), Value(expected[i].discount));
        QCOMPARE(m_f.field(u"Продано"_s, k, u"ТК_ОПЕР"_s), Value(7));
        QCOMPARE(m_f.field(u"Продано"_s, k, u"ТК_ДАТА"_s), Value(kNow));
    }
    // The browser shows the new sale.
    QTRY_COMPARE(b->list()->rowCount(), 1);
}

// Enter in an input is "Записать", in the line form and in the sale form;
// Enter in the grid views the line.
void TestDocuments::enterSavesLineAndSale()
{
    shop::MainBrowser *b = shop::Main(u"Продажа"_s);
    QVERIFY(b);
    ModalAnswerer a;
    bool lineClosed = false;
    bool viewed = false;
    a.then([&](QWidget *w) {
        shop::DocumentForm *f = document(w);
        f->field(u"КОДКЛИЕНТА"_s)->setValue(double(m_client));
        onNextModal([&](QWidget *line) {
            auto *lf = qobject_cast<shop::FormWizStd *>(line);
            lf->field(u"КОДТОВАРА"_s)->setValue(double(m_coffee));
            QLineEdit *price = member<QLineEdit>(line, u"Цена"_s);
            type(price, u"5"_s);
            QTest::keyClick(price, Qt::Key_Return);
            lineClosed = !line->isVisible();
        });
        f->Command_Добавить()->click();
        onNextModal([&](QWidget *line) {
            viewed = line->windowTitle() == u"Продано товара"_s;
            press(line, u"cmdExit"_s);
        });
        QTest::keyClick(f->Grid1(), Qt::Key_Return);
        QTest::keyClick(member(w, u"ДАТА"_s), Qt::Key_Return);
    });
    QTest::keyClick(b->grid(), Qt::Key_Plus);
    QCOMPARE(a.pending(), 0);
    QVERIFY(lineClosed);
    QVERIFY(viewed);
    QCOMPARE(m_f.count(u"Продажа"_s), 1);
    QCOMPARE(m_f.count(u"Продано"_s), 1);
    QCOMPARE(m_f.field(u"Продано"_s, m_f.firstKey(u"Продано"_s), u"Цена"_s), Value(5.0));
}

void TestDocuments::purchaseWithTwoLinesFromBrowser()
{
    shop::MainBrowser *b = shop::Main(u"Закупка"_s);
    QVERIFY(b);
    ModalAnswerer a;
    QString caption;
    QStringList texts;
    a.then([&](QWidget *w) {
        shop::DocumentForm *f = document(w);
        caption = w->windowTitle();
        f->field(u"Кодпоставщ"_s)->setValue(double(m_supplier));
        onNextModal([&](QWidget *line) {
            fillPurchaseLine(line, m_tea, u"10"_s, u"8,5"_s, u"12"_s, u"  первая партия "_s);
        });
        QTest::keyClick(f->Grid1(), Qt::Key_Plus);
        onNextModal([&](QWidget *line) {
            fillPurchaseLine(line, m_coffee, u"5"_s, u"100"_s, u"150,25"_s, QString());
        });
        f->Command_Добавить()->click();
        texts = gridTexts(f);
        press(w, u"cmdAdd"_s);
    });
    QTest::keyClick(b->grid(), Qt::Key_Plus);
    QCOMPARE(a.pending(), 0);
    QCOMPARE(caption, u"Закупка (новая запись)"_s);
    QCOMPARE(texts,
        (QStringList {u"10 шт., 8.50/12 руб., \r\n"_s + m_teaText + u" (первая партия)"_s,
            u"5 шт., 100/150.25 руб., \r\nКофе (Напитки)"_s}));
    QCOMPARE(m_f.count(u"Закупка"_s), 1);
    const qint64 purchase = m_f.firstKey(u"Закупка"_s);
    QCOMPARE(m_f.field(u"Закупка"_s, purchase, u"КодСотрудн"_s), Value(7));
    QCOMPARE(m_f.field(u"Закупка"_s, purchase, u"КодПоставщ"_s), Value(double(m_supplier)));
    QCOMPARE(m_f.field(u"Закупка"_s, purchase, u"Дата"_s), Value(core::Date {kNow.date()}));
    QCOMPARE(m_f.field(u"Закупка"_s, purchase, u"ТК_ОПЕР"_s), Value(7));
    QCOMPARE(m_f.field(u"Закупка"_s, purchase, u"ТК_ДАТА"_s), Value(kNow));
    QCOMPARE(m_f.count(u"Поставка"_s), 2);
    const qint64 first = m_f.firstKey(u"Поставка"_s);
    QCOMPARE(m_f.field(u"Поставка"_s, first, u"КодЗакупки"_s), Value(double(purchase)));
    QCOMPARE(m_f.field(u"Поставка"_s, first, u"КодТовара"_s), Value(double(m_tea)));
    QCOMPARE(m_f.field(u"Поставка"_s, first, u"КолШтукВпартии"_s), Value(10.0));
    QCOMPARE(m_f.field(u"Поставка"_s, first, u"ЦенаЗакупки"_s), Value(8.5));
    QCOMPARE(m_f.field(u"Поставка"_s, first, u"ЦенаРеализации"_s), Value(12.0));
    QCOMPARE(m_f.field(u"Поставка"_s, first, u"Описание"_s), Value(u"первая партия"_s));
    QCOMPARE(m_f.field(u"Поставка"_s, first, u"ТК_ОПЕР"_s), Value(7));
    QCOMPARE(m_f.field(u"Поставка"_s, first, u"ТК_ДАТА"_s), Value(kNow));
    QCOMPARE(m_f.field(u"Поставка"_s, first + 1, u"ЦенаРеализации"_s), Value(150.25));
    QCOMPARE(m_f.field(u"Поставка"_s, first + 1, u"Описание"_s), Value(QString()));
}

void TestDocuments::newLineShowsQuantityOneWithoutSaleBox()
{
    ModalAnswerer a;
    Value count;
    Value sale;
    bool saleHidden = false;
    bool labelHidden = false;
    qint64 saleKey = 0;
    a.then([&](QWidget *w) {
        shop::DocumentForm *f = document(w);
        saleKey = f->session().cursor(u"Продажа"_s)->key();
        onNextModal([&](QWidget *line) {
            auto *lf = qobject_cast<shop::FormWizStd *>(line);
            count = lf->field(u"КОЛПАРТИЙ"_s)->value();
            sale = lf->field(u"КОДПРОДАЖИ"_s)->value();
            saleHidden = member(line, u"КОДПРОДАЖИ"_s)->isHidden();
            labelHidden = member(line, u"Label_КОДПРОДАЖИ"_s)->isHidden();
            press(line, u"cmdExit"_s);
        });
        f->Command_Добавить()->click();
        press(w, u"cmdExit"_s);
    });
    shop::openRecordForm(u"Prodaga"_s, {0});
    QCOMPARE(a.pending(), 0);
    QVERIFY(saleKey > 0);
    QCOMPARE(count, Value(1));
    QCOMPARE(sale, Value(double(saleKey)));
    QVERIFY(saleHidden);
    QVERIFY(labelHidden);
    // Leaving the line form without saving writes nothing.
    QCOMPARE(m_f.count(u"Продано"_s), 0);
}

void TestDocuments::lineKeys()
{
    const qint64 sale = m_f.add(u"Продажа"_s,
        {{u"КодСотрудн"_s, 7}, {u"КодКлиента"_s, double(m_client)},
            {u"Дата"_s, QDate(2026, 12, 20)}});
    m_f.add(u"Продано"_s,
        {{u"КодПродажи"_s, double(sale)}, {u"КодТовара"_s, double(m_tea)}, {u"КолПартий"_s, 1},
            {u"Цена"_s, 5}});
    ModalAnswerer a;
    QStringList seen;
    a.then([&](QWidget *w) {
        shop::DocumentForm *f = document(w);
        services::Grid *g = f->Grid1();
        const auto expect = [&](int key, Qt::KeyboardModifiers mods, bool opens) {
            if (opens) {
                onNextModal([&seen](QWidget *line) {
                    seen << line->windowTitle();
                    press(line, u"cmdExit"_s);
                });
            }
            QTest::keyClick(g, Qt::Key(key), mods);
            if (!opens) {
                QTest::qWait(0);
                seen << u"-"_s;
            }
        };
        expect(Qt::Key_Return, Qt::NoModifier, true);
        expect(Qt::Key_Space, Qt::NoModifier, true);
        expect(Qt::Key_Space, Qt::ControlModifier, true);
        expect(Qt::Key_Plus, Qt::NoModifier, true);
        // The keypad's plus has the code 43 too.
        expect(Qt::Key_Plus, Qt::KeypadModifier, true);
        expect(Qt::Key_Plus, Qt::ShiftModifier, false);
        expect(Qt::Key_Space, Qt::ShiftModifier, false);
        onNextModal([&seen](QWidget *line) {
            seen << line->windowTitle();
            press(line, u"cmdExit"_s);
        });
        const QPoint cell = g->visualRect(g->model()->index(0, 0)).center();
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, cell);
        press(w, u"cmdExit"_s);
    });
    shop::openRecordForm(u"Prodaga"_s, {double(sale)});
    QCOMPARE(a.pending(), 0);
    QCOMPARE(seen,
        (QStringList {u"Продано товара"_s, u"Продано товара"_s,
            u"Продано товара (редактирование)"_s, u"Продано товара (новая запись)"_s,
            u"Продано товара (новая запись)"_s, u"-"_s, u"-"_s, u"Продано товара"_s}));
}

void TestDocuments::viewModeDisablesLineButtons()
{
    const qint64 sale = m_f.add(u"Продажа"_s,
        {{u"КодСотрудн"_s, 7}, {u"КодКлиента"_s, double(m_client)},
            {u"Дата"_s, QDate(2026, 12, 20)}});
    m_f.add(u"Продано"_s,
        {{u"КодПродажи"_s, double(sale)}, {u"КодТовара"_s, double(m_tea)}, {u"КолПартий"_s, 1},
            {u"Цена"_s, 5}});
    ModalAnswerer a;
    QList<bool> enabled;
    QStringList buttons;
    QStringList seen;
    bool inputsDisabled = true;
    bool headerDisabled = true;
    a.then([&](QWidget *w) {
        shop::DocumentForm *f = document(w);
        for (shop::FieldControl *c : f->fieldControls())
            headerDisabled = headerDisabled && !c->isEnabled();
        buttons = formtest::visibleButtons(w);
        for (QPushButton *b :
            {f->Command_Добавить(), f->Command_Удалить(), f->Command_Редактировать()})
            enabled << b->isEnabled();
        services::Grid *g = f->Grid1();
        QTest::keyClick(g, Qt::Key_Space, Qt::ControlModifier);
        QTest::keyClick(g, Qt::Key_Plus);
        QTest::qWait(0);
        onNextModal([&](QWidget *line) {
            seen << line->windowTitle();
            for (shop::FieldControl *c : qobject_cast<shop::FormWizStd *>(line)->fieldControls())
                inputsDisabled = inputsDisabled && !c->isEnabled();
            press(line, u"cmdExit"_s);
        });
        QTest::keyClick(g, Qt::Key_Return);
        press(w, u"cmdExit"_s);
    });
    shop::openRecordForm(u"Prodaga"_s, {double(sale) + 0.1});
    QCOMPARE(a.pending(), 0);
    QCOMPARE(buttons, QStringList {u"cmdExit"_s});
    QCOMPARE(enabled, (QList<bool> {false, false, false}));
    QCOMPARE(seen, QStringList {u"Продано товара"_s});
    QVERIFY(inputsDisabled);
    QVERIFY(headerDisabled);
}

void TestDocuments::deleteLineAsksAndCancelKeeps()
{
    const qint64 sale = m_f.add(u"Продажа"_s,
        {{u"КодСотрудн"_s, 7}, {u"КодКлиента"_s, double(m_client)},
            {u"Дата"_s, QDate(2026, 12, 20)}});
    m_f.add(u"Продано"_s,
        {{u"КодПродажи"_s, double(sale)}, {u"КодТовара"_s, double(m_coffee)}, {u"КолПартий"_s, 2},
            {u"Цена"_s, 5}});
    ModalAnswerer a;
    QString question;
    QString title;
    qint64 afterCancel = -1;
    QStringList shownAfterCancel;
    QStringList shownAfterDelete;
    a.then([&](QWidget *w) {
        shop::DocumentForm *f = document(w);
        onNextModal([&](QWidget *box) {
            title = box->windowTitle();
            answerBox(false, &question)(box);
        });
        f->Command_Удалить()->click();
        afterCancel = m_f.count(u"Продано"_s);
        shownAfterCancel = gridTexts(f);
        onNextModal(answerBox(true));
        f->Command_Удалить()->click();
        shownAfterDelete = gridTexts(f);
        press(w, u"cmdExit"_s);
    });
    shop::openRecordForm(u"Prodaga"_s, {double(sale)});
    QCOMPARE(a.pending(), 0);
    QCOMPARE(title, u"Ваше решение"_s);
    QCOMPARE(question, u"Кофе (Напитки), 2 шт., 5 р./шт., Итого 10.00 р.\n\nУдалить запись ?"_s);
    QCOMPARE(afterCancel, 1);
    QCOMPARE(shownAfterCancel.size(), 1);
    QVERIFY(shownAfterDelete.isEmpty());
    QCOMPARE(m_f.count(u"Продано"_s), 0);
}

void TestDocuments::editLine()
{
    const qint64 sale = m_f.add(u"Продажа"_s,
        {{u"КодСотрудн"_s, 7}, {u"КодКлиента"_s, double(m_client)},
            {u"Дата"_s, QDate(2026, 12, 20)}});
    const qint64 line = m_f.add(u"Продано"_s,
        {{u"КодПродажи"_s, double(sale)}, {u"КодТовара"_s, double(m_coffee)}, {u"КолПартий"_s, 2},
            {u"Цена"_s, 5}});
    ModalAnswerer a;
    QStringList texts;
    a.then([&](QWidget *w) {
        shop::DocumentForm *f = document(w);
        onNextModal([&](QWidget *lf) {
            QLineEdit *count = member<QLineEdit>(lf, u"КОЛПАРТИЙ"_s);
            count->selectAll();
            type(count, u"4"_s);
            press(lf, u"cmdAdd"_s);
        });
        f->Command_Редактировать()->click();
        texts = gridTexts(f);
        press(w, u"cmdExit"_s);
    });
    shop::openRecordForm(u"Prodaga"_s, {double(sale)});
    QCOMPARE(a.pending(), 0);
    QCOMPARE(texts, QStringList {u"Кофе (Напитки), 4 шт., 5 р./шт., Итого 20.00 р."_s});
    QCOMPARE(m_f.field(u"Продано"_s, line, u"КолПартий"_s), Value(4.0));
    QCOMPARE(m_f.field(u"Продано"_s, line, u"ТК_ОПЕР"_s), Value(7));
    QCOMPARE(m_f.count(u"Продано"_s), 1);
}

void TestDocuments::revertedSaleLeavesNoLine_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Отменить") << u"cmdEdit"_s;
    QTest::newRow("exit button") << u"cmdExit"_s;
    QTest::newRow("Esc") << u"esc"_s;
}

void TestDocuments::revertedSaleLeavesNoLine()
{
    QFETCH(QString, how);
    // A saved sale's line stays whatever happens to the new one.
    const qint64 other = m_f.add(u"Продажа"_s,
        {{u"КодСотрудн"_s, 7}, {u"КодКлиента"_s, double(m_client)},
            {u"Дата"_s, QDate(2026, 12, 20)}});
    m_f.add(u"Продано"_s,
        {{u"КодПродажи"_s, double(other)}, {u"КодТовара"_s, double(m_tea)}, {u"КолПартий"_s, 1},
            {u"Цена"_s, 5}});
    ModalAnswerer a;
    qint64 written = -1;
    a.then([&](QWidget *w) {
        shop::DocumentForm *f = document(w);
        for (int i = 0; i < 2; ++i) {
            onNextModal([&](QWidget *line) { fillSaleLine(line, {m_tea, u"1"_s, u"7"_s, {}}); });
            f->Command_Добавить()->click();
        }
        written = m_f.count(u"Продано"_s);
        if (how == u"esc"_s)
            QTest::keyClick(w, Qt::Key_Escape);
        else
            press(w, how);
    });
    shop::openRecordForm(u"Prodaga"_s, {0});
    QCOMPARE(a.pending(), 0);
    QCOMPARE(written, 3);
    QCOMPARE(m_f.count(u"Продажа"_s), 1);
    QCOMPARE(m_f.count(u"Продано"_s), 1);
    QCOMPARE(
        m_f.field(u"Продано"_s, m_f.firstKey(u"Продано"_s), u"КодПродажи"_s), Value(double(other)));
}

void TestDocuments::deletedSaleDeletesItsLines()
{
    const qint64 sale = m_f.add(u"Продажа"_s,
        {{u"КодСотрудн"_s, 7}, {u"КодКлиента"_s, double(m_client)},
            {u"Дата"_s, QDate(2026, 12, 20)}});
    const qint64 keep = m_f.add(u"Продажа"_s,
        {{u"КодСотрудн"_s, 7}, {u"КодКлиента"_s, double(m_client)},
            {u"Дата"_s, QDate(2026, 12, 20)}});
    for (qint64 s : {sale, sale, keep})
        m_f.add(u"Продано"_s,
            {{u"КодПродажи"_s, double(s)}, {u"КодТовара"_s, double(m_tea)}, {u"КолПартий"_s, 1},
                {u"Цена"_s, 5}});
    ModalAnswerer a;
    a.then(answerBox(true)); // "Удалить эту запись?"
    shop::openRecordForm(u"Prodaga"_s, {-double(sale)});
    QCOMPARE(a.pending(), 0);
    QCOMPARE(m_f.count(u"Продажа"_s), 1);
    QCOMPARE(m_f.count(u"Продано"_s), 1);
    // A cancelled delete keeps both.
    a.then(answerBox(false));
    shop::openRecordForm(u"Prodaga"_s, {-double(keep)});
    QCOMPARE(m_f.count(u"Продажа"_s), 1);
    QCOMPARE(m_f.count(u"Продано"_s), 1);
}

void TestDocuments::conflictKeepsLineFormOpen()
{
    const qint64 sale = m_f.add(u"Продажа"_s,
        {{u"КодСотрудн"_s, 7}, {u"КодКлиента"_s, double(m_client)},
            {u"Дата"_s, QDate(2026, 12, 20)}});
    const qint64 line = m_f.add(u"Продано"_s,
        {{u"КодПродажи"_s, double(sale)}, {u"КодТовара"_s, double(m_coffee)}, {u"КолПартий"_s, 2},
            {u"Цена"_s, 5}});
    ModalAnswerer a;
    QString box;
    bool open = false;
    QString kept;
    a.then([&](QWidget *w) {
        shop::DocumentForm *f = document(w);
        onNextModal([&](QWidget *lf) {
            QLineEdit *count = member<QLineEdit>(lf, u"КОЛПАРТИЙ"_s);
            count->selectAll();
            type(count, u"4"_s);
            // Another program changes the line meanwhile.
            engine::Session other(u"other program"_s);
            QVERIFY(other.open(m_f.path(), engine::OpenMode::Shared));
            engine::Cursor *c = other.use(u"Продано"_s);
            QVERIFY(c->seekKey(line));
            QVERIFY(c->setValue(u"Цена"_s, 6));
            onNextModal(answerBox(true, &box));
            press(lf, u"cmdAdd"_s);
            open = lf->isVisible();
            kept = count->text();
            press(lf, u"cmdExit"_s);
        });
        f->Command_Редактировать()->click();
        press(w, u"cmdExit"_s);
    });
    shop::openRecordForm(u"Prodaga"_s, {double(sale)});
    QCOMPARE(a.pending(), 0);
    QVERIFY(open);
    QCOMPARE(kept, u"4"_s);
    QVERIFY(box.startsWith(u"Строка изменена или удалена другим пользователем"_s));
    QCOMPARE(m_f.field(u"Продано"_s, line, u"КолПартий"_s), Value(2.0));
    QCOMPARE(m_f.field(u"Продано"_s, line, u"Цена"_s), Value(6.0));
}

void TestDocuments::refusalKeepsLineFormOpen()
{
    // A unique index on the goods of a line: the database refuses a second line of tea.
    engine::closeAllSessions();
    {
        engine::Session admin(u"admin"_s);
        QVERIFY(admin.open(m_f.path(), engine::OpenMode::Exclusive));
        QVERIFY(
            admin.addTag(u"Продано"_s, engine::IndexTag(u"Уник"_s, u"КодТовара"_s, false, true)));
    }
    QVERIFY(shop::open_db({1}).toBool());
    testkit::ScriptedErrors errors;
    ModalAnswerer a;
    bool open = false;
    a.then([&](QWidget *w) {
        shop::DocumentForm *f = document(w);
        onNextModal([&](QWidget *line) { fillSaleLine(line, {m_tea, u"1"_s, u"5"_s, {}}); });
        f->Command_Добавить()->click();
        onNextModal([&](QWidget *line) {
            fillSaleLine(line, {m_tea, u"2"_s, u"5"_s, {}});
            open = line->isVisible();
            qobject_cast<shop::FormWizStd *>(line)
                ->field(u"КОДТОВАРА"_s)
                ->setValue(double(m_coffee));
            press(line, u"cmdAdd"_s);
        });
        f->Command_Добавить()->click();
        f->field(u"КОДКЛИЕНТА"_s)->setValue(double(m_client));
        press(w, u"cmdAdd"_s);
    });
    shop::openRecordForm(u"Prodaga"_s, {0});
    QCOMPARE(a.pending(), 0);
    QVERIFY(open);
    QCOMPARE(errors.count(), 1);
    QVERIFY(errors.messages().first().startsWith(u"Запись не сохранена: "_s));
    QCOMPARE(m_f.count(u"Продано"_s), 2);
    QCOMPARE(m_f.count(u"Продажа"_s), 1);
}

void TestDocuments::lineUnderChosenSaleFromBrowser()
{
    const qint64 sale = m_f.add(u"Продажа"_s,
        {{u"КодСотрудн"_s, 7}, {u"КодКлиента"_s, double(m_client)},
            {u"Дата"_s, QDate(2026, 12, 20)}});
    shop::MainBrowser *b = shop::Main(u"Продажа"_s);
    QVERIFY(b);
    b->setCurrentRow(0);
    QTest::keyClick(b->grid(), Qt::Key_Right); // down to the sale's lines
    QCOMPARE(b->Прошлый_справочник(), 11);
    ModalAnswerer a;
    bool visible = false;
    Value preset;
    a.then([&](QWidget *w) {
        visible = !member(w, u"КОДПРОДАЖИ"_s)->isHidden();
        preset = qobject_cast<shop::FormWizStd *>(w)->field(u"КОДПРОДАЖИ"_s)->value();
        press(w, u"cmdExit"_s);
    });
    QTest::keyClick(b->grid(), Qt::Key_Plus);
    QCOMPARE(a.pending(), 0);
    QVERIFY(visible);
    QCOMPARE(preset, Value(double(sale)));
}

void TestDocuments::orphansNeverCounted()
{
    const qint64 sale = m_f.add(u"Продажа"_s,
        {{u"КодСотрудн"_s, 7}, {u"КодКлиента"_s, double(m_client)},
            {u"Дата"_s, QDate(2026, 12, 20)}});
    m_f.add(u"Продано"_s,
        {{u"КодПродажи"_s, double(sale)}, {u"КодТовара"_s, double(m_tea)}, {u"КолПартий"_s, 1},
            {u"Цена"_s, 5}});
    // A line of a sale that was never saved.
    m_f.add(u"Продано"_s,
        {{u"КодПродажи"_s, 999}, {u"КодТовара"_s, double(m_coffee)}, {u"КолПартий"_s, 1},
            {u"Цена"_s, 5}});
    const std::vector<shop::BrowserRow> lines = shop::browserRows(engine::defaultSession(), 11);
    QCOMPARE(lines.size(), std::size_t(1));
    QVERIFY(lines.front().text.startsWith(u"Чай"_s));
    // From the goods, too.
    QCOMPARE(shop::browserRows(engine::defaultSession(), 11, u"КодТовара"_s, m_coffee).size(),
        std::size_t(0));
    QCOMPARE(shop::browserRows(engine::defaultSession(), 11, u"КодТовара"_s, m_tea).size(),
        std::size_t(1));
    // Queries take the same condition.
    const engine::RunResult r = engine::runStatement(engine::defaultSession(),
        u"SELECT SUM(Цена*КолПартий) AS s FROM Продано WHERE "_s
            + shop::liveLinesCondition(u"Продано"_s));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.cursor->value(0).toDouble(), 5.0);
    QVERIFY(shop::liveLinesCondition(u"Продажа"_s).isEmpty());
}

void TestDocuments::orphansRemovedAtOpening()
{
    const qint64 sale = m_f.add(u"Продажа"_s,
        {{u"КодСотрудн"_s, 7}, {u"КодКлиента"_s, double(m_client)},
            {u"Дата"_s, QDate(2026, 12, 20)}});
    m_f.add(u"Продано"_s, {{u"КодПродажи"_s, double(sale)}, {u"КодТовара"_s, double(m_tea)}});
    m_f.add(u"Продано"_s, {{u"КодПродажи"_s, 999}, {u"КодТовара"_s, double(m_tea)}});
    m_f.add(u"Поставка"_s, {{u"КодЗакупки"_s, 555}, {u"КодТовара"_s, double(m_tea)}});
    engine::closeAllSessions();
    {
        // While a document form works with the lines, a line without a saved
        // header may be the form's new one: it stays.
        engine::Session form(u"PRODAGA"_s);
        QVERIFY(form.open(m_f.path(), engine::OpenMode::Shared));
        QVERIFY(form.use(u"Продано"_s));
        QVERIFY(shop::open_db({1}).toBool());
        QCOMPARE(m_f.count(u"Продано"_s), 2);
        QCOMPARE(m_f.count(u"Поставка"_s), 0);
    }
    // The next opening of the database removes it.
    engine::closeAllSessions();
    QVERIFY(shop::open_db({1}).toBool());
    QCOMPARE(m_f.count(u"Продано"_s), 1);
    QCOMPARE(
        m_f.field(u"Продано"_s, m_f.firstKey(u"Продано"_s), u"КодПродажи"_s), Value(double(sale)));
    QCOMPARE(shop::removeOrphanLines(engine::defaultSession()), 0);
}

void TestDocuments::amounts_data()
{
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("count");
    QTest::addColumn<double>("discount");
    QTest::addColumn<QString>("amount");
    QTest::newRow("3 x 12.50 - 10%") << 12.5 << 3.0 << 10.0 << u"33.75"_s;
    QTest::newRow("3 x 0.10") << 0.1 << 3.0 << 0.0 << u"0.30"_s;
    QTest::newRow("7 x 19.99 - 15%") << 19.99 << 7.0 << 15.0 << u"118.94"_s;
    QTest::newRow("half a kopeck up") << 0.05 << 1.0 << 50.0 << u"0.03"_s;
    QTest::newRow("1.15 x 3") << 1.15 << 3.0 << 0.0 << u"3.45"_s;
    QTest::newRow("1000 x 0.29 - 33.33%") << 0.29 << 1000.0 << 33.33 << u"193.34"_s;
    QTest::newRow("10 - 12.3456%") << 10.0 << 1.0 << 12.3456 << u"8.77"_s;
    QTest::newRow("3 x 0.125") << 0.125 << 3.0 << 0.0 << u"0.38"_s;
    // Beyond what a double holds to the kopeck.
    QTest::newRow("99999 x 999999999.99")
        << 999999999.99 << 99999.0 << 0.0 << u"99998999999000.01"_s;
}

void TestDocuments::amounts()
{
    QFETCH(double, price);
    QFETCH(double, count);
    QFETCH(double, discount);
    QFETCH(QString, amount);
    const qint64 units = shop::saleLineAmount(price, count, discount).units;
    QCOMPARE(units % 100, 0); // whole kopecks
    const qint64 kopecks = units / 100;
    QCOMPARE(QString::number(kopecks / 100) + u'.'
            + QString::number(kopecks % 100).rightJustified(2, u'0'),
        amount);
}

void TestDocuments::proPro()
{
    const qint64 sale = m_f.add(u"Продажа"_s,
        {{u"КодСотрудн"_s, 7}, {u"КодКлиента"_s, double(m_client)},
            {u"Дата"_s, QDate(2026, 12, 20)}});
    m_f.add(u"Продано"_s,
        {{u"КодПродажи"_s, double(sale)}, {u"КодТовара"_s, double(m_tea)}, {u"КолПартий"_s, 2},
            {u"Цена"_s, 5}});
    const Value opened = services::RUNFORMto({u"pro_pro"_s});
    auto *f = qobject_cast<shop::ProPro *>(opened.toQObject());
    QVERIFY(f);
    QVERIFY(f->isVisible());
    QVERIFY(!f->isModal());
    QCOMPARE(f->windowTitle(), u"ПРОДАЖА"_s);
    QStringList headers;
    for (int i = 0; i < f->grid()->model()->columnCount(); ++i)
        headers << f->grid()->model()->headerData(i, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList {u"Кодтовара"_s, u"Колпартий"_s, u"Цена"_s, u"Скидкапроц"_s}));
    QCOMPARE(f->grid()->rowCountShown(), 1);
    QCOMPARE(f->grid()->cellText(0, 1), u"2"_s);
    QCOMPARE(formtest::visibleButtons(f).size(), 10);
    QCOMPARE(member<QLineEdit>(f, u"txtКодклиента"_s)->text(), QString::number(m_client));
    f->close();
}

QTEST_MAIN(TestDocuments)
#include "tst_documents.moc"
