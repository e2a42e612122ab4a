/*
 * Checks the wrappers that decline Russian names, posts, firms and free text against the
 * declension library itself. Each data-driven slot gets its rows from the _data function of the
 * same name and compares whole strings for the case numbers 2 to 6. What the platform code
 * remembers between calls (file paths, answers per library function, declared functions) lives
 * outside the test object, so init() wipes it before each test. Tests that need the library
 * missing, older or in another folder call pretendFound() before they first ask for a function,
 * because an answer once given is kept.
 */
#include "platform/declension.h"

#include "core/array.h"
#include "core/vars.h"
#include "platform/files.h"
#include "platform/os.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;

// The wrapper over the declension library built beside this test: version 3
// as "Padeg3.dll", version 2 as "Padeg.dll".
class TestDeclension : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fullNames_data();
    void fullNames();
    void sexArgument_data();
    void sexArgument();
    void sexWorkedOut_data();
    void sexWorkedOut();
    void postsAndFirms_data();
    void postsAndFirms();
    void postOfFirm();
    void wordByWord_data();
    void wordByWord();
    void withoutLibrary();
    void askedOnce();
    void versionTwo();
    void refusedOutsideProgramFolder();

private:
    // ExtractFILE answers name with path (empty: not found) from its cache.
    static void pretendFound(const QString &name, const QString &path);
    // Lines the platform code logged during the current test; emptied by init(), so a test can
    // assert that there were none or just one.
    QStringList m_notes;
    // The sink that was in place before init() set its own; cleanup() hands it back.
    platform::LogSink m_previousSink;
};

// QTest calls this before each test function and, for data-driven ones, before each row, so a row
// cannot lean on what an earlier row loaded.
void TestDeclension::init()
{
    // Rows planted by pretendFound() sit in this variable. withoutLibrary() leaves empty paths for
    // both library names, and a test run after it would decline nothing if they stayed.
    core::vars().remove(QString::fromUtf16(platform::kExtractCache));
    core::vars().remove(QString::fromUtf16(platform::kPadegCache));
    // Goes together with the two caches: versionTwo() expects two functions to be refused, and
    // declarations kept from a run with version 3 could answer for them.
    platform::clearPadegDeclarations();
    m_notes.clear();
    // setLogSink() returns the sink it replaces. The lambda holds the address of this object, so
    // it must not stay installed once the tests are over.
    m_previousSink = platform::setLogSink([this](const QString &t) { m_notes << t; });
}

// QTest runs this after a failed test too, so the sink is put back in that case as well.
void TestDeclension::cleanup() { platform::setLogSink(m_previousSink); }

// Writes straight into the variable that ExtractFILE keeps its answers in: one row a file, name in
// column 1, path in column 2. It adds a row and does not look for an earlier one of the same name,
// so call it once for a name and before the library is first asked for.
void TestDeclension::pretendFound(const QString &name, const QString &path)
{
    const QString cacheName = QString::fromUtf16(platform::kExtractCache);
    core::ArrayRef cache = core::vars().array(cacheName);
    // After init() the variable is gone, so the first call in a test makes the array and the
    // second one extends it.
    if (!cache) {
        cache = core::FwArray::create();
        // Stored while still empty and filled below, so the variable and this reference have to
        // share one array.
        core::vars().set(cacheName, cache);
    }
    // Rows count from 1. A new array has no second dimension yet and gets row 1; the second call
    // in withoutLibrary() sees rows() == 1 and writes row 2.
    const int row = cache->isTwoDimensional() ? cache->rows() + 1 : 1;
    // Has to come before set(), which needs the row to be there, and has to keep the rows above,
    // since two names are planted one after the other.
    cache->resize(row, 2);
    cache->set(row, 1, name);
    cache->set(row, 2, path);
}

