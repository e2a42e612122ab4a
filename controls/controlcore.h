#pragma once

#include "core/value.h"
#include "runtime/bindvalue.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace engine {
class Session;
}

namespace controls {

// What a control's value is bound to: a field of a work area, a variable.
class ValueSource
{
public:
    virtual ~ValueSource() = default;
    virtual core::Value read() const = 0;
    virtual void write(const core::Value &value) = 0;
};

// A public variable by name (core::vars()).
class VariableSource : public ValueSource
{
public:
    explicit VariableSource(QString name)
        : m_name(std::move(name))
    {
    }
    core::Value read() const override;
    void write(const core::Value &value) override;

private:
    QString m_name;
};

// A field reached through two functions (the table engine's cursor of a work
// area supplies them); marks the field edited on every write.
class FieldSource : public ValueSource
{
public:
    FieldSource(
        std::function<core::Value()> reader, std::function<void(const core::Value &)> writer)
        : m_reader(std::move(reader))
        , m_writer(std::move(writer))
    {
    }
    core::Value read() const override { return m_reader ? m_reader() : core::Value(); }
    void write(const core::Value &value) override
    {
        if (m_writer)
            m_writer(value);
    }

private:
    std::function<core::Value()> m_reader;
    std::function<void(const core::Value &)> m_writer;
};

// A field of the table open under an alias in a data session: read from the
// cursor's current row, written into its buffer. The cursor is looked up at
// every access, so a closed table reads as null and takes no writes.
std::shared_ptr<ValueSource> fieldSource(
    engine::Session &session, const QString &alias, const QString &field);

// The handler roles of every smart control.
enum class Role {
    UserChange,
    CodeChange,
    Validation,
    Click,
    DblClick,
    RightClick,
    Focus,
    FocusLoss
};

// The part shared by every smart control: a typed value, the binding of that
// value, a tag and a comment, the form's handlers for each role and the hooks
// that run after them (binders attach there).
class SmartControl : public runtime::Bindable
{
public:
    explicit SmartControl(QWidget *self);
    virtual ~SmartControl();
    SmartControl(const SmartControl &) = delete;
    SmartControl &operator=(const SmartControl &) = delete;

    QWidget *widget() const { return m_self; }
    QString name() const { return m_self->objectName(); }

    core::Value value() const { return m_value; }
    // Code writes the value: shown, written to the bound source, code-change runs.
    void setValue(const core::Value &value);
    // The control changes the value for the user: user-change runs after.
    void setValueByUser(const core::Value &value);
    // Reloads the value from the bound source (a form refresh): code-change runs.
    void refresh();
    // Stores and shows without any handler or source write.
    void storeValue(const core::Value &value);

    QString tag() const { return m_tag; }
    void setTag(const QString &tag) { m_tag = tag; }
    QString comment() const { return m_comment; }
    void setComment(const QString &comment) { m_comment = comment; }

    // Binding. A suspended binding neither reads nor writes.
    void bindTo(std::shared_ptr<ValueSource> source);
    void bindToVariable(const QString &name);
    void unbind() { m_source.reset(); }
    bool isBound() const { return m_source != nullptr; }
    bool isBindingSuspended() const { return m_suspended > 0; }
    class SuspendBinding
    {
    public:
        explicit SuspendBinding(SmartControl &c)
            : m_c(c)
        {
            ++m_c.m_suspended;
        }
        ~SuspendBinding() { --m_c.m_suspended; }
        SuspendBinding(const SuspendBinding &) = delete;
        SuspendBinding &operator=(const SuspendBinding &) = delete;

    private:
        SmartControl &m_c;
    };

    // The form's handler of a role (one each); validation returns whether
    // the control may be left.
    void setHandler(Role role, std::function<void()> handler);
    void setValidationHandler(std::function<bool()> validator)
    {
        m_validator = std::move(validator);
    }
    // A hook that runs after the handler of the role; returns its id.
    int hookAfter(Role role, std::function<void()> hook);
    void unhook(int id);
    bool hasHook(int id) const;

    // Runs a role: the class's own code, the form's handler, then the hooks.
    void runUserChange();
    void runCodeChange();
    bool runValidation();
    void runRole(Role role);

    // The control as a two-way binder sees it.
    QObject *bindableObject() override { return m_self; }
    core::Value bindableValue() const override { return m_value; }
    void assignBindableValue(const core::Value &value) override { setValue(value); }
    void raiseBindEvent(runtime::BindEvent event, const core::Args &args) override;
    int bindEvent(
        runtime::BindEvent event, std::function<void(const core::Args &)> handler) override;
    void unbindEvent(int id) override { unhook(id); }

protected:
    // Stores, shows and writes the bound source without any handler.
    void changeQuietly(const core::Value &value);
    // The widget shows the value (no handler runs).
    virtual void showValue(const core::Value &value) = 0;
    // The class's own code of a role.
    virtual void ownCodeChange() { }
    virtual void ownUserChange() { }
    virtual bool ownValidation() { return true; }

private:
    void writeSource();
    void runHooks(Role role);

