/*
 * Takes a workbook through a registered routine: one call for the header, then calls for each row,
 * then a closing call. Everything is checked before Excel is started, and the header's answer sets
 * the number of rows. Each answer is turned into go on or stop, with remarks gathered in a log
 * that the user must accept before anything is saved. The application stays open past the rows
 * only when a result is to be written, so each way out after that has to deal with it.
 */
#include "office/rowprocess.h"

#include "office/excelapp.h"
#include "office/exceldriver.h"
#include "office/steps.h"

#include "core/array.h"
#include "core/error.h"
#include "engine/expr/expr.h"
#include "engine/session.h"
#include "engine/transfer.h"
#include "platform/files.h"
#include "platform/os.h"
#include "services/dialogs.h"
#include "services/needexit.h"
#include "services/notice.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace office {

namespace {

// The extension of the system's compiled program modules.
const QString kModuleExtension = u"FXP"_s;

enum class Next { Go, Stop };

struct Run {
    QString routine;
    QString log;
    // The line break goes in front of the second and later lines, so the log never ends with an
    // empty line.
    void addLog(const QString &line)
    {
        if (!log.isEmpty())
            log += u"\r\n"_s;
        log += line;
    }
};

// Each call runs with a free work area selected, and one is selected after.
core::Value call(const QString &routine, const core::Args &args)
{
    // The area is asked for again after the call, since the routine may have put the first one to
    // use.
    engine::Session &s = engine::currentSession();
    s.select(s.freeArea());
    core::Value answer;
    callRoutine(routine, args, &answer);
    s.select(s.freeArea());
    return answer;
}

bool question(const QString &text)
{
    return services::D_D({-1, -1, 1, false, text + u'\r' + u"Продолжить ?"_s}).toBool();
}

// What an answer of a header or row call does; prefix is empty for the header.
Next answerOf(Run &run, const core::Value &answer, bool header, const QString &prefix)
{
    // Only a logical false is an error here. True, null, a number and an empty text all fall
    // through to Go, which is how the header's row count gets past.
    if (answer.isLogical() && !answer.toBool()) {
        if (header)
            services::notice(u"Ошибка чтения заголовка XLS"_s);
        else
            run.addLog(prefix + u"Ошибка"_s);
        return Next::Stop;
    }
    if (!answer.isText() || answer.toString().isEmpty())
        return Next::Go;
    const QString t = answer.toString();
    // In row 4 the answer "\No price" logs "Строка 4: No price" and shows "No price" in a box. For
    // the header only the box appears.
    if (t.startsWith(u'\\')) {
        if (!header)
            run.addLog(prefix + t.mid(1));
        services::D_D({-1, -1, 1, t.mid(1)});
        return Next::Stop;
    }
    if (t.startsWith(u"&&"_s)) {
        run.addLog(prefix + t.mid(2));
        return Next::Go;
    }
    // Any other text is put to the user, and only a refusal stops the run. For a row the refused
    // text also goes to the log.
    if (question(t))
        return Next::Go;
    if (!header)
        run.addLog(prefix + t);
    return Next::Stop;
}

// The end call's answer as the result.
bool endAnswer(const core::Value &answer)
{
    // The forms are those of answerOf, but no log is kept any more: a text starting with "&&" is
    // asked as a question like any other.
    if (answer.isLogical() && !answer.toBool())
        return false;
    if (!answer.isText() || answer.toString().isEmpty())
        return true;
    const QString t = answer.toString();
    if (t.startsWith(u'\\')) {
        services::D_D({-1, -1, 1, t.mid(1)});
        return false;
    }
    return question(t);
}

// Makes two spellings of a file name comparable: the name is trimmed, made absolute and
// upper-cased. The file need not exist.
QString upperFullPath(const QString &name)
{
    return QFileInfo(platform::resolvePath(name.trimmed())).absoluteFilePath().toUpper();
}

void quitExcel(const core::Value &app) { RPTxlt({app}); }

} // namespace

