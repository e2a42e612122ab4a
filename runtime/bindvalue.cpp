/*
 * Mirrors value and events between two controls in both directions. The constructor hooks one
 * handler per event on each side, every handler ends in pass(), and pass() copies the value and
 * raises the same event on the other side. One shared flag keeps the changes this causes from
 * travelling back.
 */
#include "runtime/bindvalue.h"

namespace runtime {

// The handlers capture this, so the object must stay at its address and unhook them before it
// goes. Either side may be null; then nothing is passed on.
bind_value::bind_value(Bindable *откуда, Bindable *куда)
{
    if (откуда) {
        m_откуда.control = откуда;
        m_откуда.alive = откуда->bindableObject();
        m_откуда.ids[2] = откуда->bindEvent(
            BindEvent::Validation, [this](const core::Args &a) { произошло_v_from(a); });
        m_откуда.ids[1] = откуда->bindEvent(
            BindEvent::InteractiveChange, [this](const core::Args &a) { произошло_ic_from(a); });
        m_откуда.ids[0] = откуда->bindEvent(
            BindEvent::ProgrammaticChange, [this](const core::Args &a) { произошло_pc_from(a); });
    }
    if (куда) {
        m_куда.control = куда;
        m_куда.alive = куда->bindableObject();
        m_куда.ids[0] = куда->bindEvent(
            BindEvent::ProgrammaticChange, [this](const core::Args &a) { произошло_pc_to(a); });
        m_куда.ids[1] = куда->bindEvent(
            BindEvent::InteractiveChange, [this](const core::Args &a) { произошло_ic_to(a); });
        m_куда.ids[2] = куда->bindEvent(
            BindEvent::Validation, [this](const core::Args &a) { произошло_v_to(a); });
    }
}

// A control destroyed earlier gives null from get() and is skipped; an id of 0 was never bound.
bind_value::~bind_value()
{
    for (Side *s : {&m_откуда, &m_куда})
        if (Bindable *c = s->get())
            for (int id : s->ids)
                if (id)
                    c->unbindEvent(id);
}

// While m_стоп is set, events raised by the copying itself are ignored; otherwise the two controls
// would answer each other endlessly.
void bind_value::pass(bool fromFirst, BindEvent event, const core::Args &args)
{
    Bindable *from = (fromFirst ? m_откуда : m_куда).get();
    Bindable *to = (fromFirst ? m_куда : m_откуда).get();
    if (m_стоп || !from || !to)
        return;
    m_стоп = true;
    // Clears the flag on every way out, an exception included.
    struct Clear {
        bool &flag;
        ~Clear() { flag = false; }
    } clear {m_стоп};
    // The value goes first, so handlers of the raised event already see it.
    to->assignBindableValue(from->bindableValue());
    // A programmatic change without arguments was raised by the assignment.
    if (event != BindEvent::ProgrammaticChange || !args.isEmpty())
        to->raiseBindEvent(event, args);
}

void bind_value::произошло_pc_from(const core::Args &args)
{
    pass(true, BindEvent::ProgrammaticChange, args);
}

void bind_value::произошло_ic_from(const core::Args &args)
{
    pass(true, BindEvent::InteractiveChange, args);
}

void bind_value::произошло_v_from(const core::Args &args)
{
    pass(true, BindEvent::Validation, args);
}

void bind_value::произошло_pc_to(const core::Args &args)
{
    pass(false, BindEvent::ProgrammaticChange, args);
}

void bind_value::произошло_ic_to(const core::Args &args)
{
    pass(false, BindEvent::InteractiveChange, args);
}

void bind_value::произошло_v_to(const core::Args &args)
{
    pass(false, BindEvent::Validation, args);
}

} // namespace runtime
