/*
 * Describes the tables of the engine and fits values to their fields. A Field supplies the blank
 * value for its type, converts values and says which kinds it takes. TableDef finds fields through
 * a prepared lookup and tags by a scan, and Schema scans its tables. Names are compared through
 * foldName throughout, so case and outer spaces do not matter.
 */
#include "engine/schema.h"

#include "core/numtext.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace engine {

QString foldName(const QString &name) { return name.trimmed().toCaseFolded(); }

QChar Field::typeLetter() const
{
    switch (type) {
    case FieldType::Integer:
        return u'I';
    case FieldType::Number:
        return u'N';
    case FieldType::Currency:
        return u'Y';
    case FieldType::Text:
        return u'C';
    case FieldType::Memo:
        return u'M';
    case FieldType::Date:
        return u'D';
    case FieldType::DateTime:
        return u'T';
    case FieldType::Logical:
        return u'L';
    }
    return u'C';
}

// The blank of a date field is an empty date, not null; null comes back only for a type outside
// the enumeration.
core::Value Field::emptyValue() const
{
    switch (type) {
    case FieldType::Integer:
    case FieldType::Number:
        return core::Value(0.0);
    case FieldType::Currency:
        return core::Value(core::Currency {0});
    case FieldType::Text:
    case FieldType::Memo:
        return core::Value(QString());
    case FieldType::Date:
        return core::Value::emptyDate();
    case FieldType::DateTime:
        return core::Value::emptyDateTime();
    case FieldType::Logical:
        return core::Value(false);
    }
    return {};
}

// Converts where it can and never refuses: a value of an unfitting kind comes back unchanged, and
// accepts() is what tells it apart.
core::Value Field::coerce(const core::Value &v) const
{
    if (v.isNull())
        return v;
    switch (type) {
    case FieldType::Integer:
        // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
        if (v.isNumeric())
            return core::Value(double(std::llround(v.toDouble())));
        return v.isLogical() ? core::Value(v.toBool() ? 1.0 : 0.0) : v;
    case FieldType::Number:
        // Kept to its decimals by the decimal rule (2.675 is 2.68).
        return v.isNumeric() ? core::Value(core::roundDecimal(v.toDouble(), decimals)) : v;
    case FieldType::Currency:
        return v.isNumeric() ? core::Value(v.toCurrency()) : v;
    case FieldType::Text:
        // Width 5 cuts "abcdefg" to "abcde"; a width of 0 means no cut.
        if (v.isText() && width > 0 && v.toString().size() > width)
            return core::Value(v.toString().left(width));
        return v;
    case FieldType::Memo:
        return v;
    case FieldType::Date:
        if (v.isDateTime())
            return core::Value(core::Date {v.toDateTime().date()});
        return v;
    case FieldType::DateTime:
        // A date becomes midnight of that day, and an empty date stays empty instead of becoming
        // an invalid time.
        if (v.isDate())
            return v.toDate().isValid() ? core::Value(QDateTime(v.toDate(), QTime(0, 0)))
                                        : core::Value::emptyDateTime();
        return v;
    case FieldType::Logical:
        return v;
    }
    return v;
}

// Judges the value as it stands, and null passes for every type. A logical is refused for an
// Integer field, though coerce would turn true into 1, so the order of the two calls matters.
bool Field::accepts(const core::Value &v) const
{
    if (v.isNull())
        return true;
    switch (type) {
    case FieldType::Integer:
    case FieldType::Number:
    case FieldType::Currency:
        return v.isNumeric();
    case FieldType::Text:
    case FieldType::Memo:
        return v.isText();
    case FieldType::Date:
    case FieldType::DateTime:
        return v.isDate() || v.isDateTime();
    case FieldType::Logical:
        return v.isLogical();
    }
    return false;
}

TableDef::TableDef(QString name, std::vector<Field> fields, std::vector<IndexTag> tags)
    : m_name(std::move(name))
    , m_fields(std::move(fields))
    , m_tags(std::move(tags))
{
    rebuildLookup();
}

// The lookup holds positions in m_fields, so it must be rebuilt whenever fields are added,
// removed, moved or renamed.
void TableDef::rebuildLookup()
{
    m_lookup.clear();
    for (int i = 0; i < int(m_fields.size()); ++i)
        m_lookup.insert(foldName(m_fields[std::size_t(i)].name), i);
}

int TableDef::indexOf(const QString &name) const { return m_lookup.value(foldName(name), -1); }

// The pointer leads into m_tags, so do not keep it across addTag or removeTag.
const IndexTag *TableDef::tag(const QString &name) const
{
    const QString f = foldName(name);
    for (const IndexTag &t : m_tags)
        if (foldName(t.name) == f)
            return &t;
    return nullptr;
}

void TableDef::addTag(IndexTag t)
{
    // Keeps one tag per name: a tag of the same folded name is replaced, and the new one goes to
    // the end.
    removeTag(t.name);
    m_tags.push_back(std::move(t));
}

bool TableDef::removeTag(const QString &name)
{
    const QString f = foldName(name);
    for (auto it = m_tags.begin(); it != m_tags.end(); ++it)
        if (foldName(it->name) == f) {
            m_tags.erase(it);
            // Leaves at once, as the erase has made the iterator invalid.
            return true;
        }
    return false;
}

const TableDef *Schema::table(const QString &name) const
{
    const QString f = foldName(name);
    for (const TableDef &t : m_tables)
        if (foldName(t.name()) == f)
            return &t;
    return nullptr;
}

TableDef *Schema::table(const QString &name)
{
    // Shares the const search; casting const away is allowed because this object is not const
    // here.
    return const_cast<TableDef *>(std::as_const(*this).table(name));
}

QStringList Schema::tableNames() const
{
    QStringList out;
    for (const TableDef &t : m_tables)
        out << t.name();
    return out;
}

} // namespace engine