// Each row is a name in the nominative, the sex to pass, and five forms joined by '|' in the order
// of the case numbers 2 to 6. The row label repeats the name so that a failure shows whose form is
// wrong.
void TestDeclension::fullNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("male");
    QTest::addColumn<QString>("forms"); // genitive to prepositional

    QTest::newRow("Иванов Иван Иванович")
        << u"Иванов Иван Иванович"_s << true
        << u"Иванова Ивана Ивановича|Иванову Ивану Ивановичу|Иванова Ивана Ивановича|Ивановым Иваном Ивановичем|Иванове Иване Ивановиче"_s;
    // Пётр loses its ё as soon as it is declined (Петра, Петру), while case 1 must still give the
    // ё back.
    QTest::newRow("Петров Пётр Петрович")
        << u"Петров Пётр Петрович"_s << true
        << u"Петрова Петра Петровича|Петрову Петру Петровичу|Петрова Петра Петровича|Петровым Петром Петровичем|Петрове Петре Петровиче"_s;
    QTest::newRow("Сидоров Алексей Николаевич")
        << u"Сидоров Алексей Николаевич"_s << true
        << u"Сидорова Алексея Николаевича|Сидорову Алексею Николаевичу|Сидорова Алексея Николаевича|Сидоровым Алексеем Николаевичем|Сидорове Алексее Николаевиче"_s;
    QTest::newRow("Кузнецов Дмитрий Андреевич")
        << u"Кузнецов Дмитрий Андреевич"_s << true
        << u"Кузнецова Дмитрия Андреевича|Кузнецову Дмитрию Андреевичу|Кузнецова Дмитрия Андреевича|Кузнецовым Дмитрием Андреевичем|Кузнецове Дмитрии Андреевиче"_s;
    QTest::newRow("Смирнов Сергей Викторович")
        << u"Смирнов Сергей Викторович"_s << true
        << u"Смирнова Сергея Викторовича|Смирнову Сергею Викторовичу|Смирнова Сергея Викторовича|Смирновым Сергеем Викторовичем|Смирнове Сергее Викторовиче"_s;
    // A man's first name in -я: Илья takes Илью in the accusative, while surname and patronymic
    // around it keep the masculine pattern.
    QTest::newRow("Попов Илья Никитич")
        << u"Попов Илья Никитич"_s << true
        << u"Попова Ильи Никитича|Попову Илье Никитичу|Попова Илью Никитича|Поповым Ильей Никитичем|Попове Илье Никитиче"_s;
    // Ильич takes Ильичом in the instrumental, against Никитичем in the row above; Кузьмич further
    // down goes with Ильич.
    QTest::newRow("Лебедев Никита Ильич")
        << u"Лебедев Никита Ильич"_s << true
        << u"Лебедева Никиты Ильича|Лебедеву Никите Ильичу|Лебедева Никиту Ильича|Лебедевым Никитой Ильичом|Лебедеве Никите Ильиче"_s;
    // The ё of Фёдор stays in all five forms, unlike that of Пётр. The surname declines as an
    // adjective.
    QTest::newRow("Достоевский Фёдор Михайлович")
        << u"Достоевский Фёдор Михайлович"_s << true
        << u"Достоевского Фёдора Михайловича|Достоевскому Фёдору Михайловичу|Достоевского Фёдора Михайловича|Достоевским Фёдором Михайловичем|Достоевском Фёдоре Михайловиче"_s;
    // Лев drops its vowel (Льва, Львом), and Толстой is an adjective here: Толстого.
    QTest::newRow("Толстой Лев Николаевич")
        << u"Толстой Лев Николаевич"_s << true
        << u"Толстого Льва Николаевича|Толстому Льву Николаевичу|Толстого Льва Николаевича|Толстым Львом Николаевичем|Толстом Льве Николаевиче"_s;
    // Surnames in -ых do not change for either sex; the row for Елена Черных is the counterpart.
    QTest::newRow("Черных Игорь Павлович")
        << u"Черных Игорь Павлович"_s << true
        << u"Черных Игоря Павловича|Черных Игорю Павловичу|Черных Игоря Павловича|Черных Игорем Павловичем|Черных Игоре Павловиче"_s;
    QTest::newRow("Шевченко Тарас Григорьевич")
        << u"Шевченко Тарас Григорьевич"_s << true
        << u"Шевченко Тараса Григорьевича|Шевченко Тарасу Григорьевичу|Шевченко Тараса Григорьевича|Шевченко Тарасом Григорьевичем|Шевченко Тарасе Григорьевиче"_s;
    // Declined for a man (Гоголя), unchanged for a woman, as the row for Любовь Гоголь shows.
    QTest::newRow("Гоголь Николай Васильевич")
        << u"Гоголь Николай Васильевич"_s << true
        << u"Гоголя Николая Васильевича|Гоголю Николаю Васильевичу|Гоголя Николая Васильевича|Гоголем Николаем Васильевичем|Гоголе Николае Васильевиче"_s;
    // A surname in -а that is no adjective declines alike for both sexes: Глинки, Глинке, Глинку,
    // here and for Ирина Глинка.
    QTest::newRow("Глинка Михаил Иванович")
        << u"Глинка Михаил Иванович"_s << true
        << u"Глинки Михаила Ивановича|Глинке Михаилу Ивановичу|Глинку Михаила Ивановича|Глинкой Михаилом Ивановичем|Глинке Михаиле Ивановиче"_s;
    // The surname changes and the first name does not: Шмидта Отто. For Анна Шмидт it is the other
    // way round.
    QTest::newRow("Шмидт Отто Юльевич")
        << u"Шмидт Отто Юльевич"_s << true
        << u"Шмидта Отто Юльевича|Шмидту Отто Юльевичу|Шмидта Отто Юльевича|Шмидтом Отто Юльевичем|Шмидте Отто Юльевиче"_s;
    // Ends like Толстой but is a noun: Цоя and Цою, not the endings of an adjective.
    QTest::newRow("Цой Виктор Робертович")
        << u"Цой Виктор Робертович"_s << true
        << u"Цоя Виктора Робертовича|Цою Виктору Робертовичу|Цоя Виктора Робертовича|Цоем Виктором Робертовичем|Цое Викторе Робертовиче"_s;
    // The two halves of a double surname decline each in its own way: Римского as an adjective,
    // Корсакова as a noun.
    QTest::newRow("Римский-Корсаков Николай Андреевич")
        << u"Римский-Корсаков Николай Андреевич"_s << true
        << u"Римского-Корсакова Николая Андреевича|Римскому-Корсакову Николаю Андреевичу|Римского-Корсакова Николая Андреевича|Римским-Корсаковым Николаем Андреевичем|Римском-Корсакове Николае Андреевиче"_s;
    QTest::newRow("Ткачук Алексей Борисович")
        << u"Ткачук Алексей Борисович"_s << true
        << u"Ткачука Алексея Борисовича|Ткачуку Алексею Борисовичу|Ткачука Алексея Борисовича|Ткачуком Алексеем Борисовичем|Ткачуке Алексее Борисовиче"_s;
    QTest::newRow("Зозуля Андрей Петрович")
        << u"Зозуля Андрей Петрович"_s << true
        << u"Зозули Андрея Петровича|Зозуле Андрею Петровичу|Зозулю Андрея Петровича|Зозулей Андреем Петровичем|Зозуле Андрее Петровиче"_s;
    // Павел drops its е (Павла), and the surname takes Пашкевичем in the instrumental.
    QTest::newRow("Пашкевич Павел Олегович")
        << u"Пашкевич Павел Олегович"_s << true
        << u"Пашкевича Павла Олеговича|Пашкевичу Павлу Олеговичу|Пашкевича Павла Олеговича|Пашкевичем Павлом Олеговичем|Пашкевиче Павле Олеговиче"_s;
    QTest::newRow("Горький Максим Кузьмич")
        << u"Горький Максим Кузьмич"_s << true
        << u"Горького Максима Кузьмича|Горькому Максиму Кузьмичу|Горького Максима Кузьмича|Горьким Максимом Кузьмичом|Горьком Максиме Кузьмиче"_s;
    // Names in -ия and -ий end in -ии in the prepositional: Берии Лаврентии, not -е.
    QTest::newRow("Берия Лаврентий Павлович")
        << u"Берия Лаврентий Павлович"_s << true
        << u"Берии Лаврентия Павловича|Берии Лаврентию Павловичу|Берию Лаврентия Павловича|Берией Лаврентием Павловичем|Берии Лаврентии Павловиче"_s;
    // Women from here on, with false as the sex. Four of the five forms of the surname are the
    // same, Ивановой; the accusative Иванову stands apart.
    QTest::newRow("Иванова Мария Петровна")
        << u"Иванова Мария Петровна"_s << false
        << u"Ивановой Марии Петровны|Ивановой Марии Петровне|Иванову Марию Петровну|Ивановой Марией Петровной|Ивановой Марии Петровне"_s;
    QTest::newRow("Смирнова Ольга Сергеевна")
        << u"Смирнова Ольга Сергеевна"_s << false
        << u"Смирновой Ольги Сергеевны|Смирновой Ольге Сергеевне|Смирнову Ольгу Сергеевну|Смирновой Ольгой Сергеевной|Смирновой Ольге Сергеевне"_s;
    // Dative Юлии, while Ольга in the row above has Ольге; the -ия ending decides.
    QTest::newRow("Соколова Юлия Викторовна")
        << u"Соколова Юлия Викторовна"_s << false
        << u"Соколовой Юлии Викторовны|Соколовой Юлии Викторовне|Соколову Юлию Викторовну|Соколовой Юлией Викторовной|Соколовой Юлии Викторовне"_s;
    QTest::newRow("Новикова Наталия Олеговна")
        << u"Новикова Наталия Олеговна"_s << false
        << u"Новиковой Наталии Олеговны|Новиковой Наталии Олеговне|Новикову Наталию Олеговну|Новиковой Наталией Олеговной|Новиковой Наталии Олеговне"_s;
    // Наталья and Наталия in the row before differ by one letter and part in the dative: Наталье
    // against Наталии.
    QTest::newRow("Толстая Наталья Николаевна")
        << u"Толстая Наталья Николаевна"_s << false
        << u"Толстой Натальи Николаевны|Толстой Наталье Николаевне|Толстую Наталью Николаевну|Толстой Натальей Николаевной|Толстой Наталье Николаевне"_s;
    QTest::newRow("Достоевская Анна Григорьевна")
        << u"Достоевская Анна Григорьевна"_s << false
        << u"Достоевской Анны Григорьевны|Достоевской Анне Григорьевне|Достоевскую Анну Григорьевну|Достоевской Анной Григорьевной|Достоевской Анне Григорьевне"_s;
    QTest::newRow("Шмидт Анна Карловна")
        << u"Шмидт Анна Карловна"_s << false
        << u"Шмидт Анны Карловны|Шмидт Анне Карловне|Шмидт Анну Карловну|Шмидт Анной Карловной|Шмидт Анне Карловне"_s;
    // Любовь keeps its second о as a first name: Любови in the genitive, Любовью in the
    // instrumental.
    QTest::newRow("Гоголь Любовь Андреевна")
        << u"Гоголь Любовь Андреевна"_s << false
        << u"Гоголь Любови Андреевны|Гоголь Любови Андреевне|Гоголь Любовь Андреевну|Гоголь Любовью Андреевной|Гоголь Любови Андреевне"_s;
    QTest::newRow("Черных Елена Ивановна")
        << u"Черных Елена Ивановна"_s << false
        << u"Черных Елены Ивановны|Черных Елене Ивановне|Черных Елену Ивановну|Черных Еленой Ивановной|Черных Елене Ивановне"_s;
    QTest::newRow("Шевченко Дарья Тарасовна")
        << u"Шевченко Дарья Тарасовна"_s << false
        << u"Шевченко Дарьи Тарасовны|Шевченко Дарье Тарасовне|Шевченко Дарью Тарасовну|Шевченко Дарьей Тарасовной|Шевченко Дарье Тарасовне"_s;
    QTest::newRow("Глинка Ирина Михайловна")
        << u"Глинка Ирина Михайловна"_s << false
        << u"Глинки Ирины Михайловны|Глинке Ирине Михайловне|Глинку Ирину Михайловну|Глинкой Ириной Михайловной|Глинке Ирине Михайловне"_s;
    QTest::newRow("Ткачук Светлана Игоревна")
        << u"Ткачук Светлана Игоревна"_s << false
        << u"Ткачук Светланы Игоревны|Ткачук Светлане Игоревне|Ткачук Светлану Игоревну|Ткачук Светланой Игоревной|Ткачук Светлане Игоревне"_s;
    QTest::newRow("Кузнецова Евгения Дмитриевна")
        << u"Кузнецова Евгения Дмитриевна"_s << false
        << u"Кузнецовой Евгении Дмитриевны|Кузнецовой Евгении Дмитриевне|Кузнецову Евгению Дмитриевну|Кузнецовой Евгенией Дмитриевной|Кузнецовой Евгении Дмитриевне"_s;
    QTest::newRow("Лебедева Татьяна Ильинична")
        << u"Лебедева Татьяна Ильинична"_s << false
        << u"Лебедевой Татьяны Ильиничны|Лебедевой Татьяне Ильиничне|Лебедеву Татьяну Ильиничну|Лебедевой Татьяной Ильиничной|Лебедевой Татьяне Ильиничне"_s;
    // Both halves take the feminine endings, Петровой-Водкиной, and the hyphen stays.
    QTest::newRow("Петрова-Водкина Анна Сергеевна")
        << u"Петрова-Водкина Анна Сергеевна"_s << false
        << u"Петровой-Водкиной Анны Сергеевны|Петровой-Водкиной Анне Сергеевне|Петрову-Водкину Анну Сергеевну|Петровой-Водкиной Анной Сергеевной|Петровой-Водкиной Анне Сергеевне"_s;
    QTest::newRow("Зозуля Ксения Петровна")
        << u"Зозуля Ксения Петровна"_s << false
        << u"Зозули Ксении Петровны|Зозуле Ксении Петровне|Зозулю Ксению Петровну|Зозулей Ксенией Петровной|Зозуле Ксении Петровне"_s;
    QTest::newRow("Цой Алла Викторовна")
        << u"Цой Алла Викторовна"_s << false
        << u"Цой Аллы Викторовны|Цой Алле Викторовне|Цой Аллу Викторовну|Цой Аллой Викторовной|Цой Алле Викторовне"_s;
    QTest::newRow("Белая Софья Андреевна")
        << u"Белая Софья Андреевна"_s << false
        << u"Белой Софьи Андреевны|Белой Софье Андреевне|Белую Софью Андреевну|Белой Софьей Андреевной|Белой Софье Андреевне"_s;
    // A surname ending in a consonant stays as it is for a woman. The tests of the sex argument
    // build on this one, because Ким becomes Кима for a man.
    QTest::newRow("Ким Яна Олеговна")
        << u"Ким Яна Олеговна"_s << false
        << u"Ким Яны Олеговны|Ким Яне Олеговне|Ким Яну Олеговну|Ким Яной Олеговной|Ким Яне Олеговне"_s;
    QTest::newRow("Фомина Вера Фоминична")
        << u"Фомина Вера Фоминична"_s << false
        << u"Фоминой Веры Фоминичны|Фоминой Вере Фоминичне|Фомину Веру Фоминичну|Фоминой Верой Фоминичной|Фоминой Вере Фоминичне"_s;
}

