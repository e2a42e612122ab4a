/*
 * Runs PRNFILE and portDevice against a fake operating system and checks what was printed, which
 * notices came and what the print dialog was shown. Before each test, init makes a temporary
 * directory current, writes report.txt there and hooks the notices and the dialog. The test then
 * calls the service and reads the recorded lists, and cleanup takes the hooks out again. The
 * destination argument picks the route: a printer name, a number or a file path.
 */
#include "services/printfile.h"

#include "core/notice.h"
#include "platform/fakeos.h"
#include "services/personal.h"
#include "tests/support/testkit.h"

#include <QDir>
#include <QFile>
#include <QPrintDialog>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using core::Args;
using core::Value;

class TestPrintFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_oldCwd;
    // Built anew for each test, so printed jobs, sounds and the chosen printer do not carry over.
    std::unique_ptr<platform::FakeOsScope> m_fake;
    QStringList m_notices;
    core::NoticeSink m_oldSink;
    // The printer dialog's stand-in: what it was shown with and its answer.
    QStringList m_dialogShown;
    // No value accepts the printer shown, an empty string gives up, and a name prints there
    // instead.
    std::optional<QString> m_dialogAnswer;

    QString at(const QString &n) const { return m_dir.filePath(n); }
    // The first star opens the pointer, the second asks the scope for its FakeOs, so this is valid
    // only between init and cleanup.
    platform::FakeOs &fake() { return **m_fake; }

