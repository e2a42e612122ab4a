/*
 * Keeps values in one process-wide table, keyed by the name trimmed and upper-cased, beside a
 * second table with the spelling each name was first set under. Storing, removing and clearing
 * change both tables together, so the list of names matches the variables held.
 */
#include "core/vars.h"

#include <QStringList>

namespace core {

Vars &Vars::instance()
{
    static Vars v;
    return v;
}

bool Vars::exists(const QString &name) const { return m_vars.contains(key(name)); }

std::optional<Value> Vars::find(const QString &name) const
{
    const auto it = m_vars.constFind(key(name));
    if (it == m_vars.constEnd())
        return std::nullopt;
    return *it;
}

Value Vars::get(const QString &name) const { return m_vars.value(key(name)); }

void Vars::set(const QString &name, Value v)
{
    const QString k = key(name);
    // The first spelling stays: setting "Total" and then "TOTAL" leaves names() showing "Total".
    if (!m_spelling.contains(k))
        m_spelling.insert(k, name.trimmed());
    m_vars.insert(k, std::move(v));
}

bool Vars::remove(const QString &name)
{
    m_spelling.remove(key(name));
    return m_vars.remove(key(name)) > 0;
}

void Vars::clear()
{
    m_vars.clear();
    m_spelling.clear();
}

ArrayRef Vars::array(const QString &name) const { return m_vars.value(key(name)).toArray(); }

QStringList Vars::names() const { return m_spelling.values(); }

} // namespace core
