/*
 * Runs the file dialog and delete services against real files in one temporary folder, which is
 * emptied before each test. A dialog call blocks until it is closed, so a test first queues
 * callbacks that inspect and close the dialog, then makes the call. Values seen inside a callback
 * are copied to locals and compared after the call has returned. The delete tests build small
 * trees and check both what went and what stayed.
 */
#include "services/filedialogs.h"

#include "core/notice.h"
#include "platform/fakeos.h"
#include "tests/support/testkit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using services::FileFilter;
using Filters = std::vector<FileFilter>;

// QTest keeps table cells by meta type, so the filter vector needs one to serve as a column.
Q_DECLARE_METATYPE(Filters)

class TestFileDialogs : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // A failed QVERIFY here leaves only this helper: the test is marked failed but its caller runs
    // on.
    static void write(const QString &path)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QString at(const QString &n) const { return m_dir.filePath(n); }

private slots:
    // QTest calls this before each test function and each data row. The path stays the same
    // because m_dir lives as long as the test object.
    void init()
    {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void extensionLists_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<Filters>("filters");
        QTest::addColumn<QString>("defaultExt");
        // The default extension is the first one of the first group, here doc.
        QTest::newRow("described")
            << u"Документы:doc,rtf;Тексты:txt"_s
            << Filters {{u"Документы"_s, {u"*.doc"_s, u"*.rtf"_s}}, {u"Тексты"_s, {u"*.txt"_s}}}
            << u"doc"_s;
        QTest::newRow("bare") << u"xls"_s << Filters {{u"Files (xls)"_s, {u"*.xls"_s}}} << u"xls"_s;
        // An item that already holds a wildcard is kept as the mask, also as the default
        // extension; a plain one gets "*." in front. Blanks around items are dropped.
        QTest::newRow("masks and blanks")
            << u"Рисунки: a*.bmp , jpg"_s << Filters {{u"Рисунки"_s, {u"a*.bmp"_s, u"*.jpg"_s}}}
            << u"a*.bmp"_s;
        // Blank groups yield no filter, and text after a second colon is ignored.
        QTest::newRow("empty items, second colon")
            << u" ; Код:prg:ignored ;"_s << Filters {{u"Код"_s, {u"*.prg"_s}}} << u"prg"_s;
        QTest::newRow("empty") << QString() << Filters {} << QString();
    }
    void extensionLists()
    {
        QFETCH(QString, list);
        QFETCH(Filters, filters);
        QFETCH(QString, defaultExt);
        QCOMPARE(services::parseExtensionList(list), filters);
        QCOMPARE(services::defaultExtension(list, QString()), defaultExt);
        // An extension in the file name wins over the list, even an empty list, and comes back in
        // upper case: report.Docx gives DOCX.
        QCOMPARE(services::defaultExtension(list, u"C:\\x\\report.Docx"_s), u"DOCX"_s);
    }

    void openDialogWithFilters()
    {
        write(at(u"book.xls"_s));
        platform::FakeOsScope fake;
        testkit::ModalAnswerer answer;
        QStringList filters;
        QString suffix, folder, typed;
        answer.then([&](QWidget *w) {
            auto *d = qobject_cast<QFileDialog *>(w);
            QVERIFY(d);
            filters = d->nameFilters();
            suffix = d->defaultSuffix();
            folder = d->directory().absolutePath();
            // fileNameEdit is the object name inside Qt's own dialog; a native dialog would have
            // no such child.
            typed = d->findChild<QLineEdit *>(u"fileNameEdit"_s)->text();
            // accept() is protected in QFileDialog but public in QDialog. The cast gets past that,
            // and the virtual call still runs the file dialog's version.
            static_cast<QDialog *>(d)->accept();
        });
        const QString r = services::GETFILEs(u"xls"_s, u"Открыть"_s, at(u"book.xls"_s));
        QCOMPARE(filters, QStringList {u"Files (xls) (*.xls)"_s});
        // The filter follows the list, while the suffix comes from the proposed file name, hence
        // the upper case.
        QCOMPARE(suffix, u"XLS"_s);
        QCOMPARE(folder, m_dir.path());
        QCOMPARE(typed, u"book.xls"_s);
        QCOMPARE(r, at(u"book.xls"_s));
        QCOMPARE(fake->sounds, (std::vector<platform::FakeOs::Sound> {{1000, 256}}));
    }

    void severalFilesSorted()
    {
        for (const auto &n : {u"c.txt"_s, u"a.txt"_s, u"b.txt"_s})
            write(at(n));
        platform::FakeOsScope fake;
        testkit::ModalAnswerer answer;
        answer.then([&](QWidget *w) {
            auto *d = qobject_cast<QFileDialog *>(w);
            // Several names are typed in quotes, deliberately out of order; the result must be
            // sorted and joined by carriage returns.
            d->findChild<QLineEdit *>(u"fileNameEdit"_s)
                ->setText(u"\"c.txt\" \"a.txt\" \"b.txt\""_s);
            static_cast<QDialog *>(d)->accept();
        });
        const QString r = services::GETFILEs(u"Тексты:txt"_s, u"Открыть"_s, m_dir.path() + u'/');
        QCOMPARE(r, at(u"a.txt"_s) + u'\r' + at(u"b.txt"_s) + u'\r' + at(u"c.txt"_s));
    }

    void cancelAndSave()
    {
        platform::FakeOsScope fake;
        testkit::ModalAnswerer answer;
        QStringList filters;
        QString typed, folder;
        bool saving = false;
        // Answers are used in the order queued: the first cancels GETFILEs, the second accepts
        // PUTFILEs.
        answer.then([&](QWidget *w) { qobject_cast<QFileDialog *>(w)->reject(); });
        answer.then([&](QWidget *w) {
            auto *d = qobject_cast<QFileDialog *>(w);
            filters = d->nameFilters();
            saving = d->acceptMode() == QFileDialog::AcceptSave;
            folder = d->directory().absolutePath();
            typed = d->findChild<QLineEdit *>(u"fileNameEdit"_s)->text();
            static_cast<QDialog *>(d)->accept();
        });
        QCOMPARE(services::GETFILEs(u"txt"_s, u"Открыть"_s, QString()), QString());
        // new.exe does not exist yet, so no overwrite question appears that would need a third
        // answer.
        const QString r = services::PUTFILEs(u"Копировать exe в"_s, at(u"new.exe"_s), QString());
        QVERIFY(saving);
        QCOMPARE(filters, QStringList {u"Все файлы (*.*)"_s});
        QCOMPARE(folder, m_dir.path());
        QCOMPARE(typed, u"new.exe"_s);
        QCOMPARE(r, at(u"new.exe"_s));
        QVERIFY(!answer.timedOut());
    }

    void deleteMaskAndEmptyFolder()
    {
        QDir d(m_dir.path());
        d.mkpath(u"one"_s);
        d.mkpath(u"two/sub"_s);
        write(at(u"one/last.tmp"_s));
        // The read-only file must still go, and with it the folder it leaves empty.
        QFile::setPermissions(at(u"one/last.tmp"_s), QFile::ReadOwner);
        write(at(u"two/a.tmp"_s));
        write(at(u"two/keep.txt"_s));
        QVERIFY(services::DeleteFile(at(u"ONE/*.TMP"_s), true));
        QVERIFY(!QFileInfo::exists(at(u"one"_s)));
        // The same flag keeps this folder, since keep.txt and sub remain in it.
        QVERIFY(services::DeleteFile(core::Args {at(u"two/*.tmp"_s), true}).toBool());
        QVERIFY(QFileInfo::exists(at(u"two/keep.txt"_s)));
        QVERIFY(!QFileInfo::exists(at(u"two/a.tmp"_s)));
    }

    void deleteTreeNeverLeavesIt()
    {
        QDir d(m_dir.path());
        d.mkpath(u"outside"_s);
        write(at(u"outside/precious"_s));
        d.mkpath(u"tree/deep/er"_s);
        write(at(u"tree/.hidden"_s));
        write(at(u"tree/deep/er/f"_s));
        // A recursive delete that followed this link would reach outside/precious.
        QVERIFY(QFile::link(at(u"outside"_s), at(u"tree/deep/link"_s)));
        QVERIFY(services::DeleteFile(at(u"tree"_s) + u'\\'));
        QVERIFY(!QFileInfo::exists(at(u"tree"_s)));
        QVERIFY(QFileInfo::exists(at(u"outside/precious"_s)));
        // A link given as the folder: only the link goes.
        QVERIFY(QFile::link(at(u"outside"_s), at(u"lnk"_s)));
        QVERIFY(services::DeleteFile(at(u"lnk/"_s)));
        QVERIFY(QFileInfo::exists(at(u"outside/precious"_s)));
        // isSymLink() looks at the link itself, whereas exists() looks at its target.
        QVERIFY(!QFileInfo(at(u"lnk"_s)).isSymLink());
    }

    void deleteRefuses_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << u"  "_s;
        QTest::newRow("root") << u"/"_s;
        QTest::newRow("root backslash") << u"\\"_s;
        // This is the real home folder of whoever runs the test, so the refusal has to come before
        // anything is removed.
        QTest::newRow("home") << QDir::homePath();
        QTest::newRow("home slash") << QDir::homePath() + u"/"_s;
    }
    void deleteRefuses()
    {
        QFETCH(QString, path);
        platform::FakeOsScope fake;
        QVERIFY(!services::DeleteFile(path));
        QVERIFY(core::lastNotice().startsWith(u"Удаление запрещено\r"_s));
    }

    void shortPathIsIdentity()
    {
        QCOMPARE(services::GetShortPathName(core::Args {u"C:\\Program Files\\x.txt"_s}),
            core::Value(u"C:\\Program Files\\x.txt"_s));
        // Both overloads return the path unchanged, including blanks and the trailing slash.
        QCOMPARE(services::GetShortPathName(u"/tmp/long name/"_s, true), u"/tmp/long name/"_s);
    }
};

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