// Asks for each case with the sex given, so nothing has to be worked out from the name.
void TestDeclension::fullNames()
{
    QFETCH(QString, name);
    QFETCH(bool, male);
    QFETCH(QString, forms);
    // Case 1 is checked apart: it must return the name unchanged, and forms has no entry for it.
    QCOMPARE(platform::ПадежФИОпол(Args {1, name, male}).toString(), name);
    const QStringList expected = forms.split(u'|');
    // Case c is found at index c - 2: case 4, the accusative, is expected.at(2), which is Иванова
    // Ивана Ивановича in the first row. A row with fewer than five forms would run past the end of
    // the list.
    for (int c = 2; c <= 6; ++c)
        QCOMPARE(platform::ПадежФИОпол(Args {c, name, male}).toString(), expected.at(c - 2));
}

// Every row declines the same name, Ким Женя. The first name serves both sexes and gives Жени
// either way, so the surname alone shows which sex was taken: Кима for a man, Ким for a woman.
void TestDeclension::sexArgument_data()
{
    QTest::addColumn<Value>("sex");
    QTest::addColumn<QString>("genitive");

    QTest::newRow("true") << Value(true) << u"Кима Жени"_s;
    QTest::newRow("false") << Value(false) << u"Ким Жени"_s;
    // Numbers do not follow the truth values: 1 is a man and 2 is a woman, though both would count
    // as true.
    QTest::newRow("1") << Value(1) << u"Кима Жени"_s;
    QTest::newRow("2") << Value(2) << u"Ким Жени"_s;
    // The value is a whole word in small letters, unlike the label; the bare letter М is tried in
    // wordByWord_data().
    QTest::newRow("М") << Value(u"мужской"_s) << u"Кима Жени"_s;
    QTest::newRow("Ж") << Value(u"Ж"_s) << u"Ким Жени"_s;
    // Unknown: the library works it out from the name, a woman's here.
    QTest::newRow("null") << Value() << u"Ким Жени"_s;
    // A number other than 1 and 2 is treated like a null, not as true, which would have given
    // Кима.
    QTest::newRow("3") << Value(3) << u"Ким Жени"_s;
    QTest::newRow("other text") << Value(u"?"_s) << u"Ким Жени"_s;
}

