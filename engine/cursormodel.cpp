#include "engine/cursormodel.h"

#include "engine/cursor.h"

#include <QScopeGuard>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace engine {

namespace {

// A whole number as its digits (as 'f' with no decimals writes it).
QString wholeText(double v)
{
    if (v > -1e15 && v < 1e15 && v == double(qint64(v)) && !(v == 0 && std::signbit(v)))
        return QString::number(qint64(v));
    return QString::number(v, 'f', 0);
}

// A number with 1 to 3 decimals written as QString::number(v, 'f', decimals)
// writes it, without its general conversion: the number times the power of
// ten is exact in a long double of 64 bits, and rounds half away from zero
// as that conversion does. Null where it does not apply.
QString fixedText(double v, int decimals)
{
    if constexpr (std::numeric_limits<long double>::digits < 64) {
        return {};
    } else {
        static constexpr long double scale[] = {1, 10, 100, 1000};
        if (!(v > -1e15 && v < 1e15) || decimals < 1 || decimals > 3)
            return {};
        const long double x = static_cast<long double>(v) * scale[decimals];
        auto n = static_cast<unsigned long long>(std::floor(std::fabs(x) + 0.5L));
        char16_t buf[24];
        int i = 24;
        for (int k = 0; k < decimals; ++k, n /= 10)
            buf[--i] = char16_t(u'0' + n % 10);
        buf[--i] = u'.';
        do
            buf[--i] = char16_t(u'0' + n % 10);
        while (n /= 10);
        if (v < 0) // a negative zero is written without its sign, as there
            buf[--i] = u'-';
        return QString::fromUtf16(buf + i, 24 - i);
    }
}

// dd.MM.yyyy (or dd.MM.yy) from the parts of the date.
QString dateText(const QDate &d, bool century)
{
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    if (y < 1 || y > 9999)
        return d.toString(century ? u"dd.MM.yyyy"_s : u"dd.MM.yy"_s);
    if (!century)
        y %= 100;
    char16_t t[10] = {char16_t(u'0' + day / 10), char16_t(u'0' + day % 10), u'.',
        char16_t(u'0' + m / 10), char16_t(u'0' + m % 10), u'.'};
    int n = 6;
    if (century) {
        t[n++] = char16_t(u'0' + y / 1000);
        t[n++] = char16_t(u'0' + y / 100 % 10);
    }
    t[n++] = char16_t(u'0' + y / 10 % 10);
    t[n++] = char16_t(u'0' + y % 10);
    return QString::fromUtf16(t, n);
}

// A text in a variant without copying it (a copy costs two atomic counts).
QVariant variantOf(QString &&text)
{
    QVariant v {QString()}; // a null text is copied without counting
    v.setValue(std::move(text));
    return v;
}

QString display(const core::Value &v, const Field &f)
{
    using K = core::Value::Kind;
    const bool century = true;
    switch (v.kind()) {
    case K::Null:
        return u".NULL."_s;
    case K::Logical:
        return v.toBool() ? u".T."_s : u".F."_s;
    case K::Number:
        if (f.type == FieldType::Number && f.decimals > 0) {
            if (QString t = fixedText(v.toDouble(), f.decimals); !t.isNull())
                return t;
            return QString::number(v.toDouble(), 'f', f.decimals);
        }
        if (f.type == FieldType::Integer || f.decimals == 0)
            return wholeText(v.toDouble());
        return QString::number(v.toDouble(), 'f', 2);
    case K::Currency:
        return QString::number(v.toDouble(), 'f', 4);
    case K::Text:
        return v.toString();
    case K::Date: {
        const QDate d = v.toDate();
        return d.isValid() ? dateText(d, century) : u"  .  .    "_s;
    }
    case K::DateTime: {
        const QDateTime t = v.toDateTime();
        return t.isValid() ? t.toString(u"dd.MM.yyyy HH:mm:ss"_s) : QString();
    }
    default:
        return v.debugText();
    }
}

} // namespace

CursorModel::CursorModel(Cursor *cursor, QObject *parent)
    : QAbstractTableModel(parent)
    , m_cursor(cursor)
{
}

QModelIndex CursorModel::index(int row, int column, const QModelIndex &parent) const
{
    // As the table model's own, without its virtual calls for the counts.
    if (parent.isValid() || !m_cursor || row < 0 || column < 0 || row >= m_rows
        || column >= m_cursor->fieldCount())
        return {};
    return createIndex(row, column);
}

int CursorModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

int CursorModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_cursor ? 0 : m_cursor->fieldCount();
}

QVariant CursorModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_cursor || index.row() >= m_rows
        || index.column() >= m_cursor->fieldCount())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != KeyRole && role != ValueRole)
        return {};
    const RowData *row = m_cursor->rowAt(index.row());
    if (!row)
        return {};
    if (role == KeyRole)
        return QVariant::fromValue(row->key);
    const core::Value &v = row->values[std::size_t(index.column())];
    if (role == ValueRole)
        return QVariant::fromValue(v);
    return variantOf(display(v, m_cursor->table().field(index.column())));
}

QVariant CursorModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_cursor)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_cursor->fieldCount()
            ? QVariant(m_cursor->table().field(section).name)
            : QVariant();
    return section + 1;
}

bool CursorModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_cursor && !m_atEnd && !m_fetching;
}

void CursorModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || !m_cursor || m_atEnd || m_fetching)
        return;
    // Views may ask again from inside the announcement; one batch at a time.
    m_fetching = true;
    const auto done = qScopeGuard([this] { m_fetching = false; });
    // Read the batch first and announce it after, so a view never sees half of it.
    const qint64 known = m_cursor->ensureRows(qint64(m_rows) + batchSize);
    m_atEnd = known < qint64(m_rows) + batchSize;
    if (known <= m_rows)
        return;
    beginInsertRows({}, m_rows, int(known) - 1);
    m_rows = int(known);
    endInsertRows();
}

qint64 CursorModel::keyAt(int row) const
{
    if (!m_cursor || row < 0 || row >= m_rows)
        return 0;
    const RowData *r = m_cursor->rowAt(row);
    return r ? r->key : 0;
}

void CursorModel::refresh()
{
    // No batch may be fetched while the reset is announced.
    beginResetModel();
    m_rows = 0;
    m_atEnd = true;
    endResetModel();
    m_atEnd = m_cursor == nullptr;
}

} // namespace engine
