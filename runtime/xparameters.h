#pragma once

#include "core/args.h"
#include "core/array.h"
#include "core/value.h"

#include <QObject>

namespace runtime {

// The named-parameter bag xparameters: values kept under names (blanks
// removed, case ignored). In array mode the values are rows of PropMASSiv;
// in property mode they are properties of the bag itself, their names listed
// in PropMASSiv. A bag that is a member of another object (a form) reads and
// writes that object's property where the object has one of the name's first
// part, under the whole dotted name.
class XParameters : public QObject
{
    Q_OBJECT
public:
    explicit XParameters(QObject *parent = nullptr);

    // The constructor's and main method's call forms: () or (false) clear
    // into array mode, (true) into property mode; (name) reads; (0, lines)
    // stores "name = value" lines; (N, descriptor lines) reads the caller's
    // first N arguments by type; (object [, field list]) stores its members;
    // (name, value) stores. `caller` holds the calling routine's arguments.
    core::Value Init(const core::Args &args = {}, const core::Args &caller = {});

    core::Value PropName() const { return m_propName; }
    void setPropName(const core::Value &name) { m_propName = name; }
    // propmass_access and propmass_assign, by PropName.
    core::Value PropMASS() const;
    void setPropMASS(const core::Value &value);
    core::ArrayRef PropMASSiv() const { return m_storage; }
    bool propmassmoda() const { return m_propertyMode; }

    // Typed reading and storing of one name.
    core::Value value(const QString &name);
    void store(const QString &name, const core::Value &value);

    bool записать_если_null(const QString &name, const core::Value &value);
    core::Value прочитать_если_null(const QString &name, const core::Value &fallback = {});
    bool записать_непустое(const QString &name, const core::Value &value);
    // () an object of every stored name and its value, or null when empty;
    // (0) the number of names; (n) the n-th name, or null.
    core::Value прочитать_непустое(const core::Args &args = {});

private:
    void clear(bool propertyMode);
    int storeLines(const QString &text, const core::Args &caller);
    QString typedReading(int n, const QString &descriptors, const core::Args &caller);
    void storeMembers(const core::Value &object, const QString &fields);
    int count() const;
    core::Value nameAt(int n) const;
    // The parent object that answers for the name, or null.
    QObject *answeringParent(const QString &name) const;

    core::Value m_propName = QString();
    core::ArrayRef m_storage;
    bool m_propertyMode = false;
};

} // namespace runtime
