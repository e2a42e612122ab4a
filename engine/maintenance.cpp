/*
 * Runs index and table maintenance on the cursor selected in the current session. INDEX866 sets an
 * order on that cursor or adds a tag to its table, and the PACK, ZAP and REINDEX wrappers share
 * PACK_ZAP_866. Failures are raised through core::fail, after which the functions still return a
 * value.
 */
#include "engine/maintenance.h"

#include "engine/cursor.h"
#include "engine/navigation.h"
#include "engine/session.h"

#include "core/error.h"

#include <QDir>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace engine {

QString INDEX866(const core::Args &a)
{
    FW_FRAME("INDEX866");
    if (a.size() != 1 && a.size() != 2)
        return {};
    Cursor *c = cursorOf(QString());
    if (!c)
        return {};
    Session &s = c->session();
    const QString expression = a.value(0).toString().trimmed();
    const TableDef *t = s.schema().table(c->tableName());
    // A table in another code page is ordered by character codes.
    const bool machine =
        (t && t->codePage() != currentCodePage) || s.settings().collation == u"MACHINE"_s;
    if (a.size() == 1) {
        // The name is eight upper-case hexadecimal digits of a fresh UUID, so repeated calls do
        // not normally collide.
        const QString path =
            QDir(QDir::tempPath())
                .filePath(QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper() + u".IDX"_s);
        if (!c->setOrderExpression(path, expression)) {
            core::fail(c->errorText());
            return {};
        }
        return path;
    }
    IndexTag tag(a.value(1).toString().trimmed(), expression);
    tag.collation = machine ? u"MACHINE"_s : u"RUSSIAN"_s;
    if (!s.addTag(c->tableName(), tag)) {
        core::fail(s.errorText());
        // The order was not touched, so the caller gets the name of the one still in control.
        return c->order();
    }
    c->setOrder(tag.name);
    return c->order();
}

bool PACK_ZAP_866(const QString &command)
{
    FW_FRAME("PACK_ZAP_866");
    Cursor *c = cursorOf(QString());
    if (!c)
        return false;
    Session &s = c->session();
    // Order and key are read before the operation, because they are needed afterwards to put the
    // cursor back.
    const QString order = c->order();
    const qint64 key = c->key();
    const QString cmd = command.trimmed().toUpper();
    bool ok = false;
    if (cmd == u"PACK"_s)
        ok = s.pack(c->tableName());
    else if (cmd == u"ZAP"_s)
        ok = s.zap(c->tableName());
    else if (cmd == u"REINDEX"_s)
        ok = s.reindex(c->tableName());
    else
        s.setError(u"Неверный параметр "_s + command);
    if (!ok)
        core::fail(s.errorText());
    // The order in control and the record come back.
    c->setOrder(order);
    // The saved row may be gone, as after ZAP, and then the cursor goes to the top. This also runs
    // after a failure.
    if (key == 0 || !c->goKey(key))
        c->goTop();
    return ok;
}

core::Value PACK866(const core::Args &) { return core::Value(PACK_ZAP_866(u"PACK"_s)); }

core::Value ZAP866(const core::Args &) { return core::Value(PACK_ZAP_866(u"ZAP"_s)); }

core::Value REINDEX866(const core::Args &) { return core::Value(PACK_ZAP_866(u"REINDEX"_s)); }

} // namespace engine
