/*
 * Starts a coverage log or turns a finished one into a table. CoverageFile first stops logging,
 * then the mode decides: null, empty or false starts a new log, and other values load the log's
 * lines into a new table. A mode of -1 also shows that table, and -2 replaces it with totals per
 * procedure and line. The log and table paths both come from the given name, and the parsed lines
 * stay in memory to serve the table, the widths and the totals. The log is deleted only after the
 * work succeeds, so it survives a failed run.
 */
#include "services/coverage.h"

#include "core/coverage.h"
#include "core/error.h"
#include "core/notice.h"
#include "engine/cursor.h"
#include "engine/cursormodel.h"
#include "engine/database.h"
#include "engine/session.h"
#include "platform/files.h"
#include "runtime/guard.h"
#include "services/screenpos.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace services {

namespace {

// Both the detailed table and the totals table carry this name inside their file, so the same
// use() call opens either.
const QString kTable = u"COVERAGE"_s;

// Only the last extension is replaced and the folder is kept: "run.txt" with LOG gives "run.LOG",
// and "a.b.txt" gives "a.b.LOG".
QString withExtension(const QString &name, const QString &ext)
{
    const QFileInfo fi(platform::resolvePath(name));
    return QDir(fi.absolutePath()).filePath(fi.completeBaseName() + u'.' + ext);
}

// The companion files go with the main one, so that a new table made under the same path doesn't
// meet leftovers of the old. A file that doesn't exist is simply passed over.
void removeContainer(const QString &path)
{
    QFile::remove(path);
    QFile::remove(path + u".lck"_s);
    QFile::remove(path + u"-wal"_s);
    QFile::remove(path + u"-shm"_s);
}

engine::TableDef coverageTable()
{
    using engine::Field;
    // The text widths 30, 60 and 100 must agree with the cuts CoverageFile makes before filling.
    return engine::TableDef(kTable,
        {Field::key(u"УН"_s), Field::number(u"duration"_s, 14, 6), Field::text(u"class"_s, 30),
            Field::text(u"procedure"_s, 60), Field::integer(u"line"_s),
            Field::text(u"file"_s, 100)});
}

// Running sums for one procedure and line; count 0 marks a group just created by the map.
struct Group {
    double total = 0;
    qint64 count = 0;
    int line = 0;
    QString procedure;
    QString file;
    QString className;
};

// Writes rows through a cursor in one transaction.
bool fill(engine::Cursor *c, const std::vector<std::vector<std::pair<QString, core::Value>>> &rows,
    QString *error)
{
    // With table buffering the new rows wait in the cursor until the one save() at the end.
    if (!c->setBuffering(engine::Buffering::Table)) {
        *error = c->errorText();
        return false;
    }
    for (const auto &row : rows) {
        if (!c->appendBlank()) {
            *error = c->errorText();
            return false;
        }
        for (const auto &[field, value] : row)
            c->setValue(field, value);
    }
    const engine::SaveResult saved = c->save();
    *error = saved.error;
    return saved.ok;
}

// The dialog, its view and the model end with this function, so the cursor only has to stay open
// until execModal returns.
void browse(engine::Cursor *c, const QString &title)
{
    QDialog window(mainWindow());
    window.setObjectName(u"CoverageBrowse"_s);
    window.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&window);
    auto *view = new QTableView(&window);
    view->setObjectName(u"Grid"_s);
    auto *model = new engine::CursorModel(c, view);
    view->setModel(model);
    // The columns class, line, procedure, duration, file.
    QHeaderView *header = view->horizontalHeader();
    const QStringList order {u"class"_s, u"line"_s, u"procedure"_s, u"duration"_s, u"file"_s};
    // Fields and header sections share their logical numbers, but each move shifts the visual
    // ones, so visualIndex is asked anew every time. Filling places from the left leaves the
    // settled ones alone: class moves from 2 to 0, then line from 4 to 1, and the key ends up
    // last.
    for (int to = 0; to < order.size(); ++to)
        header->moveSection(header->visualIndex(c->fieldIndex(order.at(to))), to);
    // hideSection takes the logical number, so the moves above don't matter to it.
    header->hideSection(c->fieldIndex(u"УН"_s));
    layout->addWidget(view);
    window.resize(760, 420);
    runtime::execModal(&window);
}

} // namespace

