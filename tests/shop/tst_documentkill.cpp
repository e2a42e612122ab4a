// A program killed while it records sales: this test starts itself again as
// the recorder, which records sales of 1 to 5 lines through the forms' own
// save paths (offscreen), and kills it with SIGKILL at random points. After
// every kill the database is opened again as the program opens it, and then
// every saved sale has all its lines and no line is without a saved sale.
#include "shop/doclines.h"
#include "shop/forms/documentform.h"
#include "shop/privatesession.h"
#include "tests/shop/formfixture.h"

#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>

#include <cstdio>

using namespace Qt::StringLiterals;
using core::Value;
using formtest::member;
using formtest::onNextModal;
using formtest::press;
using formtest::type;
using testkit::ModalAnswerer;

namespace {

const char kRecorder[] = "DOCS_RECORDER";
constexpr int kDocuments = 200;
constexpr int kGoods = 3;

void say(const char *what, int i, int j = -1)
{
    std::printf("%s %d %d\n", what, i, j);
    std::fflush(stdout);
}

// The sales saved so far (the recorder goes on from there).
int savedSales()
{
    engine::Session s(u"count"_s);
    if (!s.open(shop::databasePath(), engine::OpenMode::ReadOnly))
        return -1;
    engine::Cursor *c = s.use(u"Продажа"_s, {}, 0, true);
    return c ? int(c->count()) : -1;
}

// Sale i has 1 + i % 5 lines and the client of that number; every ninth one
// is first recorded once more and given up ("Отменить").
void recordSale(int i, bool giveUp)
{
    const int lines = 1 + i % 5;
    ModalAnswerer a(60000);
    a.then([&](QWidget *w) {
        auto *f = qobject_cast<shop::DocumentForm *>(w);
        f->field(u"КОДКЛИЕНТА"_s)->setValue(double(lines));
        for (int j = 0; j < lines; ++j) {
            onNextModal([i, j](QWidget *line) {
                auto *lf = qobject_cast<shop::FormWizStd *>(line);
                lf->field(u"КОДТОВАРА"_s)->setValue(double(1 + (i + j) % kGoods));
                QLineEdit *count = member<QLineEdit>(line, u"КОЛПАРТИЙ"_s);
                count->selectAll();
                type(count, QString::number(1 + j));
                type(member(line, u"Цена"_s), QString::number(10 + j) + u",5"_s);
                say("line", i, j);
                press(line, u"cmdAdd"_s);
                say("written", i, j);
            });
            f->Command_Добавить()->click();
        }
        say(giveUp ? "giving up" : "saving", i);
        press(w, giveUp ? u"cmdEdit"_s : u"cmdAdd"_s);
    });
    shop::openRecordForm(u"Prodaga"_s, {0});
    say(giveUp ? "given up" : "saved", i);
}

int runRecorder()
{
    const QString folder = qEnvironmentVariable(kRecorder);
    platform::FakeOsScope os;
    QDir::setCurrent(folder);
    testkit::useProgramSettings();
    runtime::Screen screen;
    runtime::Main main(&screen);
    shop::registerDisplayFunctions();
    shop::registerShopForms();
    if (!shop::open_db({1}).toBool())
        return 2;
    core::vars().set(u"CASHIER_ТИПОПЕРА"_s, 3);
    core::vars().set(u"CASHIER_КОДСОТРУДН"_s, 1);
    say("ready", savedSales());
    for (int i = savedSales(); i >= 0 && i < kDocuments; i = savedSales()) {
        if (i % 9 == 4)
            recordSale(i, true);
        recordSale(i, false);
    }
    engine::closeAllSessions();
    return 0;
}

} // namespace

class TestDocumentKill : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_f.setUp(3, 1); }
    void cleanup() { m_f.tearDown(); }
    void killedWhileRecording();

private:
    // Opens the database as the program does, then checks that every saved
    // sale has all its lines and every line a saved sale; the sales saved.
    int reopenAndCheck();
    formtest::Fixture m_f;
};

