/*
 * Keeps named settings as pairs of read and write callbacks, so that callers can read, change and
 * restore them by name alone. registerRunSettings fills the registry with entries that mostly
 * forward to the shared core::runSettings() object, and settingCommandText writes a value back as
 * command text. The shutdown action lives in one slot shared by the ON SHUTDOWN setting,
 * setShutdownAction and the main window's close handling.
 */
#include "runtime/settings.h"

#include "core/error.h"
#include "core/runsettings.h"

#include <QCoreApplication>
#include <QDir>

#include <cmath>

using namespace Qt::StringLiterals;

namespace runtime {

SettingRegistry &SettingRegistry::instance()
{
    static SettingRegistry r;
    return r;
}

void SettingRegistry::add(const QString &name, Setting setting)
{
    // A known name keeps its position and gets the new callbacks, so there is at most one entry
    // per name, whatever its case.
    for (Entry &e : m_entries) {
        if (e.name.compare(name, Qt::CaseInsensitive) == 0) {
            e.setting = std::move(setting);
            return;
        }
    }
    m_entries.push_back(Entry {name, std::move(setting)});
}

void SettingRegistry::remove(const QString &name)
{
    std::erase_if(
        m_entries, [&](const Entry &e) { return e.name.compare(name, Qt::CaseInsensitive) == 0; });
}

// The pointer leads into the vector: a later add or remove can invalidate it, so use it at once
// and do not store it. Spaces around the requested name are ignored, but add keeps names as given,
// so register them without outer spaces.
const Setting *SettingRegistry::find(const QString &name) const
{
    for (const Entry &e : m_entries) {
        if (e.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return &e.setting;
    }
    return nullptr;
}

bool SettingRegistry::has(const QString &name) const { return find(name) != nullptr; }

core::Value SettingRegistry::get(const QString &name) const
{
    const Setting *s = find(name);
    return s && s->get ? s->get() : core::Value();
}

void SettingRegistry::set(const QString &name, const core::Value &value, const QString &suffix)
{
    const Setting *s = find(name);
    // An entry without a write callback is reported in the same way as an unknown name.
    if (!s || !s->set) {
        core::fail(u"Неизвестная установка "_s + name);
        return;
    }
    s->set(value, suffix);
}

QString settingCommandText(const QString &name, const core::Value &value, const QString &suffix)
{
    // Names with a space are commands and take the value after spaces; others, such as
    // _SCREEN.Caption, are properties and take an equals sign.
    const bool isCommand = name.startsWith(u"SET "_s, Qt::CaseInsensitive) || name.contains(u' ');
    const bool isSet = name.startsWith(u"SET "_s, Qt::CaseInsensitive);
    QString text = name + u' ' + (isCommand ? u" "_s : u"="_s);
    if (value.isNumeric()) {
        const double n = value.toDouble();
        if (isSet)
            text += u" TO "_s;
        // Zero is written as 0, while 24 becomes 24.00, so SET HOURS with 24 ends in TO 24.00.
        if (std::trunc(n) == 0)
            text += QString::number(std::llround(n));
        else
            text += QString::number(n, 'f', 2);
    } else if (value.isLogical()) {
        text += value.toBool() ? u".T."_s : u".F."_s;
    } else {
        const QString s = value.toString();
        // Property text is put in brackets and quotes, and so is SET text containing a space, such
        // as a folder path. ON SHUTDOWN is a command but not a SET, so CLEAR EVENTS stays bare.
        if (!isCommand || (isSet && s.contains(u' ')))
            text += u"('"_s + s + u"')"_s;
        else
            text += s;
    }
    if (!suffix.isEmpty())
        text += u' ' + suffix;
    return text;
}

namespace {

ShutdownAction &shutdownSlot()
{
    static ShutdownAction a;
    return a;
}

QString onOff(bool b) { return b ? u"ON"_s : u"OFF"_s; }

// Accepts a logical value as well as the ON or OFF text that the switches report, so a value read
// from a switch can be written back. Text other than ON, in any case, means off.
bool isOn(const core::Value &v)
{
    if (v.isLogical())
        return v.toBool();
    return v.toString().trimmed().compare(u"ON"_s, Qt::CaseInsensitive) == 0;
}

// The callbacks keep a member pointer, not an address inside the settings object, and fetch that
// object on each call.
void addSwitch(const QString &name, bool core::RunSettings::*member)
{
    SettingRegistry::instance().add(name,
        Setting {[member] { return core::Value(onOff(core::runSettings().*member)); },
            [member](
                const core::Value &v, const QString &) { core::runSettings().*member = isOn(v); },
            {}});
}

} // namespace

// Returns a reference to the live slot, so a later change shows through it; copy the action to
// keep the present one.
const ShutdownAction &shutdownAction() { return shutdownSlot(); }

void setShutdownAction(ShutdownAction action) { shutdownSlot() = std::move(action); }

// Calling this again replaces the entries instead of doubling them. Names are matched whole, so
// callers must use the spelling registered here, such as SET EXCLUSIV.
void registerRunSettings()
{
    auto &r = SettingRegistry::instance();
    r.add(u"SET DEFAULT TO"_s,
        Setting {[] { return core::Value(QDir::currentPath()); },
            [](const core::Value &v, const QString &) {
                // This changes the working directory of the whole process, and with it the meaning
                // of relative paths everywhere.
                const QString path = v.toString().trimmed();
                if (!QDir::setCurrent(path))
                    core::fail(u"Папка не найдена: "_s + path);
            },
            {}});
    addSwitch(u"SET CONFIRM"_s, &core::RunSettings::confirm);
    addSwitch(u"SET ESCAPE"_s, &core::RunSettings::escape);
    addSwitch(u"SET DELETE"_s, &core::RunSettings::deleted);
    addSwitch(u"SET EXCLUSIV"_s, &core::RunSettings::exclusive);
    addSwitch(u"SET CENTURY"_s, &core::RunSettings::century);
    addSwitch(u"SET MULTILOCK"_s, &core::RunSettings::multilock);
    addSwitch(u"SET AUTOSAVE"_s, &core::RunSettings::autosave);
    addSwitch(u"SET SAFETY"_s, &core::RunSettings::safety);
    addSwitch(u"SET NEAR"_s, &core::RunSettings::nearSeek);
    addSwitch(u"SET EXACT"_s, &core::RunSettings::exact);
    r.add(u"SET HOURS"_s,
        Setting {[] { return core::Value(core::runSettings().hours); },
            [](const core::Value &v, const QString &) {
                // Values other than 24 select the 12-hour clock, so hours is set here to one of
                // two values.
                core::runSettings().hours = v.toInt() == 24 ? 24 : 12;
            },
            {}});
    r.add(u"SET REPROCESS"_s,
        Setting {[] { return core::Value(core::runSettings().reprocess); },
            [](const core::Value &v, const QString &) {
                core::runSettings().reprocess = v.toDouble();
            },
            {}});
    r.add(u"SET DATE"_s,
        Setting {[] { return core::Value(core::runSettings().dateFormat); },
            [](const core::Value &v, const QString &) {
                core::runSettings().dateFormat = v.toString().trimmed();
            },
            {}});
    r.add(u"SET COLLATE"_s,
        Setting {[] { return core::Value(core::runSettings().collation); },
            [](const core::Value &v, const QString &) {
                core::runSettings().collation = v.toString().trimmed();
            },
            {}});
    // Reading gives CLEAR EVENTS for whatever action is set, so the text cannot bring a custom
    // action back. The snapshot therefore copies the callable itself, and running the snapshot's
    // result puts that copy back.
    r.add(u"ON SHUTDOWN"_s,
        Setting {[] { return core::Value(shutdownSlot() ? u"CLEAR EVENTS"_s : QString()); },
            [](const core::Value &v, const QString &) {
                // Blank text empties the slot, which returns window closing to the toolkit's
                // default. Other text is not interpreted: it installs an action that quits the
                // event loop.
                if (v.toString().trimmed().isEmpty())
                    shutdownSlot() = {};
                else
                    shutdownSlot() = [] { QCoreApplication::quit(); };
            },
            [] { return [saved = shutdownSlot()] { shutdownSlot() = saved; }; }});
}

} // namespace runtime