core::Value FILExlsFXP(const core::Args &args)
{
    FW_FRAME("FILExlsFXP");
    const core::Value xls = args.value(0);
    const QString book = xls.isText() ? xls.toString().trimmed() : QString();
    if (book.isEmpty()) {
        services::notice(u"XLS-файл не задан"_s);
        return false;
    }
    if (!platform::FileFILE(book)) {
        services::clearNotice();
        services::notice((u"Нет XLS-файла"_s + u'\r' + book).left(250));
        return false;
    }
    // A processing module beside the workbook is never loaded or run: only
    // routines of the program itself are called.
    const QFileInfo info(platform::resolvePath(book));
    // completeBaseName drops just the last extension, so for may.v2.xls the name looked for is
    // may.v2.fxp.
    const QString module =
        info.absolutePath() + u'/' + info.completeBaseName() + u'.' + kModuleExtension.toLower();
    if (platform::FileFILE(module))
        platform::logNote(u"Модуль обработки "_s + module + u" рядом с книгой не запускается"_s);
    Run run;
    const core::Value fxp = args.value(1);
    if (fxp.isText()) {
        run.routine = fxp.toString().trimmed();
        // A name written as a memory variable loses its prefix: "m.calc" is looked up as "calc".
        if (run.routine.startsWith(u"m."_s, Qt::CaseInsensitive))
            run.routine = run.routine.mid(2);
        // A module file name counts as no routine at all and ends in the same notice as an unknown
        // name.
        if (upperExtension(run.routine) == kModuleExtension)
            run.routine.clear();
    }
    if (run.routine.isEmpty() || !engine::expr::functions().find(run.routine)) {
        services::notice(u"Нет программы обработки XLS"_s);
        return false;
    }

    // Logical false stands for no result: it is neither text nor a number, so nothing is written
    // and Excel is closed after the rows.
    const core::Value write = args.has(4) ? args[4] : core::Value(false);
    const bool writeName = write.isText() && !write.isEmpty();
    const bool writeNumber = write.isNumeric();
    // Both names are compared as full paths, so "may.xls" matches a workbook given with its folder
    // when they resolve to the same file. The number 0 counts as writing back too.
    const bool writeBack = (writeName && upperFullPath(write.toString()) == upperFullPath(book))
        || (write.isNumber() && write.toDouble() == 0);
    const core::Value app =
        writeBack ? RPTxlt({book, u""_s, core::Value()}) : RPTxlt({book, false, core::Value()});
    if (!app.isObject())
        return false;

    engine::AreaGuard area;
    // The header call and the closing call get this same context, so the routine can carry values
    // from one to the other. A null is replaced by a new object.
    core::Value context =
        args.has(2) && !args[2].isNull() ? args[2] : core::Value(core::FwObject::create());
    const core::Value extra = args.value(3);
    // With true as the fourth argument each row works on its own copy from oCOPY, made once per
    // row and shared by all calls of that row.
    const bool copies = extra.isLogical() && extra.toBool() && context.isObject();
    QStringList names;
    // Blank names are dropped: "sum, ,tax" gives the extra calls "sum" and "tax".
    if (extra.isText())
        for (const QString &n : extra.toString().split(u','))
            if (!n.trimmed().isEmpty())
                names << n.trimmed();

    const core::Value header = call(run.routine, {app, context, 0});
    if (answerOf(run, header, true, {}) == Next::Stop) {
        quitExcel(app);
        return false;
    }
    // A header answered with text, even an accepted question, gives no rows. The run then goes
    // straight on to the result and the closing call.
    const int rows = header.isNumeric() ? int(header.toDouble()) : 0;
    // NEEDEXITOR is used in three ways: with the count and title before the rows, without
    // arguments before each row, and with true after them.
    services::NEEDEXITOR({rows, writeName ? u"Чтение/запись XLS"_s : u"Чтение данных из XLS"_s});
    bool stopped = false;
    for (int i = 1; i <= rows && !stopped; ++i) {
        // This break leaves stopped false. The outcome is settled by the closing NEEDEXITOR call
        // below.
        if (services::NEEDEXITOR())
            break;
        const core::Value rowContext = copies ? engine::oCOPY({context}) : context;
        const QString prefix = u"Строка "_s + QString::number(i);
        if (answerOf(run, call(run.routine, {app, rowContext, i}), false, prefix + u": "_s)
            == Next::Stop) {
            stopped = true;
            break;
        }
        // The break leaves only the loop over names. The stopped flag then skips the call with the
        // empty name and ends the loop over rows. Row 3 with the name "sum" is logged as "Строка
        // 3/sum: ".
        for (const QString &b : names)
            if (answerOf(
                    run, call(run.routine, {b, rowContext, i}), false, prefix + u'/' + b + u": "_s)
                == Next::Stop) {
                stopped = true;
                break;
            }
        if (!stopped
            && answerOf(run, call(run.routine, {u""_s, rowContext, i}), false, prefix + u": "_s)
                == Next::Stop)
            stopped = true;
    }
    // Without a result to write, Excel is closed before any question is put to the user.
    if (!writeName && !writeNumber)
        quitExcel(app);
    bool result = !stopped;
    if (services::NEEDEXITOR({true}))
        result = false;
    // An empty log means there is nothing to confirm, and the result is written without asking.
    if (result && !run.log.isEmpty()) {
        QString ask;
        const QString name = QFileInfo(writeName ? write.toString().trimmed() : book).fileName();
        const QString target = writeName ? write.toString().trimmed() : QString();
        // A short file name fits into the question itself. From 20 characters on, the target goes
        // on a line of its own, as it was given.
        if (writeName && writeBack)
            ask = name.size() < 20 ? u"Записать изменения в файл "_s + name + u" ?"_s
                                   : u"Записать изменения в файл ?"_s + u'\r' + target;
        else if (writeName)
            ask = name.size() < 20 ? u"Создать файл "_s + name + u" ?"_s
                                   : u"Создать файл ?"_s + u'\r' + target;
        else
            ask = u"Продолжить ?"_s;
        result = services::D_D({-1, -1, 1, false, run.log + u"\r\r"_s + ask}).toBool();
    }
    // Excel is still open here only when a result was to be written; otherwise it was closed after
    // the rows.
    if (!result) {
        if (writeName || writeNumber)
            quitExcel(app);
        return false;
    }
    if (writeName) {
        // The save replaces the result file only when the new one is whole:
        // an existing file is never deleted first, and the workbook itself
        // is saved in place rather than appended to itself.
        // A failed save is a failed run: its notice stays up, and the
        // hidden workbook it leaves goes away without a word.
        if (!runExcelSteps(u"<| MX:W-"_s, {app, u""_s, write.toString().trimmed()}).toBool()) {
            if (ExcelApplication *a = ExcelApplication::of(app))
                a->quit();
            ExcelApplication::releaseQuit();
            // The return comes before the closing call, so the routine is not told of a result
            // that was not saved.
            return false;
        }
    } else if (writeNumber) {
        RPTxlt({app, u""_s, write});
    }
    // Row 0 comes a second time, now with a null application. That null is what lets the routine
    // tell the end from the header.
    return endAnswer(call(run.routine, {core::Value(), context, 0}));
}

} // namespace office
