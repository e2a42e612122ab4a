#pragma once

// The shop database of the query tests: two employees, sales in November
// and December 2026 with their lines, a deleted sale and lines without a
// saved header, purchases with their lines; and a dump of every table to
// prove that nothing else changed.

#include "core/notice.h"
#include "engine/cursor.h"
#include "engine/session.h"
#include "shop/forms/zaprosy.h"
#include "shop/schema.h"
#include "tests/shop/formfixture.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

namespace querytest {

using namespace Qt::StringLiterals;
using core::Value;

struct Data {
    qint64 ivanov = 0, petrov = 0; // employees
    qint64 client = 0;
    qint64 tea = 0, coffee = 0; // goods
    qint64 saleDec = 0, saleNov = 0, salePetrov = 0, saleDeleted = 0;
    qint64 lineTea = 0, lineCoffee = 0, lineNov = 0, linePetrov = 0; // lines of saved sales
    qint64 orphanDeleted = 0, orphanMissing = 0; // lines without a live header
    qint64 purchase = 0, supply1 = 0, supply2 = 0, orphanSupply = 0;
};

inline Data fill(formtest::Fixture &f)
{
    Data d;
    d.ivanov = f.add(u"Сотрудники"_s, {{u"ФИО"_s, u"Иванов Иван Иванович"_s}});
    d.petrov = f.add(u"Сотрудники"_s, {{u"ФИО"_s, u"Петров Пётр Петрович"_s}});
    d.client = f.add(u"Клиенты"_s, {{u"ФИО"_s, u"Сидоров С.С."_s}});
    d.tea = f.add(u"Товары"_s, {{u"Название"_s, u"Чай"_s}});
    d.coffee = f.add(u"Товары"_s, {{u"Название"_s, u"Кофе"_s}});
    auto sale = [&](qint64 employee, QDate date) {
        return f.add(u"Продажа"_s,
            {{u"КодСотрудн"_s, double(employee)}, {u"КодКлиента"_s, double(d.client)},
                {u"Дата"_s, date}});
    };
    d.saleDec = sale(d.ivanov, QDate(2026, 12, 5));
    d.saleNov = sale(d.ivanov, QDate(2026, 11, 20));
    d.salePetrov = sale(d.petrov, QDate(2026, 12, 10));
    d.saleDeleted = sale(d.ivanov, QDate(2026, 12, 7));
    auto line = [&](qint64 saleKey, qint64 goods, double count, double price) {
        return f.add(u"Продано"_s,
            {{u"КодПродажи"_s, double(saleKey)}, {u"КодТовара"_s, double(goods)},
                {u"КолПартий"_s, count}, {u"Цена"_s, price}});
    };
    d.lineTea = line(d.saleDec, d.tea, 2, 10);
    d.lineCoffee = line(d.saleDec, d.coffee, 1, 5.5);
    d.lineNov = line(d.saleNov, d.tea, 3, 10);
    d.linePetrov = line(d.salePetrov, d.coffee, 4, 6);
    d.orphanDeleted = line(d.saleDeleted, d.tea, 5, 10);
    d.orphanMissing = line(999, d.tea, 6, 10);
    engine::Cursor *sales = f.data().cursor(u"Продажа"_s);
    if (!sales->seekKey(d.saleDeleted) || !sales->markDeleted())
        qFatal("fixture: the deleted sale");
    d.purchase =
        f.add(u"Закупка"_s, {{u"КодСотрудн"_s, double(d.petrov)}, {u"Дата"_s, QDate(2026, 12, 1)}});
    auto supply = [&](qint64 purchaseKey, qint64 goods, const QString &text) {
        return f.add(u"Поставка"_s,
            {{u"КодЗакупки"_s, double(purchaseKey)}, {u"КодТовара"_s, double(goods)},
                {u"ЦенаЗакупки"_s, 3}, {u"ЦенаРеализации"_s, 5}, {u"КолШтукВпартии"_s, 10},
                {u"Описание"_s, text}});
    };
    d.supply1 = supply(d.purchase, d.tea, u"первая"_s);
    d.supply2 = supply(d.purchase, d.coffee, u"вторая"_s);
    d.orphanSupply = supply(555, d.tea, u"без закупки"_s);
    return d;
}

// The schema of the database file as SQLite keeps it: every table, index
// and trigger, so that a table or trigger added by a typed text shows.
inline QStringList schema(const QString &path)
{
    QStringList out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK) {
        sqlite3_close_v2(db);
        return {u"schema not read"_s};
    }
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(
            db, "SELECT type, name, sql FROM sqlite_master ORDER BY type, name", -1, &st, nullptr)
        == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            QString row = u"schema"_s;
            for (int c = 0; c < 3; ++c)
                row += u'|'
                    + QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
            out << row;
        }
    } else {
        out << u"schema not read"_s;
    }
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return out;
}

// The files of the database's folder and of the program folder (a typed
// ATTACH would add one).
inline QStringList neighbours(const QString &path)
{
    const auto names = [](const QDir &d) {
        return d.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    };
    return names(QFileInfo(path).dir()) + QStringList {u"|"_s} + names(QDir::current());
}

// The database file and its write-ahead log, byte for byte, and the names
// of the files beside it.
inline QByteArray fileState(const QString &path)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QString &p : {path, path + u"-wal"_s}) {
        QFile file(p);
        if (file.open(QIODevice::ReadOnly))
            h.addData(file.readAll());
        h.addData("|");
    }
    h.addData(neighbours(path).join(u'|').toUtf8());
    return h.result();
}

// Every row of every table, marked ones included, as text; then the schema.
inline QStringList dump(formtest::Fixture &f)
{
    QStringList out;
    engine::Session s(u"dump"_s);
    if (!s.open(f.path(), engine::OpenMode::ReadOnly))
        return {u"not open: "_s + s.errorText()};
    for (const shop::TableDef &t : shop::tables()) {
        engine::Cursor *c = s.use(t.name, t.name, 0, true);
        if (!c)
            return {u"no table "_s + t.name};
        c->setShowDeleted(true);
        for (bool more = c->goTop(); more && !c->eof(); more = c->skip(1)) {
            QString row = t.name + u' ' + (c->isDeleted() ? u'*' : u' ');
            for (const Value &v : c->values())
                row += u'|' + v.debugText();
            out << row;
        }
        s.closeArea(t.name);
    }
    return out + schema(f.path());
}

// The rows of a dump that differ from another (either side).
inline QStringList differences(const QStringList &before, const QStringList &after)
{
    QStringList out;
    for (const QString &r : before)
        if (!after.contains(r))
            out << u"- "_s + r;
    for (const QString &r : after)
        if (!before.contains(r))
            out << u"+ "_s + r;
    return out;
}

// The notices shown while it lives, in order.
class Notices
{
public:
    Notices()
    {
        m_previous = core::setNoticeSink([this](const QString &t) { m_seen << t; });
    }
    ~Notices() { core::setNoticeSink(m_previous); }
    Notices(const Notices &) = delete;
    Notices &operator=(const Notices &) = delete;
    const QStringList &seen() const { return m_seen; }
    void clear() { m_seen.clear(); }

private:
    QStringList m_seen;
    core::NoticeSink m_previous;
};

// The WHERE chain as the tool writes it, from the text without line breaks.
inline QString chain(const QString &flat)
{
    return QString(flat)
        .replace(u"(SELECT "_s, u"\r\n(SELECT "_s)
        .replace(u" WHERE "_s, u"\r\n WHERE "_s);
}

} // namespace querytest
