/*
 * Turns a raised error and its call stack into text, in one layout for the log file and another
 * for the error box. Both share errorLine and stackHead, so number, message and stack columns read
 * alike in either. appendLogEntry formats through logEntry and writes the result as UTF-8.
 */
#include "runtime/errorlog.h"

#include "core/wholefile.h"

#include <QFileInfo>
#include <QSysInfo>

using namespace Qt::StringLiterals;

namespace runtime {

namespace {

const QString kCrLf = u"\r\n"_s;

QString lineText(const core::StackLevel &level, bool first, int procedureLine)
{
    QString t = QString::number(level.line);
    if (first && procedureLine != level.line)
        t += u" : "_s + QString::number(procedureLine);
    return t.leftJustified(5, u' ');
}

// File column, colon, line text and procedure name.
QString stackHead(const core::StackLevel &level, bool first, int procedureLine)
{
    return level.file.leftJustified(12, u' ') + u":  "_s + lineText(level, first, procedureLine)
        + u"  "_s + level.procedure;
}

} // namespace

QString errorLine(const core::ErrorInfo &info)
{
    return u"Error "_s + QString::number(info.number) + u" - "_s + info.message;
}

QString stackLine(const core::StackLevel &level, bool first, int procedureLine)
{
    QString line = stackHead(level, first, procedureLine);
    const QString source = level.source.trimmed();
    if (!source.isEmpty()) {
        // Padding lines up the sources of short heads; a head of 50 characters or more is followed
        // by just one blank.
        if (line.size() < 50)
            line = line.leftJustified(50, u' ');
        line += u' ' + source;
    }
    return line;
}

QString logEntry(const core::ErrorInfo &info, const LogContext &ctx, bool fileHasData)
{
    QString out;
    // An entry ends without a line break, so the first of these closes its last line and the other
    // three leave empty lines.
    if (fileHasData)
        out += kCrLf + kCrLf + kCrLf + kCrLf;
    out += u"**** "_s + ctx.when.toString(u"dd.MM.yyyy HH:mm:ss"_s) + u' ' + ctx.addInfo + u' '
        + ctx.machineUser + u" ****"_s + kCrLf;
    out += u"**** v"_s + ctx.version + u' ' + ctx.programFile + kCrLf;
    out += errorLine(info) + kCrLf;
    out += kCrLf;
    QStringList lines;
    for (std::size_t i = 0; i < info.stack.size(); ++i)
        lines << stackLine(info.stack[i], i == 0, info.procedureLine);
    out += lines.join(kCrLf);
    return out;
}

QString boxText(const core::ErrorInfo &info, const LogContext &ctx)
{
    QStringList levels;
    for (std::size_t i = 0; i < info.stack.size(); ++i) {
        const auto &level = info.stack[i];
        QString t = stackHead(level, i == 0, info.procedureLine);
        const QString source = level.source.trimmed();
        // A source that would take the line past 80 characters, arrow not counted, moves to a line
        // of its own.
        if (!source.isEmpty())
            t += u"  "_s + (t.size() + source.size() > 80 ? u"\r"_s : u" ==> "_s) + source;
        levels << t;
    }
    // The handler's own level counts in the depth of the stack.
    const bool deep = info.stack.size() + 1 > 10;
    // From ten stack levels on, the empty line between levels is dropped to keep the box shorter.
    return u"v"_s + ctx.version + u' ' + ctx.programFile + u'\r' + errorLine(info) + u"\r\r"_s
        + levels.join(deep ? u"\r"_s : u"\r\r"_s);
}

bool appendLogEntry(const QString &fileName, const core::ErrorInfo &info, const LogContext &ctx)
{
    // An entry is appended whole or not at all: on a full disk the log keeps
    // its earlier entries and the caller learns that this one is missing.
    const bool hasData = QFileInfo(fileName).size() > 0;
    return core::appendWholeFile(fileName, logEntry(info, ctx, hasData).toUtf8());
}

QString machineUserText()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
    return QSysInfo::machineHostName().toUpper() + u'#' + user;
}

} // namespace runtime
