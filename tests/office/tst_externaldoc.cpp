/*
 * Checks how documents are converted, printed and shown outside the program, and what each call
 * reports when it can't do so. Tests swap in another converter program, a fake OS or a recording
 * opener and then look at the resulting file, the error text or the recorded call. cleanup()
 * removes a swapped converter after each test; the opener is put back by the test that sets it.
 */
#include "office/externaldoc.h"

#include "platform/fakeos.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestExternalDoc : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString at(const QString &n) const { return m_dir.filePath(n); }
    void writeText(const QString &name, const QByteArray &text)
    {
        QFile f(at(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

private slots:
    // Without this the next test would still meet the missing or failing converter that the last
    // one set.
    void cleanup() { office::setConverterProgram({}); }

    void convertsTextToPdfWhole()
    {
        if (!office::converterAvailable())
            QSKIP("LibreOffice is not installed");
        writeText(u"note.txt"_s, "Итого 33,75\n");
        QString error;
        QVERIFY2(office::convertDocument(at(u"note.txt"_s), at(u"note.pdf"_s), &error),
            qPrintable(error));
        QFile pdf(at(u"note.pdf"_s));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.read(5) == "%PDF-");
    }

    // The program path names no file in the temporary folder, so the call must fail with a message
    // and leave no target behind.
    void missingConverterIsAMessageAndNoFile()
    {
        writeText(u"a.txt"_s, "x");
        office::setConverterProgram(at(u"no-such-converter"_s));
        QVERIFY(!office::converterAvailable());
        QString error;
        QVERIFY(!office::convertDocument(at(u"a.txt"_s), at(u"a.pdf"_s), &error));
        QVERIFY(error.startsWith(u"Не найдена программа преобразования документов"_s));
        QVERIFY(!QFile::exists(at(u"a.pdf"_s)));
    }

    void failedConversionKeepsTheOldTarget()
    {
        // A converter that fails: the existing target stays as it was.
        writeText(u"fail.sh"_s, "#!/bin/sh\nexit 3\n");
        // The script needs the owner's execute right to be started and the read right for sh to
        // load it. It then ends with code 3, which must count as a failure.
        QFile::setPermissions(at(u"fail.sh"_s), QFile::ReadOwner | QFile::ExeOwner);
        writeText(u"b.txt"_s, "x");
        writeText(u"b.pdf"_s, "old");
        office::setConverterProgram(at(u"fail.sh"_s));
        QString error;
        QVERIFY(!office::convertDocument(at(u"b.txt"_s), at(u"b.pdf"_s), &error));
        QVERIFY(!error.isEmpty());
        QFile old(at(u"b.pdf"_s));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
    }

    // An empty printer name goes to "HP", the fake's only printer and its default.
    void printsAPdfOnTheChosenPrinter()
    {
        platform::FakeOsScope fake;
        (*fake).printerList = {u"HP"_s};
        (*fake).defaultName = u"HP"_s;
        writeText(u"r.pdf"_s, "%PDF-1.4\n");
        QString error;
        QVERIFY2(office::printDocument(at(u"r.pdf"_s), {}, &error), qPrintable(error));
        QCOMPARE((*fake).printed.size(), size_t(1));
        QCOMPARE((*fake).printed.front().printer, u"HP"_s);
    }

    void showGoesToTheDesktopOpener()
    {
        writeText(u"s.txt"_s, "x");
        QString seen;
        // The hook writes to a local variable by reference, so the previous opener must be back
        // before this method ends.
        const auto previous = office::setDocumentOpener([&](const QString &p) {
            seen = p;
            return true;
        });
        QVERIFY(office::showDocument(at(u"s.txt"_s)));
        QCOMPARE(seen, at(u"s.txt"_s));
        QString error;
        // A file that doesn't exist is refused with its path in the message.
        QVERIFY(!office::showDocument(at(u"none.txt"_s), &error));
        QCOMPARE(error, u"Нет файла "_s + at(u"none.txt"_s));
        office::setDocumentOpener(previous);
    }
};

QTEST_MAIN(TestExternalDoc)
#include "tst_externaldoc.moc"
