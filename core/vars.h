#pragma once

#include "core/value.h"

#include <QHash>
#include <QString>

#include <optional>

namespace core {

// The registry of public variables and arrays by name, names ignoring case.
// "By name" routines resolve their array argument here.
class Vars
{
public:
    static Vars &instance();

    bool exists(const QString &name) const;
    std::optional<Value> find(const QString &name) const;
    Value get(const QString &name) const; // null when missing
    void set(const QString &name, Value v);
    bool remove(const QString &name);
    void clear();
    // The array held under name, or null when the variable is not an array.
    ArrayRef array(const QString &name) const;
    QStringList names() const;

private:
    static QString key(const QString &name) { return name.trimmed().toUpper(); }
    QHash<QString, Value> m_vars;
    QHash<QString, QString> m_spelling;
};

inline Vars &vars() { return Vars::instance(); }

} // namespace core
