/*
 * Checks how the conditions chosen in the filter panels become one WHERE text, and how the tool
 * around them opens, refuses and closes. whereChain() is first tried on hand-made panels; later
 * tests work the controls of a real form and compare its SQL text with expectations laid out by
 * the same chain() helper. The form is opened by a direct call, by name and from the main menu,
 * and is found in the object store under ZAPROSY. The fixture and its sample rows are set up anew
 * for each test, and m_d keeps the keys that the expected texts are built from.
 */
#include "shop/forms/zaprosy.h"

#include "runtime/objstore.h"
#include "services/inpdate.h"
#include "services/talkwindow.h"
#include "shop/lookups.h"
#include "shop/mainmenu.h"
#include "tests/shop/queryfixture.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>

using namespace Qt::StringLiterals;
using core::Value;
using querytest::chain;
using testkit::ModalAnswerer;

// Lets QTest carry the panel lists as a data column. The macro has to stand outside any namespace
// and before the first use of the type in a column.
Q_DECLARE_METATYPE(std::vector<shop::ChainPanel>)

namespace {

// Builds an answer for the period dialog. The dates are captured by value because the answer runs
// later, once the dialog is open. If another window turns up, the check fails and the answer
// returns without accepting it.
ModalAnswerer::Action period(QDate a, QDate b)
{
    return [a, b](QWidget *modal) {
        auto *form = qobject_cast<services::PeriodForm *>(modal);
        QVERIFY(form);
        form->new2date(a, b);
        form->accept();
    };
}

// Searches inside the named panel, so a control of the same name in another panel cannot be picked
// by mistake. Null if either the panel or the control is missing.
shop::KeyList *list(shop::ZaprosyForm *z, const QString &panel, const QString &member)
{
    QWidget *p = z->findChild<QWidget *>(panel);
    return p ? p->findChild<shop::KeyList *>(member) : nullptr;
}

} // namespace

// The query tool: its panels, the WHERE chain it shows, its rights and its
// one instance.
class TestZaprosy : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void chainText_data();
    void chainText();
    void sets_data();
    void sets();
    void chainFollowsPanels();
    void rights_data();
    void rights();
    void oneTool();
    void emptyChain();
    void wrongSets_data();
    void wrongSets();
    void openedByName();
    void longWordInTheText();
    void menuOpensTheTool_data();
    void menuOpensTheTool();

private:
    formtest::Fixture m_f;
    querytest::Data m_d;
};

void TestZaprosy::init()
{
    // The fixture comes first, because the sample rows are written through it.
    m_f.setUp();
    m_d = querytest::fill(m_f);
    shop::registerQueryForms();
}

void TestZaprosy::cleanup() { m_f.tearDown(); }

