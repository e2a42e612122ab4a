/*
 * Measures how fast a table is read by stepping through its records against a steady clock and
 * scaling the count by the record size. The run borrows the caller's cursor: its state is saved,
 * changed and put back, so a setting changed here needs both halves. The core::Args form runs on
 * the current session with the default span.
 */
#include "engine/networkclock.h"

#include "core/error.h"
#include "engine/cursor.h"
#include "engine/session.h"

using namespace Qt::StringLiterals;

namespace engine {

int recordSize(const TableDef &table)
{
    int size = 1; // the deletion mark
    // An Integer and a Text of width 20 give 1 + 4 + 20 = 25.
    for (const Field &f : table.fields()) {
        switch (f.type) {
        case FieldType::Integer:
        case FieldType::Memo:
            size += 4;
            break;
        case FieldType::Currency:
        case FieldType::Date:
        case FieldType::DateTime:
            size += 8;
            break;
        case FieldType::Logical:
            size += 1;
            break;
        case FieldType::Number:
        case FieldType::Text:
            size += f.width;
            break;
        }
    }
    return size;
}

double NetworkClock(Session &session, const QString &alias, std::chrono::milliseconds span)
{
    FW_FRAME("NetworkClock");
    if (alias.trimmed().isEmpty())
        return 0;
    Cursor *c = session.cursor(alias.trimmed());
    if (!c) {
        core::fail(u"Псевдоним не найден: "_s + alias.trimmed());
        return 0;
    }
    const int area = session.selected();
    const bool showDeleted = c->showDeleted();
    const QString order = c->order();
    const qint64 key = c->key();
    const bool atEnd = c->eof();
    session.select(alias.trimmed());
    c->setShowDeleted(true);
    c->setOrder(QString());
    if (!atEnd)
        c->goKey(key);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    qint64 count = 0;
    while (!c->eof() && Clock::now() - start < span) {
        ++count;
        c->skip(1);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    // The position comes last, so that the key is sought in the restored order and row set.
    c->setShowDeleted(showDeleted);
    c->setOrder(order);
    if (atEnd)
        c->goBottom(), c->skip(1);
    else
        c->goKey(key);
    session.select(area);
    // 50000 records of 100 bytes in 1 second give 50000 * 100 / (1 + 1) = 2500000.
    return double(count) * recordSize(c->table()) / (seconds + 1);
}

core::Value NetworkClock(const core::Args &args)
{
    return NetworkClock(currentSession(), args.value(0).toString());
}

} // namespace engine
