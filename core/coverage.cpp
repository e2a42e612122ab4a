/*
 * Logs the time spent in each reported stack level and reads such log lines back. startCoverage
 * opens the file and registers note as the frame observer; note writes to the file held by logFile
 * until stopCoverage detaches it and closes the file.
 */
#include "core/coverage.h"

#include "core/error.h"

#include <QFile>

#include <memory>

using namespace Qt::StringLiterals;

namespace core {

namespace {

std::unique_ptr<QFile> &logFile()
{
    static std::unique_ptr<QFile> f;
    return f;
}

QByteArray field(QString s)
{
    // A comma or line break inside a name would shift the fields that parseCoverageLine splits.
    s.replace(u',', u';').replace(u'\r', u' ').replace(u'\n', u' ');
    return s.toUtf8();
}

void note(const StackLevel &level, double seconds)
{
    QFile *f = logFile().get();
    if (!f)
        return;
    // "Class.method" names a method of a class.
    const qsizetype point = level.procedure.lastIndexOf(u'.');
    const QString className = point > 0 ? level.procedure.left(point) : QString();
    const QString procedure = point > 0 ? level.procedure.mid(point + 1) : level.procedure;
    QByteArray line = QByteArray::number(seconds, 'f', 6);
    line += ',' + field(className) + ',' + field(procedure) + ',' + QByteArray::number(level.line)
        + ',' + field(level.file) + "\r\n";
    f->write(line);
}

} // namespace

bool startCoverage(const QString &logPath)
{
    // A running log ends first, so if the new file cannot be opened, coverage is off.
    stopCoverage();
    auto f = std::make_unique<QFile>(logPath);
    if (!f->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    logFile() = std::move(f);
    setFrameObserver(note);
    return true;
}

void stopCoverage()
{
    setFrameObserver(nullptr);
    if (logFile()) {
        logFile()->close();
        logFile().reset();
    }
}

bool coverageOn() { return logFile() != nullptr; }

bool parseCoverageLine(const QString &text, CoverageLine *out)
{
    const QStringList f = text.trimmed().split(u',');
    if (f.size() < 5)
        return false;
    bool okDuration = false, okLine = false;
    // The fields of out are overwritten even when a number fails to parse, so they count only on
    // true.
    out->duration = f.at(0).toDouble(&okDuration);
    out->className = f.at(1);
    out->procedure = f.at(2);
    out->line = f.at(3).toInt(&okLine);
    out->file = f.at(4);
    return okDuration && okLine;
}

} // namespace core