// Panels are listed from the top down. The last one is the target: its condition stands directly
// after WHERE, while the panels above it are wrapped into IN subqueries.
void TestZaprosy::chainText_data()
{
    using P = shop::ChainPanel;
    QTest::addColumn<std::vector<P>>("panels");
    QTest::addColumn<QString>("flat");
    // The condition comes first, then the key that leads to the panel below, then the table. This
    // sale becomes "КодПродажи IN (SELECT КодПродажи FROM Продажа WHERE КОДСОТРУДН=5)".
    const P sale {u"КОДСОТРУДН=5"_s, u"КодПродажи"_s, u"Продажа"_s, u"Продажа"_s};
    const P line {u"Кодтовара=7"_s, u"КодПродано"_s, u"Продано"_s, u"Продано"_s};
    P emptySale = sale;
    emptySale.where.clear();
    P emptyLine = line;
    emptyLine.where.clear();
    // With no condition in the target, the subquery follows WHERE directly and no AND appears.
    QTest::newRow("upper only") << std::vector<P> {sale,
        emptyLine} << u"WHERE КодПродажи IN (SELECT КодПродажи FROM Продажа WHERE КОДСОТРУДН=5)"_s;
    QTest::newRow("both")
        << std::vector<P> {sale, line}
        << u"WHERE Кодтовара=7 AND КодПродажи IN (SELECT КодПродажи FROM Продажа WHERE КОДСОТРУДН=5)"_s;
    QTest::newRow("target only") << std::vector<P> {emptySale, line} << u"WHERE Кодтовара=7"_s;
    // Without any condition the result is an empty string, not a bare WHERE.
    QTest::newRow("none") << std::vector<P> {emptySale, emptyLine} << QString();
    // Three panels, only the top one filled: the nesting goes through the middle.
    const P goods {u"Кодкатегор=3"_s, u"КодТовара"_s, u"Товары"_s, u"Товары"_s};
    P emptyGoods = goods;
    emptyGoods.where.clear();
    const P category {u"Название='Напитки'"_s, u"КодКатегор"_s, u"Категория"_s, u"Категория"_s};
    // Read from the inside out: Категория gives the КодКатегор of the named category, Товары turns
    // it into КодТовара, and the target is filtered by that. The middle panel has no condition of
    // its own, so its subquery holds nothing but the nested IN.
    QTest::newRow("three panels")
        << std::vector<P> {category, emptyGoods, emptyLine}
        << u"WHERE КодТовара IN (SELECT КодТовара FROM Товары WHERE КодКатегор IN (SELECT КодКатегор FROM Категория WHERE Название='Напитки'))"_s;
    // An empty panel above the topmost filled one drops out: the chain begins at Товары and
    // Категория does not occur in it.
    QTest::newRow("lower panel only, upper two empty") << std::vector<P> {
        P {QString(), u"КодКатегор"_s, u"Категория"_s, u"Категория"_s}, goods,
        emptyLine} << u"WHERE КодТовара IN (SELECT КодТовара FROM Товары WHERE Кодкатегор=3)"_s;
}

void TestZaprosy::chainText()
{
    QFETCH(std::vector<shop::ChainPanel>, panels);
    QFETCH(QString, flat);
    const QString z = shop::whereChain(panels);
    QCOMPARE(z, chain(flat));
    // Taking out the line breaks must give the flat text exactly, so a break may neither replace a
    // blank nor add one.
    QCOMPARE(QString(z).remove(u"\r\n"_s), flat);
}

void TestZaprosy::sets_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QStringList>("panels");
    QTest::addColumn<QString>("caption");
    // The empty argument stands for the default set. In each row the caption belongs to the last
    // panel, the one whose table is queried.
    QTest::newRow("Продажа-Продано")
        << QString() << QStringList {u"фильтр_продажа"_s, u"фильтр_продано"_s}
        << u"Продано товара"_s;
    QTest::newRow("Товары-Продано")
        << u"Фильтр_Товары, Фильтр_Продано"_s
        << QStringList {u"фильтр_товары"_s, u"фильтр_продано"_s} << u"Продано товара"_s;
    QTest::newRow("Закупка-Поставка")
        << u"Фильтр_Закупка, Фильтр_Поставка"_s
        << QStringList {u"фильтр_закупка"_s, u"фильтр_поставка"_s} << u"Поставка товара"_s;
    QTest::newRow("Товары-Поставка")
        << u"Фильтр_Товары, Фильтр_Поставка"_s
        << QStringList {u"фильтр_товары"_s, u"фильтр_поставка"_s} << u"Поставка товара"_s;
}

