/*
 * Opens a second, raw connection to the database a session holds, and converts numbers and dates
 * between their stored form and the benchmarks' own. openLikeEngine() reads the session's settings
 * through connectionSettings(), applies them, then reads them back from the new connection and
 * compares. probeStorage() fills a Storage from one known row, and the Storage methods follow that
 * scale from then on, so the probe belongs before the first bind or read. Failing SQL ends the
 * process in prepare() and execOrDie(), while a mismatch or unknown storage goes back to the
 * caller as a message.
 */
#include "bench/raw_sqlite.h"

#include "engine/collation.h"
#include "engine/expr/expr.h"
#include "engine/session.h"
// The benchmark reads the engine connection's own settings to open its raw side alike.
#include "engine/sessioninternal.h"

#include <QFile>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace bench {

namespace {

// The settings read and, where a connection has its own, set alike.
constexpr const char *kPragmas[] = {"journal_mode", "synchronous", "cache_size", "mmap_size",
    "page_size", "temp_store", "locking_mode", "busy_timeout", "wal_autocheckpoint",
    "secure_delete", "automatic_index", "cache_spill", "foreign_keys", "recursive_triggers",
    "query_only", "cell_size_check", "journal_size_limit", "threads"};
// Settings of the file, the same for every connection to it.
bool ofTheFile(const QString &name) { return name == u"journal_mode"_s || name == u"page_size"_s; }

QString pragmaValue(sqlite3 *db, const char *name)
{
    RawStmt st = prepare(db, QByteArray("PRAGMA ") + name);
    QString v;
    if (sqlite3_step(st.get()) == SQLITE_ROW)
        v = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0)));
    return v;
}

} // namespace

RawStmt prepare(sqlite3 *db, const QByteArray &sqlText)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sqlText.constData(), int(sqlText.size()), &st, nullptr)
        != SQLITE_OK) {
        std::fprintf(stderr, "benchmark statement failed: %s\n  %s\n", sqlite3_errmsg(db),
            sqlText.constData());
        std::exit(1);
    }
    return RawStmt(st);
}

void execOrDie(sqlite3 *db, const char *sqlText)
{
    char *msg = nullptr;
    if (sqlite3_exec(db, sqlText, nullptr, nullptr, &msg) != SQLITE_OK) {
        std::fprintf(stderr, "benchmark statement failed: %s\n  %s\n", msg ? msg : "", sqlText);
        std::exit(1);
    }
}

std::vector<std::pair<QString, QString>> connectionSettings(sqlite3 *db)
{
    std::vector<std::pair<QString, QString>> out;
    // SQLite gives a connection a mutex only in serialized mode, so a null one means it was opened
    // without.
    out.emplace_back(u"threading"_s,
        sqlite3_db_mutex(db) ? u"serialized (mutex on)"_s : u"multi-thread (no mutex)"_s);
    out.emplace_back(u"read only"_s, sqlite3_db_readonly(db, "main") == 1 ? u"yes"_s : u"no"_s);
    // The entries have the same count and order for every connection; openLikeEngine() compares
    // two lists by index and relies on that.
    for (const char *p : kPragmas)
        out.emplace_back(QString::fromLatin1(p), pragmaValue(db, p));
    return out;
}

RawDb openLikeEngine(engine::Session &session, QString *error)
{
    // Borrowed: the session keeps ownership, so this handle must not be closed here.
    sqlite3 *own = engine::SessionAccess::handle(session);
    if (!own) {
        *error = u"the session is not open"_s;
        return {};
    }
    const auto wanted = connectionSettings(own);
    int flags =
        sqlite3_db_readonly(own, "main") == 1 ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    flags |= sqlite3_db_mutex(own) ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX;
    sqlite3 *raw = nullptr;
    const int rc =
        sqlite3_open_v2(QFile::encodeName(session.path()).constData(), &raw, flags, nullptr);
    // Takes ownership before the result is checked, as SQLite usually hands out a handle even when
    // opening fails, and that one must be closed too.
    RawDb db(raw);
    if (rc != SQLITE_OK) {
        *error =
            u"cannot open "_s + session.path() + u": "_s + QString::fromUtf8(sqlite3_errmsg(raw));
        return {};
    }
    sqlite3_extended_result_codes(raw, 1);
    engine::registerCollation(raw);
    engine::expr::registerSqlFunctions(raw);
    for (const auto &[name, value] : wanted) {
        if (name == u"threading"_s || name == u"read only"_s || ofTheFile(name))
            continue;
        const QByteArray set = "PRAGMA " + name.toUtf8() + " = " + value.toUtf8();
        execOrDie(raw, set.constData());
    }
    const auto got = connectionSettings(raw);
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (got[i] != wanted[i]) {
            *error = u"the raw connection differs from the engine's: "_s + got[i].first + u" "_s
                + got[i].second + u" against "_s + wanted[i].second;
            return {};
        }
    return db;
}