void TestDeclension::sexArgument()
{
    QFETCH(Value, sex);
    QFETCH(QString, genitive);
    QCOMPARE(platform::ПадежФИОпол(Args {2, u"Ким Женя"_s, sex}).toString(), genitive);
}

// No sex is passed here; the dative shows what was concluded from the words of the name.
void TestDeclension::sexWorkedOut_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("dative");

    // The patronymic in -овна settles it: a man would have been Шмидту.
    QTest::newRow("patronymic") << u"Шмидт Анна Карловна"_s << u"Шмидт Анне Карловне"_s;
    // Without a patronymic the first name decides. This row and the next share the surname: Ким
    // stays for Яна and becomes Киму for Олег.
    QTest::newRow("first name") << u"Ким Яна"_s << u"Ким Яне"_s;
    QTest::newRow("man") << u"Ким Олег"_s << u"Киму Олегу"_s;
    // With initials in place of names, the ending of the surname is what is left to go by; the
    // initials come back unchanged.
    QTest::newRow("surname") << u"Соколова М.И."_s << u"Соколовой М.И."_s;
    // The surname may stand last, and the words return in the order they came in.
    QTest::newRow("name first") << u"Иван Иванович Иванов"_s << u"Ивану Ивановичу Иванову"_s;
    QTest::newRow("initials first") << u"И.И. Петров"_s << u"И.И. Петрову"_s;
    // Blanks at both ends are dropped and those in the middle shrink to one, so the result is not
    // padded like the input.
    QTest::newRow("blanks") << u"  Петров   Пётр  "_s << u"Петрову Петру"_s;
}

