#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace runtime {

// The global object store: named references to live objects for the whole
// run. A stored Qt object that has been destroyed reads as gone.
class ObjectStore
{
public:
    struct Row {
        QString name; // trimmed, upper case; empty in a blank row
        core::ObjRef ref;
        QDateTime stamp; // time of the last change
        quint64 sequence = 0; // order of the last change: ties of one second
    };

    // objptr: every call form, chosen by the types of the arguments.
    core::Value objptr(const core::Args &args);

    // Typed forms.
    int count() const { return int(m_rows.size()); }
    core::Value find(const QString &name) { return objptr({name}); }
    int store(const QString &name, const core::Value &object);
    bool release(const QString &name) { return objptr({name, 0}).toBool(); }
    bool releaseAll() { return objptr({0, 0}).toBool(); }

    const std::vector<Row> &rows() const { return m_rows; }

private:
    static bool isLive(const Row &row);
    void stamp(Row &row);
    void blankIfDead(Row &row);
    static void releaseObject(const core::ObjRef &ref);
    void sortRows();

    std::vector<Row> m_rows;
    quint64 m_sequence = 0;
};

// The front end: no argument gives the main object; one or two arguments go
// to the store.
core::Value oEXIST(const core::Args &args = {});

} // namespace runtime