void TestZaprosy::sets()
{
    QFETCH(QString, argument);
    QFETCH(QStringList, panels);
    QFETCH(QString, caption);
    shop::ZaprosyForm *z = shop::Zaprosy(argument);
    QVERIFY(z);
    QStringList names;
    // Each panel must begin at or below the bottom edge of the one before; gaps are allowed,
    // overlaps are not.
    int lastBottom = 0;
    for (const shop::FilterPanel *p : z->panels()) {
        names << p->objectName();
        QVERIFY(p->isVisible());
        QVERIFY(p->y() >= lastBottom); // stacked from the top down
        lastBottom = p->y() + p->height();
    }
    QCOMPARE(names, panels);
    QCOMPARE(z->Контейнер_последний_ptr(), z->panels().back());
    QCOMPARE(z->windowTitle(), u"Запросы и отчеты из таблицы "_s + caption);
    // arg() fills in all three places marked %1 with the same caption.
    QCOMPARE(
        z->labelWhere()->text(), u"(SELECT * FROM %1,  DELETE FROM %1, UPDATE %1)"_s.arg(caption));
    QCOMPARE(z->labelWhere()->toolTip(),
        u"Выражение WHERE для получения набора записей, отвечающих выбранным опциям"_s);
    QCOMPARE(runtime::oEXIST({u"ZAPROSY"_s}).toQObject(), z);
    QVERIFY(z->sqlText().isEmpty());
    const std::pair<const char16_t *, const char16_t *> buttons[] = {
        {u"Command_Browse", u"Просмотр"}, {u"Command_Отчет", u"Отчет"},
        {u"Command_Удалить", u"Удалить"}, {u"Command_UPDATE", u"Изменить"},
        {u"Command_Charts", u"Диагр."}, {u"Выход", u"Выход"}};
    for (const auto &[name, text] : buttons) {
        auto *b = formtest::member<QPushButton>(z, QString::fromUtf16(name));
        QVERIFY(b);
        QCOMPARE(b->text(), QString::fromUtf16(text));
        // Without a focus policy a click does not take the keyboard focus away from the control
        // being edited.
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    }
    QVERIFY(formtest::member<QPushButton>(z, u"Command_Charts"_s)->isDefault());
    QCOMPARE(formtest::member<QPushButton>(z, u"Command_Удалить"_s)->toolTip(),
        u"Удалить выборку (DELETE FROM Продано)"_s);
    // The tool goes away with Выход and the store forgets it.
    QPointer<shop::ZaprosyForm> alive(z);
    formtest::member<QPushButton>(z, u"Выход"_s)->click();
    // The form may be destroyed only once the event loop runs, so the check is repeated for a
    // while. The guarded pointer turns null at that moment; z must not be used after the click.
    QTRY_VERIFY(!alive);
    QVERIFY(runtime::oEXIST({u"ZAPROSY"_s}).isNull());
}