void TestDeclension::sexWorkedOut()
{
    QFETCH(QString, name);
    QFETCH(QString, dative);
    QCOMPARE(platform::ПадежФИОпол(Args {3, name}).toString(), dative);
}

// A row fills either the post or the firm, never both; postOfFirm() covers the two together. The
// forms are listed as in fullNames_data().
void TestDeclension::postsAndFirms_data()
{
    QTest::addColumn<QString>("post");
    QTest::addColumn<QString>("firm");
    QTest::addColumn<QString>("forms");

    QTest::newRow("главный бухгалтер")
        << u"главный бухгалтер"_s << u""_s
        << u"главного бухгалтера|главному бухгалтеру|главного бухгалтера|главным бухгалтером|главном бухгалтере"_s;
    // Both halves of a hyphenated post decline: продавца-консультанта.
    QTest::newRow("продавец-консультант")
        << u"продавец-консультант"_s << u""_s
        << u"продавца-консультанта|продавцу-консультанту|продавца-консультанта|продавцом-консультантом|продавце-консультанте"_s;
    // Only the leading word changes; складом depends on it and keeps its own case throughout.
    QTest::newRow("заведующий складом")
        << u"заведующий складом"_s << u""_s
        << u"заведующего складом|заведующему складом|заведующего складом|заведующим складом|заведующем складом"_s;
    QTest::newRow("ведущий специалист")
        << u"ведущий специалист"_s << u""_s
        << u"ведущего специалиста|ведущему специалисту|ведущего специалиста|ведущим специалистом|ведущем специалисте"_s;
    // The noun after the post is already in the genitive and must stay there.
    QTest::newRow("заместитель директора")
        << u"заместитель директора"_s << u""_s
        << u"заместителя директора|заместителю директора|заместителя директора|заместителем директора|заместителе директора"_s;
    QTest::newRow("старший продавец")
        << u"старший продавец"_s << u""_s
        << u"старшего продавца|старшему продавцу|старшего продавца|старшим продавцом|старшем продавце"_s;
    QTest::newRow("директор") << u"директор"_s << u""_s
                              << u"директора|директору|директора|директором|директоре"_s;
    QTest::newRow("уборщица") << u"уборщица"_s << u""_s
                              << u"уборщицы|уборщице|уборщицу|уборщицей|уборщице"_s;
    // What follows the preposition is left alone.
    QTest::newRow("менеджер по продажам")
        << u"менеджер по продажам"_s << u""_s
        << u"менеджера по продажам|менеджеру по продажам|менеджера по продажам|менеджером по продажам|менеджере по продажам"_s;
    QTest::newRow("исполняющий обязанности директора")
        << u"исполняющий обязанности директора"_s << u""_s
        << u"исполняющего обязанности директора|исполняющему обязанности директора|исполняющего обязанности директора|исполняющим обязанности директора|исполняющем обязанности директора"_s;
    QTest::newRow("водитель") << u"водитель"_s << u""_s
                              << u"водителя|водителю|водителя|водителем|водителе"_s;
    // Firms from here on. They are things, so a masculine accusative equals the nominative
    // (магазин), while a post takes the genitive form (продавца). The name in quotes does not
    // change.
    QTest::newRow("магазин \"Тривель\"")
        << u""_s << u"магазин \"Тривель\""_s
        << u"магазина \"Тривель\"|магазину \"Тривель\"|магазин \"Тривель\"|магазином \"Тривель\"|магазине \"Тривель\""_s;
    QTest::newRow("Общество с ограниченной ответственностью \"Ромашка\"")
        << u""_s << u"Общество с ограниченной ответственностью \"Ромашка\""_s
        << u"Общества с ограниченной ответственностью \"Ромашка\"|Обществу с ограниченной ответственностью \"Ромашка\"|Общество с ограниченной ответственностью \"Ромашка\"|Обществом с ограниченной ответственностью \"Ромашка\"|Обществе с ограниченной ответственностью \"Ромашка\""_s;
    // Adjectives in front of the noun agree with it: Закрытого акционерного общества.
    QTest::newRow("Закрытое акционерное общество")
        << u""_s << u"Закрытое акционерное общество"_s
        << u"Закрытого акционерного общества|Закрытому акционерному обществу|Закрытое акционерное общество|Закрытым акционерным обществом|Закрытом акционерном обществе"_s;
    // An abbreviation has no endings, so all five forms equal the input.
    QTest::newRow("ООО \"Ромашка\"")
        << u""_s << u"ООО \"Ромашка\""_s
        << u"ООО \"Ромашка\"|ООО \"Ромашка\"|ООО \"Ромашка\"|ООО \"Ромашка\"|ООО \"Ромашка\""_s;
    // A feminine firm does change in the accusative: бухгалтерию, unlike отдел in the next row.
    QTest::newRow("бухгалтерия")
        << u""_s << u"бухгалтерия"_s
        << u"бухгалтерии|бухгалтерии|бухгалтерию|бухгалтерией|бухгалтерии"_s;
    QTest::newRow("отдел кадров")
        << u""_s << u"отдел кадров"_s
        << u"отдела кадров|отделу кадров|отдел кадров|отделом кадров|отделе кадров"_s;
    QTest::newRow("торговая сеть")
        << u""_s << u"торговая сеть"_s
        << u"торговой сети|торговой сети|торговую сеть|торговой сетью|торговой сети"_s;
    QTest::newRow("Торговый дом \"Восток\"")
        << u""_s << u"Торговый дом \"Восток\""_s
        << u"Торгового дома \"Восток\"|Торговому дому \"Восток\"|Торговый дом \"Восток\"|Торговым домом \"Восток\"|Торговом доме \"Восток\""_s;
    QTest::newRow("предприятие")
        << u""_s << u"предприятие"_s
        << u"предприятия|предприятию|предприятие|предприятием|предприятии"_s;
}