    QWidget *m_self;
    core::Value m_value;
    QString m_tag;
    QString m_comment;
    std::shared_ptr<ValueSource> m_source;
    int m_suspended = 0;
    std::map<Role, std::function<void()>> m_handlers;
    std::function<bool()> m_validator;
    struct Hook {
        int id;
        Role role;
        std::function<void()> fn;
    };
    std::vector<Hook> m_hooks;
    int m_nextHook = 1;
};

// The smart control behind a widget, or null.
SmartControl *smartControl(QObject *object);

// Takes away the hooks a binder set on the controls of its rows.
template <typename Rows> void unhookRows(Rows &rows)
{
    for (auto &r : rows) {
        if (SmartControl *c = smartControl(r.receiver); c && r.hook)
            c->unhook(r.hook);
    }
}

// The common start of a binder's binding: unbinding forgets the rows; binding
// again, or with no names, does nothing. True when the binding goes on.
template <typename Rows>
bool startBinding(Rows &rows, bool &bound, const QString &names, bool unbind)
{
    if (unbind) {
        if (bound)
            unhookRows(rows);
        rows.clear();
        bound = false;
        return false;
    }
    if (bound)
        return false;
    rows.clear();
    if (names.trimmed().isEmpty())
        return false;
    bound = true;
    return true;
}

// Sets a flag for the time of a scope: a binder marks itself busy so that
// the changes it makes do not come back to it.
struct StopGuard {
    bool &flag;
    bool saved;
    explicit StopGuard(bool &f)
        : flag(f)
        , saved(f)
    {
        flag = true;
    }
    ~StopGuard() { flag = saved; }
    StopGuard(const StopGuard &) = delete;
    StopGuard &operator=(const StopGuard &) = delete;
};

// The child widget of parent named name (letter case ignored), or null: how
// a binder finds the receivers named in its list.
QWidget *binderMember(QObject *parent, const QString &name);

// The part shared by the binders (bind_bits, bind_memo): a hidden control
// whose value is spread over the sibling controls named in списокимен.
class Binder : public SmartControl
{
public:
    using SmartControl::SmartControl;

    QString списокимен() const { return m_names; }
    // New names unbind; the next code change binds them.
    void setСписокимен(const QString &names);
    bool сбиндовано() const { return m_bound; }

    // Binds (no argument: returns true when it has just bound) or unbinds.
    virtual bool _сбиндовать_(bool unbind = false) = 0;

    // Hooks for the form: the first may give the value when the binder has
    // just bound; the second runs after every code change.
    std::function<core::Value()> ProgrammaticChange_1;
    std::function<void()> ProgrammaticChange_this;

protected:
    // A code change binds, takes the value of ProgrammaticChange_1 when
    // takesValue() accepts it, spreads the value, then runs
    // ProgrammaticChange_this. Nothing runs while the binder is busy.
    void ownCodeChange() final;
    virtual bool takesValue(const core::Value &value) const = 0;
    // Shows the binder's value in its receivers.
    virtual void spread() = 0;

    QString m_names;
    bool m_bound = false;
    bool m_stop = false;
};

// The focus gate of one form: a smart control left by Tab or by the mouse
// runs its validation first, and keeps the focus when that refuses.
class FocusGate : public QObject
{
    Q_OBJECT
public:
    explicit FocusGate(QWidget *form);
    // For a save started from a menu or tool button, which take no focus:
    // validates the control that has the focus; false when it refuses.
    bool validateFocused();
    static FocusGate *of(QWidget *form);

private:
    void focusChanged(QWidget *old, QWidget *now);

    QPointer<QWidget> m_form;
    bool m_busy = false;
};

// The gate of the widget's form: validates its focused control (true when
// the form has no gate or nothing to validate).
bool validateFocused(QWidget *anyWidgetOfForm);

} // namespace controls

namespace controls {

// Sound signals and questions of the controls. They go to the sound signals
// and the dialog service; a sink set here takes the signals instead (tests).
void beep(double n);
void setSignalSink(std::function<void(double)> sink);
// An OK/Cancel question after signal n, Cancel preselected; true on OK.
bool askOkCancel(double signal, const QString &text);

// Installs the smart spinner, list and date box as the parts of the calendar
// and the period dialog.
void installSmartParts();

} // namespace controls