private slots:
    void init()
    {
        m_oldCwd = QDir::currentPath();
        // Relative names resolve here: report.txt is found, and a file wrongly made from a printer
        // name would land where the tests look for it.
        QDir::setCurrent(m_dir.path());
        QFile f(at(u"report.txt"_s));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Итого\r\n");
        f.close();
        m_fake = std::make_unique<platform::FakeOsScope>();
        fake().printerList = {u"HP"_s, u"\\\\SRV\\Laser"_s};
        fake().defaultName = u"HP"_s;
        m_notices.clear();
        // The previous sink is kept because cleanup has to put it back; the new one writes into
        // this object.
        m_oldSink = core::setNoticeSink([this](const QString &t) { m_notices << t; });
        m_dialogShown.clear();
        m_dialogAnswer = std::nullopt;
        services::setPrinterDialog([this](const QString &current, QString *) {
            m_dialogShown << current;
            return m_dialogAnswer ? m_dialogAnswer : std::optional<QString>(current);
        });
    }
    void cleanup()
    {
        services::setPrinterDialog({});
        core::setNoticeSink(m_oldSink);
        m_fake.reset();
        QDir::setCurrent(m_oldCwd);
    }

    void currentPrinter()
    {
        QCOMPARE(services::PRNFILE(Args {}), Value(u"HP"_s));
        // Set in lower case, the name comes back in the spelling of the printer list.
        fake().setCurrentPrinter(u"\\\\srv\\laser"_s);
        QCOMPARE(services::PRNFILE(), u"\\\\SRV\\Laser"_s);
        // Both sources of a current printer must be empty to reach the case with none.
        fake().defaultName.clear();
        fake().chosenPrinter.clear();
        QCOMPARE(services::PRNFILE(), QString());
    }

    void missingFile()
    {
        QCOMPARE(services::PRNFILE(Args {u"none.txt"_s, u"HP"_s}), Value(false));
        QCOMPARE(m_notices, QStringList {u"Нет файла none.txt"_s});
        QCOMPARE(fake().sounds.size(), std::size_t(5)); // three tones, two pauses
        QVERIFY(fake().printed.empty());
    }

    void plainNameNeverBecomesAFile()
    {
        // The current printer by default: printed, and no file named like it appears.
        QCOMPARE(services::PRNFILE(Args {u"report.txt"_s}), Value(true));
        QCOMPARE(fake().printed.size(), std::size_t(1));
        QCOMPARE(fake().printed[0].printer, u"HP"_s);
        QCOMPARE(fake().printed[0].content, QByteArray("Итого\r\n"));
        // The second notice is empty: it follows the transfer text once the printing is over.
        QCOMPARE(m_notices, (QStringList {u"Передача файла на HP ..."_s, QString()}));
        QVERIFY(!QFile::exists(at(u"HP"_s)));
        // A plain name that is no printer is not ready; nothing is written.
        QCOMPARE(services::PRNFILE(Args {u"report.txt"_s, u"copy.prn"_s}), Value(false));
        QCOMPARE(m_notices.last(), u"Принтер copy.prn не готов"_s);
        QVERIFY(!QFile::exists(at(u"copy.prn"_s)));
    }

    void networkPrinterIsSelected()
    {
        QCOMPARE(services::PRNFILE(Args {u"report.txt"_s, u"\\\\SRV\\Laser"_s}), Value(true));
        QCOMPARE(fake().printed.at(0).printer, u"\\\\SRV\\Laser"_s);
        QCOMPARE(m_dialogShown, QStringList {u"\\\\SRV\\Laser"_s});
        // Printing to a network printer also makes it the current one.
        QCOMPARE(fake().currentPrinter(), u"\\\\SRV\\Laser"_s);
        QCOMPARE(services::PRNFILE(Args {u"report.txt"_s, u"\\\\SRV\\Gone"_s}), Value(false));
        QCOMPARE(m_notices.last(), u"Принтер \\\\SRV\\Gone не готов"_s);
    }

    void programPrinterAndFile()
    {
        QCOMPARE(services::PRNFILE(Args {u"report.txt"_s, 1}), Value(true));
        // Destination 1 is called PRN in the notice, although the job goes to the current printer
        // HP.
        QCOMPARE(m_notices.first(), u"Передача файла на PRN ..."_s);
        QCOMPARE(fake().printed.at(0).printer, u"HP"_s);
        const QString target = at(u"out/copy.txt"_s);
        QDir().mkpath(at(u"out"_s));
        QCOMPARE(services::PRNFILE(Args {u"report.txt"_s, target}), Value(true));
        // Index 2, because the first call left two notices: the transfer text and the empty one.
        QCOMPARE(m_notices.at(2), u"Передача файла в "_s + target + u" ..."_s);
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("Итого\r\n"));
    }

    // Destination 1 and network printers show the print dialog first: the
    // user may print elsewhere or give up.
    void printDialogComesFirst()
    {
        m_dialogAnswer = u"\\\\SRV\\Laser"_s;
        QCOMPARE(services::PRNFILE(Args {u"report.txt"_s, 1}), Value(true));
        QCOMPARE(m_dialogShown, QStringList {u"HP"_s});
        QCOMPARE(fake().printed.at(0).printer, u"\\\\SRV\\Laser"_s);
        // An empty answer is a refusal: the call gives false and the count of printed jobs stays
        // at 1.
        m_dialogAnswer = QString();
        QCOMPARE(services::PRNFILE(Args {u"report.txt"_s, 1}), Value(false));
        QCOMPARE(fake().printed.size(), std::size_t(1));
        // A plain printer name is printed without the dialog.
        QCOMPARE(services::PRNFILE(Args {u"report.txt"_s, u"HP"_s}), Value(true));
        QCOMPARE(m_dialogShown.size(), 2);
    }

    void platformDialogCancelled()
    {
        services::setPrinterDialog({});
        testkit::ModalAnswerer answer;
        QString shown;
        answer.then([&shown](QWidget *w) {
            shown = QString::fromLatin1(w->metaObject()->className());
            // The platform may show a subclass, so anything that casts to QPrintDialog gets one
            // name; otherwise the class name tells what appeared.
            if (qobject_cast<QPrintDialog *>(w))
                shown = u"QPrintDialog"_s;
            testkit::ModalAnswerer::reject()(w);
        });
        QCOMPARE(services::PRNFILE(Args {u"report.txt"_s, 1}), Value(false));
        QVERIFY(!answer.timedOut());
        QCOMPARE(shown, u"QPrintDialog"_s);
        QVERIFY(fake().printed.empty());
    }

    void readinessOnly()
    {
        QCOMPARE(services::PRNFILE(Args {u""_s, u"HP"_s}), Value(true));
        // An empty file name asks about readiness alone, and true is no usable destination.
        QCOMPARE(services::PRNFILE(Args {u""_s, true}), Value(false));
        QVERIFY(fake().printed.empty());
        // HP is still listed here, so the false result comes from the failed print itself.
        fake().printFails = true;
        QCOMPARE(services::PRNFILE(Args {u"report.txt"_s, u"HP"_s}), Value(false));
    }

    void ports()
    {
        // Device numbers start at 0 and port numbers at 1, so LPT2 is lp1, and PRN shares lp0 with
        // the first port.
        QCOMPARE(services::portDevice(u"LPT2"_s), u"/dev/lp1"_s);
        QCOMPARE(services::portDevice(u"PRN"_s), u"/dev/lp0"_s);
        // With a real device the outcome would depend on the machine.
        if (QFile::exists(u"/dev/lp1"_s))
            QSKIP("this machine has a parallel port LPT2");
        QCOMPARE(services::PRNFILE(Args {u"report.txt"_s, 2}), Value(false));
        QCOMPARE(m_notices.last(), u"Принтер LPT2 не готов"_s);
        // A port that is missing must not be created as an ordinary file.
        QVERIFY(!QFile::exists(u"/dev/lp1"_s));
    }
};

QTEST_MAIN(TestPrintFile)
#include "tst_printfile.moc"