void TestDeclension::postsAndFirms()
{
    QFETCH(QString, post);
    QFETCH(QString, firm);
    QFETCH(QString, forms);
    const QStringList expected = forms.split(u'|');
    for (int c = 2; c <= 6; ++c) {
        // The firm is the third argument, so a null has to hold the place of the post before it. A
        // row with a post passes two arguments, which also tries the call without a firm.
        const Args args = post.isEmpty() ? Args {c, Value(), firm} : Args {c, post};
        QCOMPARE(platform::ПадежДолжнФирма(args).toString(), expected.at(c - 2));
    }
}

// With both parts given, the case asked for goes to the post, the firm depends on it in the
// genitive, and one blank joins them.
void TestDeclension::postOfFirm()
{
    const QString firm = u"магазин \"Тривель\""_s;
    QCOMPARE(platform::ПадежДолжнФирма(Args {2, u"старший продавец"_s, firm}).toString(),
        u"старшего продавца магазина \"Тривель\""_s);
    // Case 2 cannot show whether the firm follows the post, as both are genitive there. Case 3
    // can: директору магазина, not магазину.
    QCOMPARE(platform::ПадежДолжнФирма(Args {3, u"директор"_s, firm}).toString(),
        u"директору магазина \"Тривель\""_s);
    // Neither post nor firm: nothing to call.
    QCOMPARE(platform::ПадежДолжнФирма(Args {3, u" "_s}).toString(), QString());
    // A case the library does not know: the words as they came.
    QCOMPARE(platform::ПадежДолжнФирма(Args {9, u"директор "_s, firm}).toString(),
        u"директор магазин \"Тривель\""_s);
}