int TestDocumentKill::reopenAndCheck()
{
    engine::closeAllSessions();
    if (!shop::open_db({1}).toBool()) {
        qCritical("the database does not open");
        return -1;
    }
    engine::Session s(u"check"_s);
    if (!s.open(m_f.path(), engine::OpenMode::ReadOnly))
        return -1;
    engine::Cursor *sales = s.use(u"Продажа"_s, {}, 0, true);
    engine::Cursor *lines = s.use(u"Продано"_s, {}, 0, true);
    std::map<qint64, int> expected;
    for (bool more = sales->goTop(); more && !sales->eof(); more = sales->skip()) {
        const int n = int(sales->value(u"КодКлиента"_s).toDouble());
        if (n < 1 || n > 5 || sales->value(u"ТК_ОПЕР"_s).toDouble() != 1) {
            qCritical("sale %lld is not as saved", sales->key());
            return -1;
        }
        expected[sales->key()] = n;
    }
    std::map<qint64, int> found;
    for (bool more = lines->goTop(); more && !lines->eof(); more = lines->skip()) {
        const qint64 sale = qint64(lines->value(u"КодПродажи"_s).toDouble());
        if (!expected.count(sale)) {
            qCritical("line %lld has no saved sale (%lld)", lines->key(), sale);
            return -1;
        }
        if (lines->value(u"КодТовара"_s).toDouble() < 1
            || lines->value(u"КолПартий"_s).toDouble() < 1
            || lines->value(u"Цена"_s).toDouble() < 10
            || lines->value(u"ТК_ОПЕР"_s).toDouble() != 1) {
            qCritical("line %lld is half written", lines->key());
            return -1;
        }
        ++found[sale];
    }
    for (const auto &[sale, n] : expected) {
        if (found[sale] != n) {
            qCritical("sale %lld has %d of its %d lines", sale, found[sale], n);
            return -1;
        }
    }
    const int saved = int(expected.size());
    engine::closeAllSessions();
    return saved;
}

void TestDocumentKill::killedWhileRecording()
{
    m_f.add(u"Сотрудники"_s, {{u"ФИО"_s, u"Петров Пётр"_s}, {u"ТипОпера"_s, 3}});
    for (int i = 1; i <= 5; ++i)
        m_f.add(u"Клиенты"_s,
            {{u"ФИО"_s, u"Клиент "_s + QString::number(i)}, {u"Организация"_s, u"ООО"_s},
                {u"Адрес"_s, u"Тверь"_s}});
    for (int i = 1; i <= kGoods; ++i)
        m_f.add(u"Товары"_s, {{u"Название"_s, u"Товар "_s + QString::number(i)}});
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    qInfo("seed %u", seed);

    int kills = 0;
    int saved = 0;
    for (int run = 0; run < 200 && saved < kDocuments; ++run) {
        QProcess recorder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kRecorder), QDir::currentPath());
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        recorder.setProcessEnvironment(env);
        recorder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        recorder.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(recorder.waitForStarted(10000));
        // Killed after a random number of its steps, the first 25 runs; the
        // last one records to the end.
        const bool kill = kills < 25;
        const int steps = int(random.bounded(2, 40));
        int seen = 0;
        bool ready = false;
        while (recorder.state() == QProcess::Running) {
            if (!recorder.canReadLine() && !recorder.waitForReadyRead(60000))
                break;
            while (recorder.canReadLine()) {
                const QByteArray line = recorder.readLine();
                ready = ready || line.startsWith("ready");
                if (ready)
                    ++seen;
            }
            if (kill && ready && seen >= steps) {
                recorder.kill(); // SIGKILL
                ++kills;
                break;
            }
        }
        recorder.waitForFinished(60000);
        if (!kill)
            QCOMPARE(recorder.exitCode(), 0);
        const int now = reopenAndCheck();
        QVERIFY2(now >= 0, qPrintable(u"after run %1 (seed %2)"_s.arg(run).arg(seed)));
        QVERIFY(now >= saved);
        saved = now;
    }
    QCOMPARE(saved, kDocuments);
    QVERIFY(kills >= 20);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kRecorder))
        return runRecorder();
    TestDocumentKill test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_documentkill.moc"
