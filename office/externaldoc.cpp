/*
 * Converts, prints and shows documents with programs outside this one. convertDocument() runs the
 * converter in a temporary folder and writes the target only after a good result; printDocument()
 * uses it to make a PDF of other formats before handing the file to the printer. showDocument()
 * goes through a replaceable opener or the desktop. The converter's name and the opener are
 * process-wide settings, and functions that fail put the reason into error when the caller gave
 * one.
 */
#include "office/externaldoc.h"

#include "core/wholefile.h"
#include "platform/os.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace office {

namespace {

// Three minutes for one conversion, after which the process is killed.
constexpr int kConvertTimeoutMs = 180'000;

QString &converterProgram()
{
    static QString program = u"soffice"_s;
    return program;
}

DocumentOpener &opener()
{
    static DocumentOpener f;
    return f;
}

// A name with a slash is taken as a path and must be executable; others are searched for in the
// system's program path. "libreoffice" is tried only for the default name, so a program set by the
// caller is not silently replaced. Empty means not found.
QString resolvedConverter()
{
    const QString &p = converterProgram();
    if (p.contains(u'/'))
        return QFileInfo(p).isExecutable() ? p : QString();
    QString found = QStandardPaths::findExecutable(p);
    if (found.isEmpty() && p == u"soffice"_s)
        found = QStandardPaths::findExecutable(u"libreoffice"_s);
    return found;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The converter's name of the output filter for an extension.
QString filterFor(const QString &ext)
{
    if (ext == u"txt"_s)
        return u"txt:Text (encoded):UTF8"_s;
    if (ext == u"csv"_s)
        return u"csv:Text - txt - csv (StarCalc):44,34,76,1"_s;
    if (ext == u"xml2003"_s)
        return u"xml:MS Word 2003 XML"_s;
    // Other extensions, such as "pdf", serve as the filter unchanged.
    return ext;
}

} // namespace

bool converterAvailable() { return !resolvedConverter().isEmpty(); }

void setConverterProgram(const QString &program)
{
    // An empty name restores the default.
    converterProgram() = program.isEmpty() ? u"soffice"_s : program;
}

// Takes the format from the target's extension: "Report.PDF" gives "pdf". A format that differs
// from the extension, such as "xml2003", needs the overload below.
bool convertDocument(const QString &source, const QString &target, QString *error)
{
    return convertDocument(source, target, QFileInfo(target).suffix().toLower(), error);
}

bool convertDocument(
    const QString &source, const QString &target, const QString &format, QString *error)
{
    const QFileInfo src(source);
    if (!src.isFile()) {
        setError(error, u"Нет файла "_s + source);
        return false;
    }
    const QString program = resolvedConverter();
    if (program.isEmpty()) {
        setError(error,
            u"Не найдена программа преобразования документов (LibreOffice): файл "_s + target
                + u" не записан"_s);
        return false;
    }
    // Lower case, because filterFor() compares exactly. For "xml2003" the filter starts with
    // "xml:", so the extension below is "xml".
    const QString filter = filterFor(format.toLower());
    // The converter names what it writes by the filter's extension.
    const QString ext = filter.section(u':', 0, 0);
    // Removed with all its contents on return, which is why the result is read and written to the
    // target before that.
    QTemporaryDir work;
    if (!work.isValid()) {
        setError(error, u"Не удалось создать временную папку для преобразования"_s);
        return false;
    }
    // A profile of its own, so that a running office session or a second
    // conversion at the same time does not take the job over.
    const QString profile = QUrl::fromLocalFile(work.filePath(u"profile"_s)).toString();
    const QString outDir = work.filePath(u"out"_s);
    QDir().mkpath(outDir);
    QProcess p;
    p.setProgram(program);
    p.setArguments({u"-env:UserInstallation="_s + profile, u"--headless"_s, u"--norestore"_s,
        u"--nolockcheck"_s, u"--convert-to"_s, filter, u"--outdir"_s, outDir,
        src.absoluteFilePath()});
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    if (!p.waitForStarted(30'000)) {
        setError(error,
            u"Не удалось запустить программу преобразования документов: "_s + p.errorString());
        return false;
    }
    if (!p.waitForFinished(kConvertTimeoutMs)) {
        p.kill();
        // Waits for the killed process to end before its folder is removed.
        p.waitForFinished(5'000);
        setError(error, u"Преобразование документа "_s + source + u" не закончилось вовремя"_s);
        return false;
    }
    // Only the last extension is replaced: "a.b.docx" to PDF is looked for as "a.b.pdf".
    const QString produced = QDir(outDir).filePath(src.completeBaseName() + u'.' + ext);
    QFile result(produced);
    // A zero exit code alone does not count as success; the expected file must exist and open too.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !result.exists()
        || !result.open(QIODevice::ReadOnly)) {
        setError(error,
            u"Не удалось преобразовать документ "_s + source + u" в формат "_s + format.toLower());
        return false;
    }
    const QByteArray bytes = result.readAll();
    QString why;
    // The first point where the target is touched, so a failed conversion leaves an existing file
    // as it was.
    if (!core::writeWholeFile(target, bytes, &why)) {
        setError(error, u"Не удалось записать файл "_s + target + u": "_s + why);
        return false;
    }
    return true;
}

bool printDocument(const QString &path, const QString &printer, QString *error)
{
    if (!QFileInfo(path).isFile()) {
        setError(error, u"Нет файла "_s + path);
        return false;
    }
    platform::Os &os = platform::os();
    // The caller's printer comes first, then the current one, then the default.
    QString name = printer;
    if (name.isEmpty())
        name = os.currentPrinter();
    if (name.isEmpty())
        name = os.defaultPrinter();
    if (name.isEmpty()) {
        setError(error, u"Не выбран принтер"_s);
        return false;
    }
    QString pdf = path;
    // Declared outside the branch so that the converted PDF still exists when printFile() reads
    // it.
    QTemporaryDir work;
    if (QFileInfo(path).suffix().compare(u"pdf"_s, Qt::CaseInsensitive) != 0) {
        pdf = work.filePath(QFileInfo(path).completeBaseName() + u".pdf"_s);
        if (!convertDocument(path, pdf, error))
            return false;
    }
    // The job carries the name of the original file, not of the temporary PDF.
    if (os.printFile(name, pdf, QFileInfo(path).fileName()) <= 0) {
        setError(error, u"Принтер "_s + name + u" не принял задание: "_s + os.lastError());
        return false;
    }
    return true;
}

bool showDocument(const QString &path, QString *error)
{
    // Unlike printing, this accepts a folder as well as a file.
    if (!QFileInfo::exists(path)) {
        setError(error, u"Нет файла "_s + path);
        return false;
    }
    const bool shown =
        opener() ? opener()(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    if (!shown)
        setError(error, u"Не удалось открыть файл "_s + path + u" программой рабочего стола"_s);
    return shown;
}

// Returns the previous opener so that the caller can restore it; setting an empty one brings back
// the desktop's own program.
DocumentOpener setDocumentOpener(DocumentOpener f)
{
    DocumentOpener previous = opener();
    opener() = std::move(f);
    return previous;
}

} // namespace office