// This wrapper takes any text and declines it word by word, so the rows are mostly about which
// words it leaves alone.
void TestDeclension::wordByWord_data()
{
    QTest::addColumn<int>("padeg");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Value>("sex");
    QTest::addColumn<QString>("result");

    const Value none;
    // ООО and the initials И.И. stay, while the words around them are declined.
    QTest::newRow("capitals and initials")
        << 2 << u"директор ООО Иванов И.И."_s << none << u"директора ООО Иванова И.И."_s;
    // A word in quotes alone opens a stretch that no later word closes: the
    // rest stays as it is.
    QTest::newRow("open stretch") << 3 << u"фирма \"Ромашка\" и Петров"_s << none
                                  << u"фирме \"Ромашка\" и Петров"_s;
    // The word that closes a stretch is declined like any other.
    QTest::newRow("closed stretch") << 2 << u"магазин \"Северная звезда\" Петров"_s << none
                                    << u"магазина \"Северная звезды\" Петрова"_s;
    // A word in apostrophes alone opens a stretch as well.
    QTest::newRow("enclosed") << 2 << u"'Север' Петров"_s << none << u"'Север' Петров"_s;
    // A bracket opens a stretch too: старший is skipped, the closing word сын is declined with its
    // bracket kept, and Иван after it is treated as usual.
    QTest::newRow("brackets") << 2 << u"Петров (старший сын) Иван"_s << none
                              << u"Петрова (старший сына) Ивана"_s;
    // Of four words only Петрова changes; Алла, Марии and Тамара come back as they were.
    QTest::newRow("endings kept") << 2 << u"Алла Петрова Марии Тамара"_s << none
                                  << u"Алла Петровой Марии Тамара"_s;
    // Words need no capital to be declined, and the result keeps the small letters.
    QTest::newRow("small letters") << 3 << u"иванов иван"_s << none << u"иванову ивану"_s;
    // A tab and a line break separate words like blanks do, but each comes back as a single blank.
    QTest::newRow("breaks") << 2 << u"Иванов\tИван\r\nИванович"_s << none
                            << u"Иванова Ивана Ивановича"_s;
    QTest::newRow("sex given") << 2 << u"Ким Женя"_s << Value(u"М"_s) << u"Кима Жени"_s;
    // The number sign, the digit and the dash pass through, and the last word still gets case 5.
    QTest::newRow("no letters") << 5 << u"№ 5 - Петров"_s << none << u"№ 5 - Петровым"_s;
}

void TestDeclension::wordByWord()
{
    QFETCH(int, padeg);
    QFETCH(QString, text);
    QFETCH(Value, sex);
    QFETCH(QString, result);
    // A null in the row means the argument is left out altogether, so that the call with two
    // arguments is tried.
    const Args args = sex.isNull() ? Args {padeg, text} : Args {padeg, text, sex};
    QCOMPARE(platform::ПадежФФФпол(args).toString(), result);
}

