#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace runtime {

// The events of a control that a binder follows.
enum class BindEvent { ProgrammaticChange, InteractiveChange, Validation };

// A control as a binder sees it: its value, its events and the handlers
// that run after the control's own code for an event.
class Bindable
{
public:
    virtual ~Bindable() = default;
    virtual QObject *bindableObject() = 0;
    virtual core::Value bindableValue() const = 0;
    // Code assigns the value; the control raises its programmatic change itself.
    virtual void assignBindableValue(const core::Value &value) = 0;
    // Calls the control's own method for the event with the arguments.
    virtual void raiseBindEvent(BindEvent event, const core::Args &args) = 0;
    // A handler run after the control's code for the event; returns its id.
    virtual int bindEvent(BindEvent event, std::function<void(const core::Args &)> handler) = 0;
    virtual void unbindEvent(int id) = 0;
};

// bind_value: keeps the values of two controls equal; a change of one, by the
// user, by code or through validation, is copied to the other, whose own
// handling of that event then runs.
class bind_value
{
public:
    explicit bind_value(Bindable *откуда = nullptr, Bindable *куда = nullptr);
    ~bind_value();
    bind_value(const bind_value &) = delete;
    bind_value &operator=(const bind_value &) = delete;

    void произошло_pc_from(const core::Args &args = {});
    void произошло_ic_from(const core::Args &args = {});
    void произошло_v_from(const core::Args &args = {});
    void произошло_pc_to(const core::Args &args = {});
    void произошло_ic_to(const core::Args &args = {});
    void произошло_v_to(const core::Args &args = {});

    bool стоп() const { return m_стоп; }

private:
    struct Side {
        Bindable *control = nullptr;
        QPointer<QObject> alive;
        int ids[3] = {0, 0, 0};
        Bindable *get() const { return alive ? control : nullptr; }
    };
    void pass(bool fromFirst, BindEvent event, const core::Args &args);

    Side m_откуда;
    Side m_куда;
    bool m_стоп = false;
};

} // namespace runtime
