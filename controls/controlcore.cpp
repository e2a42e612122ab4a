/*
 * Runs the life of a control's value: it is stored and shown, then written to the bound source,
 * and only then do the class's own code, the form's handler and the hooks run. Binders build on
 * the code-change step to spread their value over sibling controls. FocusGate listens to the
 * application's focus changes and runs validation when a control is left. Widgets and their smart
 * parts find each other through a dynamic property, so plain widgets can be passed around.
 */
#include "controls/controlcore.h"

#include "controls/comboboxspace.h"
#include "controls/datebox.h"
#include "controls/smallinputs.h"
#include "core/vars.h"
#include "engine/cursor.h"
#include "engine/session.h"
#include "services/beeper.h"
#include "services/dialogs.h"
#include "services/inpdata.h"

#include <QApplication>

namespace controls {

namespace {
const char kSmartProperty[] = "_smartcontrol";
const char kGateProperty[] = "_focusgate";
} // namespace

core::Value VariableSource::read() const { return core::vars().get(m_name); }

void VariableSource::write(const core::Value &value) { core::vars().set(m_name, value); }

std::shared_ptr<ValueSource> fieldSource(
    engine::Session &session, const QString &alias, const QString &field)
{
    // The two functions keep a bare pointer, so the session must outlive the source. The cursor
    // itself is not kept, as it may be closed between two accesses.
    engine::Session *s = &session;
    return std::make_shared<FieldSource>(
        [s, alias, field]() -> core::Value {
            engine::Cursor *c = s->cursor(alias);
            return c && !c->eof() ? c->value(field) : core::Value();
        },
        [s, alias, field](const core::Value &v) {
            if (engine::Cursor *c = s->cursor(alias); c && !c->eof())
                c->setValue(field, v);
        });
}

SmartControl::SmartControl(QWidget *self)
    : m_self(self)
    , m_value(0)
{
    // The address is kept as a number because SmartControl is no QObject and, as a second base
    // class, lies at another address than the widget. smartControl() reads it back.
    m_self->setProperty(kSmartProperty, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
}

// The widget must still exist here. It does when the widget class is listed as the first base, as
// in comboboxspace, because bases are destroyed in reverse order.
SmartControl::~SmartControl() { m_self->setProperty(kSmartProperty, QVariant()); }

void SmartControl::storeValue(const core::Value &value)
{
    // Stored before it is shown, so that a showValue() that asks for value() sees the new one.
    m_value = value;
    showValue(m_value);
}

void SmartControl::writeSource()
{
    if (m_source && m_suspended == 0)
        m_source->write(m_value);
}

void SmartControl::changeQuietly(const core::Value &value)
{
    storeValue(value);
    writeSource();
}

namespace {
Role roleOf(runtime::BindEvent e)
{
    switch (e) {
    case runtime::BindEvent::ProgrammaticChange:
        return Role::CodeChange;
    case runtime::BindEvent::InteractiveChange:
        return Role::UserChange;
    default:
        return Role::Validation;
    }
}
} // namespace

void SmartControl::raiseBindEvent(runtime::BindEvent event, const core::Args &)
{
    runRole(roleOf(event));
}

int SmartControl::bindEvent(
    runtime::BindEvent event, std::function<void(const core::Args &)> handler)
{
    // The binder's handler becomes an ordinary hook and gets empty arguments; the returned id is
    // what unbindEvent() takes.
    return hookAfter(roleOf(event), [handler] { handler({}); });
}

void SmartControl::setValue(const core::Value &value)
{
    storeValue(value);
    // The source is written before the handlers run, so a handler that reads the field or variable
    // finds the new value there.
    writeSource();
    runCodeChange();
}

void SmartControl::setValueByUser(const core::Value &value)
{
    storeValue(value);
    writeSource();
    runUserChange();
}

void SmartControl::refresh()
{
    if (!m_source || m_suspended > 0)
        return;
    // Only stored, not written back: reading a row must not mark its field as edited.
    storeValue(m_source->read());
    runCodeChange();
}

void SmartControl::bindTo(std::shared_ptr<ValueSource> source)
{
    m_source = std::move(source);
    refresh();
}

void SmartControl::bindToVariable(const QString &name)
{
    bindTo(std::make_shared<VariableSource>(name));
}

void SmartControl::setHandler(Role role, std::function<void()> handler)
{
    m_handlers[role] = std::move(handler);
}

int SmartControl::hookAfter(Role role, std::function<void()> hook)
{
    // Ids start at 1 and are not reused, so 0 can mean "no hook", as unhookRows() takes it.
    const int id = m_nextHook++;
    m_hooks.push_back({id, role, std::move(hook)});
    return id;
}

void SmartControl::unhook(int id)
{
    std::erase_if(m_hooks, [id](const Hook &h) { return h.id == id; });
}

bool SmartControl::hasHook(int id) const
{
    for (const Hook &h : m_hooks)
        if (h.id == id)
            return true;
    return false;
}

void SmartControl::runHooks(Role role)
{
    // A hook may unhook itself or others: run over a snapshot of the ids.
    std::vector<int> ids;
    for (const Hook &h : m_hooks)
        if (h.role == role)
            ids.push_back(h.id);
    for (int id : ids) {
        // Each id is looked up again just before its turn: if hook 1 removes hook 2, the search
        // for 2 finds nothing and hook 3 still runs. A hook added during the run waits for the
        // next one.
        for (const Hook &h : m_hooks) {
            if (h.id == id) {
                // The copy keeps the function alive while it runs even if it unhooks itself. The
                // break is needed because the call may have changed m_hooks, which makes the
                // loop's iterators invalid.
                auto fn = h.fn;
                fn();
                break;
            }
        }
    }
}

void SmartControl::runRole(Role role)
{
    // These three roles have own code in the class and go through their own methods; the other
    // roles have just a handler and hooks.
    switch (role) {
    case Role::UserChange:
        runUserChange();
        return;
    case Role::CodeChange:
        runCodeChange();
        return;
    case Role::Validation:
        runValidation();
        return;
    default:
        break;
    }
    if (auto it = m_handlers.find(role); it != m_handlers.end() && it->second)
        it->second();
    runHooks(role);
}

void SmartControl::runUserChange()
{
    QPointer<QWidget> alive(m_self);
    ownUserChange();
    if (auto it = m_handlers.find(Role::UserChange); alive && it != m_handlers.end() && it->second)
        it->second();
    if (alive)
        runHooks(Role::UserChange);
}

void SmartControl::runCodeChange()
{
    QPointer<QWidget> alive(m_self);
    ownCodeChange();
    if (auto it = m_handlers.find(Role::CodeChange); alive && it != m_handlers.end() && it->second)
        it->second();
    if (alive)
        runHooks(Role::CodeChange);
}

bool SmartControl::runValidation()
{
    QPointer<QWidget> alive(m_self);
    bool ok = ownValidation();
    // The form's validator is asked only when the class's own check has passed. The hooks below
    // run whatever the answer, and cannot change it.
    if (ok && alive && m_validator)
        ok = m_validator();
    if (alive)
        runHooks(Role::Validation);
    return ok;
}

SmartControl *smartControl(QObject *object)
{
    if (!object)
        return nullptr;
    const QVariant v = object->property(kSmartProperty);
    if (!v.isValid())
        return nullptr;
    return reinterpret_cast<SmartControl *>(v.value<quintptr>());
}

FocusGate::FocusGate(QWidget *form)
    : QObject(form)
    , m_form(form)
{
    // The property lets of() find the gate from the form. The form is also the gate's parent and
    // deletes it.
    form->setProperty(kGateProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    connect(qApp, &QApplication::focusChanged, this, &FocusGate::focusChanged);
}

FocusGate *FocusGate::of(QWidget *form)
{
    if (!form)
        return nullptr;
    return qobject_cast<FocusGate *>(form->property(kGateProperty).value<QObject *>());
}

void FocusGate::focusChanged(QWidget *old, QWidget *now)
{
    // Either widget is null when the focus enters or leaves the application, which is no move
    // between controls.
    if (m_busy || !m_form || !old || !now || old == now)
        return;
    // Only moves inside this form: a question box opened by a validation, or
    // another window, is no leaving of the control.
    if (old->window() != m_form || now->window() != m_form)
        return;
    SmartControl *c = smartControl(old);
    if (!c)
        return;
    // Giving the focus back raises focusChanged again, with the new control as the old one.
    // Without the flag that control would be validated too, though the user has done nothing in
    // it.
    m_busy = true;
    QPointer<QWidget> back(old);
    const bool ok = c->runValidation();
    if (!ok && back)
        back->setFocus(Qt::OtherFocusReason);
    m_busy = false;
}

bool FocusGate::validateFocused()
{
    if (!m_form || m_busy)
        return true;
    // A window's focusWidget() remembers its last focused child even while the window is not
    // active, so this works when a menu or another window has the focus.
    QWidget *focused = m_form->focusWidget();
    SmartControl *c = smartControl(focused);
    if (!c)
        return true;
    m_busy = true;
    QPointer<QWidget> back(focused);
    const bool ok = c->runValidation();
    if (!ok && back)
        back->setFocus(Qt::OtherFocusReason);
    m_busy = false;
    return ok;
}

QWidget *binderMember(QObject *parent, const QString &name)
{
    if (!parent || name.isEmpty())
        return nullptr;
    // Only direct children are searched, and the first match wins.
    for (QObject *o : parent->children())
        if (auto *w = qobject_cast<QWidget *>(o);
            w && w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

void Binder::setСписокимен(const QString &names)
{
    m_names = names;
    // Unbinding comes first because startBinding() does nothing while bound. The code change below
    // then binds the new names at once, unless the binder is busy.
    _сбиндовать_(true);
    runCodeChange();
}

void Binder::ownCodeChange()
{
    // While busy only this part is skipped; runCodeChange() still goes on to the form's handler
    // and the hooks.
    if (m_stop)
        return;
    StopGuard guard(m_stop);
    if (_сбиндовать_() && ProgrammaticChange_1) {
        const core::Value v = ProgrammaticChange_1();
        // Stored quietly, since setValue() would start a second code change inside this one.
        if (takesValue(v))
            changeQuietly(v);
    }
    spread();
    if (ProgrammaticChange_this)
        ProgrammaticChange_this();
}

bool validateFocused(QWidget *anyWidgetOfForm)
{
    if (!anyWidgetOfForm)
        return true;
    FocusGate *gate = FocusGate::of(anyWidgetOfForm->window());
    return gate ? gate->validateFocused() : true;
}

namespace {
std::function<void(double)> &signalSink()
{
    // Created on first use, so it is ready whenever the first caller comes.
    static std::function<void(double)> sink;
    return sink;
}
} // namespace

void setSignalSink(std::function<void(double)> sink) { signalSink() = std::move(sink); }

void beep(double n)
{
    if (signalSink()) {
        signalSink()(n);
        return;
    }
    services::BEEPER(n);
}

bool askOkCancel(double signal, const QString &text)
{
    return services::D_D({-1, -1, signal, false, text}).toBool();
}

void installSmartParts()
{
    // The services receive factories that return plain Qt types, so they can build these parts
    // without knowing the classes.
    services::setSmartParts({
        [](QWidget *parent) -> QSpinBox * { return new sspinner(parent); },
        [](QWidget *parent) -> QComboBox * { return new comboboxspace(parent); },
        [](QWidget *parent) -> QLineEdit * { return new stextboxd(parent); },
    });
}

} // namespace controls