// With no library each wrapper hands back its words tidied up but not declined. The real libraries
// lie beside the test, so they have to be hidden through the path cache.
void TestDeclension::withoutLibrary()
{
    // Both names must be hidden: with Padeg3.dll alone gone, version 2 is used, as versionTwo()
    // shows.
    pretendFound(u"Padeg3.dll"_s, QString());
    pretendFound(u"Padeg.dll"_s, QString());
    QVERIFY(!platform::LoadPADEGdll_kjdfgjhgfsfjhgsdjh(u"GetFIOPadegFS"_s));
    QCOMPARE(platform::ПадежФИОпол(Args {2, u"  Иванов Иван "_s}).toString(), u"Иванов Иван"_s);
    QCOMPARE(platform::ПадежДолжнФирма(Args {2, u" директор "_s, u" ООО \"Заря\""_s}).toString(),
        u"директор ООО \"Заря\""_s);
    // Without a post the firm stands alone, with no joining blank in front.
    QCOMPARE(platform::ПадежДолжнФирма(Args {2, Value(), u"отдел "_s}).toString(), u"отдел"_s);
    QCOMPARE(platform::ПадежФФФпол(Args {2, u"Иванов  Иван"_s}).toString(), u"Иванов Иван"_s);
    // A library that is not there is no reason to log anything; one that is refused is, see
    // refusedOutsideProgramFolder().
    QVERIFY(m_notes.isEmpty());
}

// The answer for a function name is kept, a refusal as well, so the files are not searched again
// for the same name.
void TestDeclension::askedOnce()
{
    pretendFound(u"Padeg3.dll"_s, QString());
    pretendFound(u"Padeg.dll"_s, QString());
    QVERIFY(!platform::LoadPADEGdll_kjdfgjhgfsfjhgsdjh(u"GetFIOPadegFS"_s));
    // The library appears; the name asked before keeps its answer.
    core::vars().remove(QString::fromUtf16(platform::kExtractCache));
    // Asked in small letters and still refused: names are matched without regard to case, and no
    // second row appears below.
    QVERIFY(!platform::LoadPADEGdll_kjdfgjhgfsfjhgsdjh(u"getfiopadegfs"_s));
    // Held over the calls that follow, so the later rows() shows what they added.
    const core::ArrayRef cache = core::vars().array(QString::fromUtf16(platform::kPadegCache));
    QVERIFY(cache);
    QCOMPARE(cache->rows(), 1);
    // Column 2 keeps the answer; false stands for a function that could not be had.
    QCOMPARE(cache->at(1, 2), Value(false));
    // Another name looks for it and finds it.
    QVERIFY(platform::LoadPADEGdll_kjdfgjhgfsfjhgsdjh(u"GetFIOPadegFSAS"_s));
    // The path cache was emptied above, so this name led to a new search, and its answer became
    // row 2.
    QCOMPARE(cache->rows(), 2);
    // A function declared already answers without a new row.
    QVERIFY(platform::LoadPADEGdll_kjdfgjhgfsfjhgsdjh(u"GetFIOPadegFSAS"_s));
    QCOMPARE(cache->rows(), 2);
}

// Hides Padeg3.dll only, so that the search goes on to the real Padeg.dll beside the test.
void TestDeclension::versionTwo()
{
    pretendFound(u"Padeg3.dll"_s, QString());
    QVERIFY(platform::LoadPADEGdll_kjdfgjhgfsfjhgsdjh(u"GetFIOPadegFS"_s));
    // Version 2 can decline names but offers neither of these two functions.
    QVERIFY(!platform::LoadPADEGdll_kjdfgjhgfsfjhgsdjh(u"GetAppointmentPadeg"_s));
    QVERIFY(!platform::LoadPADEGdll_kjdfgjhgfsfjhgsdjh(u"GetOfficePadeg"_s));
    QCOMPARE(
        platform::ПадежФИОпол(Args {2, u"Иванов Иван"_s, true}).toString(), u"Иванова Ивана"_s);
    // The library is loaded, yet the post comes back undeclined, because the function for it was
    // refused.
    QCOMPARE(platform::ПадежДолжнФирма(Args {2, u"директор"_s}).toString(), u"директор"_s);
}

// A library found outside the folder of the program is not loaded, and the search does not move on
// to Padeg.dll, though it lies beside the test.
void TestDeclension::refusedOutsideProgramFolder()
{
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString own = QCoreApplication::applicationDirPath() + u"/Padeg3.dll"_s;
    const QString copy = elsewhere.filePath(u"Padeg3.dll"_s);
    // Copies the working library, so that its place is the only thing that can get it refused.
    QVERIFY(QFile::copy(own, copy));
    pretendFound(u"Padeg3.dll"_s, copy);
    QVERIFY(!platform::LoadPADEGdll_kjdfgjhgfsfjhgsdjh(u"GetFIOPadegFS"_s));
    QCOMPARE(platform::ПадежФИОпол(Args {2, u"Иванов Иван"_s}).toString(), u"Иванов Иван"_s);
    // One note after two calls: the refusal is not logged again when the name is declined.
    QCOMPARE(m_notes.size(), 1);
    QVERIFY(m_notes.first().contains(copy));
    QVERIFY(m_notes.first().contains(u"не в папке программы"_s));
}

// Sets up a QCoreApplication without a GUI; applicationDirPath() above needs one to exist.
QTEST_GUILESS_MAIN(TestDeclension)
#include "tst_declension.moc"