// ---------------------------------------------------------------- storage

void Storage::bindNumber(sqlite3_stmt *st, int i, double v) const
{
    // With scale 100, 0.29 * 100 comes out just below 29 as a double; rounding stores 29 where
    // cutting off would store 28.
    if (numberScale)
        sqlite3_bind_int64(st, i, std::llround(v * double(numberScale)));
    else
        sqlite3_bind_double(st, i, v);
}

double Storage::readNumber(sqlite3_stmt *st, int col) const
{
    if (numberScale)
        return double(sqlite3_column_int64(st, col)) / double(numberScale);
    return sqlite3_column_double(st, col);
}

QString Storage::numberText(sqlite3_stmt *st, int col) const
{
    // Other scales, and doubles with scale 0, are formatted through a double.
    if (numberScale != 100)
        return QString::number(readNumber(st, col), 'f', 2);
    // Whole hundredths: the digits as they are, the point put in.
    const qint64 v = sqlite3_column_int64(st, col);
    // The sign is taken off first, since -5 / 100 is 0 and would lose it. So -5 becomes "0.05" and
    // then "-0.05", and 1234 becomes "12.34".
    const qint64 a = v < 0 ? -v : v;
    QString s = QString::number(a / 100);
    s += u'.';
    s += QChar(u'0' + int(a % 100 / 10));
    s += QChar(u'0' + int(a % 10));
    return v < 0 ? u'-' + s : s;
}

QString Storage::describe() const
{
    return (numberScale ? u"numbers as integers of 1/"_s + QString::number(numberScale)
                        : u"numbers as doubles"_s)
        + (isoDates ? u", dates as yyyy-MM-dd text"_s : u", dates in another form"_s);
}

bool probeStorage(
    sqlite3 *db, const QString &table, qint64 key, double number, Storage *out, QString *error)
{
    // typeof() tells how this very value is stored, whatever type the column declares.
    const QByteArray q = "SELECT typeof(\"Цена\"), \"Цена\", typeof(\"Дата\"), \"Дата\" FROM \""
        + table.toUtf8() + "\" WHERE rowid = ?";
    RawStmt st = prepare(db, q);
    sqlite3_bind_int64(st.get(), 1, key);
    if (sqlite3_step(st.get()) != SQLITE_ROW) {
        *error = u"the row the engine wrote is missing"_s;
        return false;
    }
    const QByteArray numberType(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0)));
    if (numberType == "real") {
        out->numberScale = 0;
    } else if (numberType == "integer") {
        // The scale is the stored integer over the number written: 1234 for 12.34 gives 100. The
        // number must not be 0. A quotient that is not whole is refused: 1234 for 12.345 gives
        // about 99.96.
        const double scale = double(sqlite3_column_int64(st.get(), 1)) / number;
        out->numberScale = std::llround(scale);
        if (out->numberScale <= 0 || std::abs(scale - double(out->numberScale)) > 1e-6) {
            *error = u"numbers are stored as integers of an unknown scale"_s;
            return false;
        }
    } else {
        *error = u"numbers are stored as "_s + QString::fromUtf8(numberType);
        return false;
    }
    const QByteArray date(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 3)));
    // Compares the whole text with the one date the row must carry. On a refusal here the scale in
    // out is already set.
    out->isoDates = date == "2026-12-01";
    if (!out->isoDates) {
        *error = u"dates are stored as "_s + QString::fromUtf8(date);
        return false;
    }
    return true;
}

QString isoDateAsGerman(const unsigned char *t, int n)
{
    // Any other length counts as an empty date, and the text is then not touched, so a null
    // pointer with size 0 is fine.
    if (n != 10)
        return u"  .  .    "_s;
    // "2026-12-01" gives characters 8 and 9, then 5 and 6, then 0 to 3: "01.12.2026".
    const char16_t d[10] = {t[8], t[9], u'.', t[5], t[6], u'.', t[0], t[1], t[2], t[3]};
    return QString::fromUtf16(d, 10);
}

} // namespace bench
