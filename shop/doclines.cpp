#include "shop/doclines.h"

#include "core/decimal.h"
#include "core/error.h"
#include "engine/cursor.h"
#include "engine/query.h"
#include "engine/session.h"
#include "shop/catalogue.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace shop {

namespace {

const DocumentTables kDocuments[] = {
    {u"Продажа"_s, u"Продано"_s, u"КодПродажи"_s},
    {u"Закупка"_s, u"Поставка"_s, u"КодЗакупки"_s},
};

bool same(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

__extension__ typedef __int128 Wide;

// A value in ten-thousandths: the decimal it stands for by the core's rule,
// rounded half away from zero beyond the fourth decimal.
Wide units(const core::Value &v)
{
    if (v.isCurrency())
        return Wide(v.toCurrency().units);
    if (v.isNumber()) {
        // At once where the double is the one nearest to a number of
        // ten-thousandths: that number is its decimal too.
        const double x = v.toDouble();
        if (std::fabs(x) < 1e9) {
            const double n = std::round(x * 10000);
            if (n / 10000 == x)
                return Wide(qint64(n));
        }
    }
    core::DecimalParts d;
    if (!v.isNumber() || !core::decimalOf(v.toDouble(), &d))
        return 0;
    Wide m = d.mantissa;
    int e = d.exponent + 4;
    if (e >= 0) {
        for (; e > 0 && m < Wide(1) << 100; --e)
            m *= 10;
        return m;
    }
    Wide scale = 1;
    for (; e < 0 && scale < Wide(1) << 100; ++e)
        scale *= 10;
    const Wide q = m / scale;
    const Wide r = m % scale;
    return r * 2 >= scale ? q + 1 : r * 2 <= -scale ? q - 1 : q;
}

} // namespace

std::optional<DocumentTables> documentOf(const QString &table)
{
    for (const DocumentTables &d : kDocuments) {
        if (same(d.header, table) || same(d.lines, table))
            return d;
    }
    return std::nullopt;
}

QString liveLinesCondition(const QString &table)
{
    const std::optional<DocumentTables> d = documentOf(table);
    if (!d || !same(d->lines, table))
        return {};
    // Sub-queries leave out headers marked deleted.
    return d->link + u" IN (SELECT "_s + d->link + u" FROM "_s + d->header + u')';
}

qint64 removeLinesOf(engine::Session &session, const DocumentTables &doc, qint64 headerKey)
{
    FW_FRAME("removeLinesOf");
    if (headerKey <= 0)
        return 0;
    // The key is a number: the condition holds its digits only.
    const engine::RunResult r = engine::runStatement(session,
        u"DELETE FROM "_s + doc.lines + u" WHERE "_s + doc.link + u'='
            + QString::number(headerKey));
    if (!r.ok) {
        core::fail(u"Строки документа не удалены: "_s + r.error);
        return -1;
    }
    if (engine::Cursor *c = session.cursor(doc.lines))
        c->requery();
    return r.rows;
}

qint64 removeOrphanLines(engine::Session &session)
{
    FW_FRAME("removeOrphanLines");
    qint64 removed = 0;
    for (const DocumentTables &d : kDocuments) {
        // Exclusive use, for a moment, proves that no document form has the
        // lines open: every orphan up to the highest line now is dead.
        qint64 last = 0;
        {
            const engine::AreaGuard guard(session);
            const int area = session.freeArea();
            engine::Cursor *c = session.use(d.lines, u"Orphans_"_s + d.lines, area, true, true);
            if (!c)
                continue; // another copy works with the lines: next time
            last = c->goBottom() ? c->key() : 0;
            session.closeArea(area);
        }
        if (last == 0)
            continue;
        const QString key = catalogueText(d.lines, u"UnField"_s);
        const engine::RunResult r = engine::runStatement(session,
            u"DELETE FROM "_s + d.lines + u" WHERE "_s + key + u"<="_s + QString::number(last)
                + u" AND "_s + d.link + u" NOT IN (SELECT "_s + d.link + u" FROM "_s + d.header
                + u')');
        if (!r.ok) {
            core::fail(u"Строки без документа не удалены: "_s + r.error);
            continue;
        }
        removed += r.rows;
    }
    return removed;
}

core::Currency saleLineAmount(
    const core::Value &price, const core::Value &count, const core::Value &discount)
{
    // price, count and discount in ten-thousandths: the amount is
    // p * c * (100 - d) / 100 = P * C * (1000000 - D) / 10^14, in kopecks
    // that product over 10^12.
    const Wide n = units(price) * units(count) * (Wide(1000000) - units(discount));
    const Wide scale = Wide(1000000000000LL);
    Wide kopecks = n / scale;
    const Wide rest = n % scale;
    if (rest * 2 >= scale)
        ++kopecks;
    else if (rest * 2 <= -scale)
        --kopecks;
    return core::Currency {qint64(kopecks * 100)};
}

} // namespace shop