void CoverageFile(const QString &name, const core::Value &mode)
{
    FW_FRAME("CoverageFile");
    // Logging stops in every mode, so the log is no longer being written when it is deleted or
    // read below.
    core::stopCoverage();
    const QString log = withExtension(name, u"LOG"_s);
    // A call without a mode lands here as well, because the Args form passes a null value for it.
    if (mode.isNull() || mode.isEmpty() || (mode.isLogical() && !mode.toBool())) {
        // An earlier log is dropped, so the new one starts without its lines.
        QFile::remove(log);
        if (!core::startCoverage(log))
            core::fail(u"Ошибка создания файла "_s + log);
        return;
    }
    // This test comes before the old table is removed, so a missing log leaves an existing table
    // alone.
    if (!QFileInfo(log).isFile()) {
        core::showNotice(u"Нет файла COVERAGE "_s + log);
        return;
    }
    const QString tableFile = withExtension(name, u"DBF"_s);
    // The alias is the file's base name, while the table inside is always kTable.
    const QString alias = QFileInfo(tableFile).completeBaseName();
    removeContainer(tableFile);
    QString error;
    engine::Schema schema;
    schema.add(coverageTable());
    if (!engine::database::create(tableFile, schema, &error)) {
        core::fail(error);
        return;
    }
    core::showNotice(u"Coverage: LOG-->DBF..."_s);
    std::vector<core::CoverageLine> lines;
    {
        QFile in(log);
        if (!in.open(QIODevice::ReadOnly)) {
            core::fail(u"Ошибка чтения файла "_s + log);
            return;
        }
        // Lines the parser doesn't accept are skipped. The inner block closes the file before the
        // log is deleted at the end.
        while (!in.atEnd()) {
            core::CoverageLine l;
            if (core::parseCoverageLine(QString::fromUtf8(in.readLine()), &l))
                lines.push_back(l);
        }
    }
    // Texts as the table's fields hold them.
    for (core::CoverageLine &l : lines) {
        // Cutting here, not only on writing, makes the widths and groups below work with the same
        // texts as the table: a procedure name of 70 characters counts as its first 60.
        l.className = l.className.trimmed().left(30);
        l.procedure = l.procedure.trimmed().left(60);
        l.file = l.file.trimmed().left(100);
    }
    {
        engine::Session session(u"Coverage"_s);
        if (!session.open(tableFile, engine::OpenMode::Shared)) {
            core::fail(session.errorText());
            return;
        }
        engine::Cursor *c = session.use(kTable, alias);
        if (!c) {
            core::fail(session.errorText());
            return;
        }
        std::vector<std::vector<std::pair<QString, core::Value>>> rows;
        for (const core::CoverageLine &l : lines)
            rows.push_back({{u"duration"_s, l.duration}, {u"class"_s, l.className},
                {u"procedure"_s, l.procedure}, {u"line"_s, l.line}, {u"file"_s, l.file}});
        if (!fill(c, rows, &error)) {
            core::fail(error);
            return;
        }
        core::showNotice(u"Coverage: Max lenght..."_s);
        // These widths size the text fields of the totals table and are used only in mode -2.
        int procedureWidth = 0, fileWidth = 0, classWidth = 0;
        for (const core::CoverageLine &l : lines) {
            procedureWidth = std::max(procedureWidth, int(l.procedure.size()));
            fileWidth = std::max(fileWidth, int(l.file.size()));
            classWidth = std::max(classWidth, int(l.className.size()));
        }
        const double m = mode.toDouble();
        // The number test keeps a logical true out of both branches; it leaves the detailed table
        // and shows nothing.
        if (mode.isNumeric() && m == -1) {
            c->goTop();
            browse(c, QFileInfo(tableFile).absoluteFilePath());
        } else if (mode.isNumeric() && m == -2) {
            core::showNotice(u"Coverage: Group by..."_s);
            std::map<std::pair<QString, int>, Group> groups;
            for (const core::CoverageLine &l : lines) {
                Group &g = groups[{l.procedure, l.line}];
                if (g.count == 0) {
                    g.line = l.line;
                    g.procedure = l.procedure;
                    g.file = l.file;
                    g.className = l.className;
                }
                g.total += l.duration;
                ++g.count;
            }
            std::vector<Group> kept;
            for (const auto &[key, g] : groups) {
                // Groups whose time adds up to nothing are left out of the totals.
                if (g.total > 0)
                    kept.push_back(g);
            }
            // Longest total first; equal totals are ordered by procedure, then by line.
            std::stable_sort(kept.begin(), kept.end(), [](const Group &a, const Group &b) {
                if (a.total != b.total)
                    return a.total > b.total;
                if (a.procedure != b.procedure)
                    return a.procedure < b.procedure;
                return a.line < b.line;
            });
            // The detailed table must be closed before its file is replaced. From here on c must
            // not be used; the totals come from memory.
            session.close();
            removeContainer(tableFile);
            using engine::Field;
            // One is added to each measured width so that a column stays at least 1 wide when all
            // its texts are empty.
            engine::TableDef totals(kTable,
                {Field::key(u"УН"_s), Field::number(u"total"_s, 14, 6), Field::integer(u"count"_s),
                    Field::integer(u"line"_s), Field::text(u"procedure"_s, procedureWidth + 1),
                    Field::text(u"file"_s, fileWidth + 1),
                    Field::text(u"class"_s, classWidth + 1)});
            // The totals table is marked as kept in code page 866.
            totals.setCodePage(866);
            engine::Schema totalsSchema;
            totalsSchema.add(totals);
            if (!engine::database::create(tableFile, totalsSchema, &error)) {
                core::fail(error);
                return;
            }
            // A second session opens the new file, as the first one was closed together with the
            // old table.
            engine::Session written(u"Coverage"_s);
            engine::Cursor *t = written.open(tableFile, engine::OpenMode::Shared)
                ? written.use(kTable, alias)
                : nullptr;
            if (!t) {
                core::fail(written.errorText());
                return;
            }
            std::vector<std::vector<std::pair<QString, core::Value>>> totalRows;
            for (const Group &g : kept)
                totalRows.push_back({{u"total"_s, g.total}, {u"count"_s, double(g.count)},
                    {u"line"_s, g.line}, {u"procedure"_s, g.procedure}, {u"file"_s, g.file},
                    {u"class"_s, g.className}});
            if (!fill(t, totalRows, &error)) {
                core::fail(error);
                return;
            }
        }
    }
    // Reached only when no step has failed: the progress notice is cleared and the log, now held
    // in the table, is deleted.
    core::showNotice(QString());
    QFile::remove(log);
}

core::Value CoverageFile(const core::Args &args)
{
    // A missing second argument becomes a null mode, which starts a new log.
    CoverageFile(args.value(0).toString(), args.has(1) ? args[1] : core::Value());
    return core::Value();
}

} // namespace services
