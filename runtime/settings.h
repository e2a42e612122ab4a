#pragma once

#include "core/value.h"

#include <QString>

#include <functional>
#include <vector>

namespace runtime {

// A run-time setting that restore commands name ("SET CENTURY",
// "_SCREEN.Caption", "ON ERROR"): how to read it and how to set it.
struct Setting {
    std::function<core::Value()> get;
    std::function<void(const core::Value &value, const QString &suffix)> set;
    // Optional: capture the whole current state, for settings whose value
    // text cannot bring it back alone (the error handler).
    std::function<std::function<void()>()> snapshot;
};

// The registry of settings by name, names ignoring case.
class SettingRegistry
{
public:
    static SettingRegistry &instance();

    void add(const QString &name, Setting setting);
    void remove(const QString &name);
    bool has(const QString &name) const;
    const Setting *find(const QString &name) const;
    core::Value get(const QString &name) const; // null when unknown
    // Sets a setting; raises "Неизвестная установка" for an unknown name.
    void set(const QString &name, const core::Value &value, const QString &suffix = {});

private:
    struct Entry {
        QString name;
        Setting setting;
    };
    std::vector<Entry> m_entries;
};

// The command text that sets name to value (with a suffix for the new value):
// "SET CONFIRM  OFF", "SET REPROCESS   TO 1.00 SECONDS", "_SCREEN.Caption =('x')".
QString settingCommandText(
    const QString &name, const core::Value &value, const QString &suffix = {});

// The framework's own run-time settings (SET ..., ON ERROR, ON SHUTDOWN).
void registerRunSettings();

// What ends the event loop when the main window is closed or the system
// shuts down (ON SHUTDOWN); empty for the toolkit's default.
using ShutdownAction = std::function<void()>;
const ShutdownAction &shutdownAction();
void setShutdownAction(ShutdownAction action);

} // namespace runtime