void TestZaprosy::chainFollowsPanels()
{
    // The steps build on each other: each expected text also holds the choices made before it and
    // not yet reset.
    shop::ZaprosyForm *z = shop::Zaprosy();
    QVERIFY(z);
    // An employee chosen by the user.
    shop::KeyList *employee = list(z, u"фильтр_продажа"_s, u"КОДСОТРУДН"_s);
    QVERIFY(employee);
    // Set as if by the user, so that the change reaches the chain.
    employee->setValueByUser(double(m_d.ivanov));
    const QString upper =
        u"WHERE КодПродажи IN (SELECT КодПродажи FROM Продажа WHERE КОДСОТРУДН=%1)"_s.arg(
            m_d.ivanov);
    QCOMPARE(z->sqlText(), chain(upper));
    // The period of the sale header.
    ModalAnswerer answers(5000);
    // Queued before the click, because the click opens a modal dialog and returns only after it is
    // closed.
    answers.then(period(QDate(2026, 12, 1), QDate(2026, 12, 31)));
    formtest::member<QPushButton>(z->panels().front(), u"Дата"_s)->click();
    QVERIFY(!answers.timedOut());
    const QString month =
        u"WHERE КодПродажи IN (SELECT КодПродажи FROM Продажа WHERE КОДСОТРУДН=%1 AND Дата>=CTOD('01.12.2026') AND Дата<=CTOD('31.12.2026'))"_s
            .arg(m_d.ivanov);
    QCOMPARE(z->sqlText(), chain(month));
    // The text box separates lines with a single line feed, while the SQL text uses a carriage
    // return and line feed.
    QCOMPARE(z->editSql()->toPlainText(), QString(chain(month)).replace(u"\r\n"_s, u"\n"_s));
    // The goods of the lines.
    list(z, u"фильтр_продано"_s, u"Кодтовара"_s)->setValueByUser(double(m_d.tea));
    // The goods belong to the target panel, so their condition moves in front of the subquery
    // although it was chosen last.
    const QString both =
        u"WHERE Кодтовара=%1 AND КодПродажи IN (SELECT КодПродажи FROM Продажа WHERE КОДСОТРУДН=%2 AND Дата>=CTOD('01.12.2026') AND Дата<=CTOD('31.12.2026'))"_s
            .arg(m_d.tea)
            .arg(m_d.ivanov);
    QCOMPARE(z->sqlText(), chain(both));
    // Saves a picture of the form when the variable names a folder; the test does not depend on
    // it.
    if (const QString keep = qEnvironmentVariable("QUERYTEST_ARTIFACTS"); !keep.isEmpty())
        z->grab().save(QDir(keep).filePath(u"zaprosy.png"_s));
    // An administrator's edit lasts until the next change of a panel.
    z->setSqlText(u"WHERE Цена>1"_s);
    QCOMPARE(z->sqlText(), u"WHERE Цена>1"_s);
    // Zero means no employee. That condition disappears, the period beside it stays, and the text
    // set by hand is replaced rather than extended.
    employee->setValueByUser(0);
    const QString period =
        u"КодПродажи IN (SELECT КодПродажи FROM Продажа WHERE Дата>=CTOD('01.12.2026') AND Дата<=CTOD('31.12.2026'))"_s;
    QCOMPARE(z->sqlText(), chain(u"WHERE Кодтовара=%1 AND "_s.arg(m_d.tea) + period));
    // The reset of the lower panel leaves the upper one; the reset of the
    // upper one empties the chain.
    formtest::member<QPushButton>(z->panels().back(), u"Command_Сброс"_s)->click();
    QCOMPARE(z->sqlText(), chain(u"WHERE "_s + period));
    formtest::member<QPushButton>(z->panels().front(), u"Command_Сброс"_s)->click();
    QCOMPARE(z->sqlText(), QString());
    // The reset also clears the control itself, not just its share of the text.
    QCOMPARE(list(z, u"фильтр_продано"_s, u"Кодтовара"_s)->value(), Value(0));
}

void TestZaprosy::rights_data()
{
    // Types 1 and 2 share the same expectations below; type 3 alone gets the full tool.
    QTest::addColumn<int>("type");
    QTest::newRow("read only") << 1;
    QTest::newRow("read and write") << 2;
    QTest::newRow("administrator") << 3;
}

void TestZaprosy::rights()
{
    QFETCH(int, type);
    // Set before the tool is opened, so the form is built for this operator.
    m_f.setOperator(type);
    shop::ZaprosyForm *z = shop::Zaprosy();
    QVERIFY(z);
    z->show();
    const bool admin = type == 3;
    // Its left and top edges lie on the screen, however wide the panels.
    const QRect room = z->screen()->availableGeometry();
    QVERIFY(z->x() >= room.left());
    QVERIFY(z->y() >= room.top());
    // The form may be wider than the screen only where the text box requires it. On a screen 1024
    // wide with the box starting at 900, the limit is 900 + 200 + 8 = 1108.
    QVERIFY(z->width() <= std::max(room.width(), z->editSql()->x() + 200 + 8));
    // The rights show in two ways: Command_Browse is hidden from operators who are not
    // administrators, while Command_Удалить and Command_UPDATE stay visible but disabled.
    QCOMPARE(formtest::member<QPushButton>(z, u"Command_Browse"_s)->isVisibleTo(z), admin);
    QCOMPARE(formtest::member<QPushButton>(z, u"Command_Удалить"_s)->isEnabled(), admin);
    QCOMPARE(formtest::member<QPushButton>(z, u"Command_UPDATE"_s)->isEnabled(), admin);
    QCOMPARE(formtest::member<QPushButton>(z, u"Command_Удалить"_s)->isVisibleTo(z), true);
    QCOMPARE(z->editSql()->isReadOnly(), !admin);
    const shop::FilterPanel *last = z->panels().back();
    if (admin) {
        // The right side compares with the panels plus an equal margin on both sides; an
        // administrator's form must be wider, to make room for the text box.
        QVERIFY(z->width() > last->x() + last->width() + last->x());
        QVERIFY(z->editSql()->geometry().right() < z->width());
    } else {
        // The text box and its label lie outside the shrunk form; the
        // buttons stay under the panels.
        QCOMPARE(z->width(), last->x() + last->width() + last->x());
        // Equal minimum and maximum sizes fix the form, so it cannot be widened until the text box
        // comes into view.
        QCOMPARE(z->minimumSize(), z->maximumSize());
        QVERIFY(z->editSql()->x() >= z->width());
        QVERIFY(z->labelWhere()->x() >= z->width());
        auto *report = formtest::member<QPushButton>(z, u"Command_Отчет"_s);
        // Together with the next check this places the button below the last panel and still
        // inside the form.
        QVERIFY(report->y() > last->y() + last->height());
        QVERIFY(report->geometry().bottom() < z->height());
    }
}

void TestZaprosy::oneTool()
{
    shop::ZaprosyForm *z = shop::Zaprosy();
    QVERIFY(z);
    list(z, u"фильтр_продажа"_s, u"КОДСОТРУДН"_s)->setValueByUser(double(m_d.petrov));
    const QString before = z->sqlText();
    // Empties the record of sounds, so the count below belongs to the second call alone.
    m_f.takeSounds();
    // Another set from the menu brings the open tool forward, unchanged.
    QVERIFY(!shop::Zaprosy(u"Фильтр_Закупка, Фильтр_Поставка"_s));
    QCOMPARE(m_f.tones(1148), 1); // the refusal signal 0.1
    QCOMPARE(z->sqlText(), before);
    // The requested set is ignored: the first panel is still that of the sale, and the store still
    // holds the first form.
    QCOMPARE(z->panels().front()->objectName(), u"фильтр_продажа"_s);
    QCOMPARE(runtime::oEXIST({u"ZAPROSY"_s}).toQObject(), z);
}

void TestZaprosy::emptyChain()
{
    shop::ZaprosyForm *z = shop::Zaprosy();
    QVERIFY(z);
    querytest::Notices notices;
    // A disabled button ignores click(), so this loop relies on the fixture's default operator
    // having all five buttons enabled.
    for (const QString &b : {u"Command_Browse"_s, u"Command_Отчет"_s, u"Command_Удалить"_s,
             u"Command_UPDATE"_s, u"Command_Charts"_s}) {
        m_f.takeSounds();
        // Cleared in each round, so the comparison expects exactly one notice per button.
        notices.clear();
        formtest::member<QPushButton>(z, b)->click();
        QCOMPARE(notices.seen(), QStringList {u"Данные для запроса не введены..."_s});
        QCOMPARE(m_f.tones(1148), 1);
    }
}

void TestZaprosy::wrongSets_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such class")
        << u"Фильтр_Продажа, Фильтр_Склад"_s << u"Нет панели фильтра Фильтр_Склад"_s;
    // The repeated name is recognised although its case differs, and the message quotes it as it
    // was typed the second time.
    QTest::newRow("twice") << u"Фильтр_Продажа, фильтр_продажа"_s
                           << u"Панель фильтра указана дважды: фильтр_продажа"_s;
    // Both panels exist, but they do not form a parent and child pair; the message names the upper
    // table.
    QTest::newRow("no parent and child")
        << u"Фильтр_Закупка, Фильтр_Продано"_s << u"Неверные параметры: Закупка 2UnField"_s;
}

void TestZaprosy::wrongSets()
{
    QFETCH(QString, argument);
    QFETCH(QString, message);
    testkit::ScriptedErrors errors;
    QVERIFY(!shop::Zaprosy(argument));
    QVERIFY(errors.count() >= 1);
    // Only the first message is compared, and only its beginning, so further text or follow-up
    // errors do not matter.
    QVERIFY2(errors.messages().front().startsWith(message), qPrintable(errors.messages().front()));
    // A refused set leaves no half-built form behind in the store.
    QVERIFY(runtime::oEXIST({u"ZAPROSY"_s}).isNull());
}

void TestZaprosy::openedByName()
{
    // The text after the form's name is passed on as its set of panels. The form is then fetched
    // from the store, where a direct call to Zaprosy() would have returned it.
    services::RUNFORM({u"Zaprosy"_s, u"Фильтр_Товары, Фильтр_Продано"_s});
    auto *z = qobject_cast<shop::ZaprosyForm *>(runtime::oEXIST({u"ZAPROSY"_s}).toQObject());
    QVERIFY(z);
    QCOMPARE(z->panels().front()->objectName(), u"фильтр_товары"_s);
    QVERIFY(z->isVisible());
}

void TestZaprosy::longWordInTheText()
{
    // A pasted megabyte without a blank wraps at any character, so that its
    // layout takes a moment and not minutes; the chain wraps at words again.
    shop::ZaprosyForm *z = shop::Zaprosy();
    QVERIFY(z);
    z->show();
    // 1 << 20 makes 1,048,576 letters after the equals sign, with no blank at which a line could
    // break.
    const QString word = u"WHERE Кодтовара="_s + QString(1 << 20, u'я');
    z->setSqlText(word);
    // Wrapping concerns the display alone; the text comes back without added line breaks.
    QCOMPARE(z->sqlText(), word);
    QCOMPARE(z->editSql()->wordWrapMode(), QTextOption::WrapAnywhere);
    // A change in a panel replaces the long text, and the wrap mode must go back along with it.
    list(z, u"фильтр_продано"_s, u"Кодтовара"_s)->setValueByUser(double(m_d.tea));
    QCOMPARE(z->sqlText(), u"WHERE Кодтовара=%1"_s.arg(m_d.tea));
    QCOMPARE(z->editSql()->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void TestZaprosy::menuOpensTheTool_data()
{
    // Pairs each menu item with the panels its form must show, from the top down.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("panels");
    QTest::newRow("Продажа-Продано")
        << u"Продажа-Продано"_s << QStringList {u"фильтр_продажа"_s, u"фильтр_продано"_s};
    QTest::newRow("Товары-Продано")
        << u"Товары-Продано"_s << QStringList {u"фильтр_товары"_s, u"фильтр_продано"_s};
    QTest::newRow("Закупка-Поставка")
        << u"Закупка-Поставка"_s << QStringList {u"фильтр_закупка"_s, u"фильтр_поставка"_s};
    QTest::newRow("Товары-Поставка")
        << u"Товары-Поставка"_s << QStringList {u"фильтр_товары"_s, u"фильтр_поставка"_s};
}

void TestZaprosy::menuOpensTheTool()
{
    // The report items of the main menu reach the tool by its name.
    QFETCH(QString, item);
    QFETCH(QStringList, panels);
    // The read-only operator is used, so the test also shows that these items are enabled for the
    // lowest type tried here.
    m_f.setOperator(1);
    shop::MAINMENU();
    QAction *a = shop::menuAction(item);
    QVERIFY(a);
    QVERIFY(a->isEnabled());
    // Both collectors exist before the item is triggered, so an error or a notice raised while the
    // form opens is caught.
    testkit::ScriptedErrors errors;
    querytest::Notices notices;
    a->trigger();
    QCOMPARE(errors.count(), 0);
    QVERIFY(notices.seen().isEmpty());
    auto *z = qobject_cast<shop::ZaprosyForm *>(runtime::oEXIST({u"ZAPROSY"_s}).toQObject());
    QVERIFY(z);
    QVERIFY(z->isVisible());
    QStringList names;
    for (const shop::FilterPanel *p : z->panels())
        names << p->objectName();
    // Compares names and order, since the last panel decides which table is queried.
    QCOMPARE(names, panels);
}

QTEST_MAIN(TestZaprosy)
#include "tst_zaprosy.moc"
