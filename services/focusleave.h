#pragma once

#include <QMetaObject>

#include <functional>

class QWidget;

namespace services {

// Runs a handler when the focus leaves a control (or a part of it, such as a
// spinner's text box) for another widget of the control's own window. Kept
// as a member of the form: its destruction lets go of the application's
// signal, and members die before the form's widgets do, so the handler never
// runs on a form that is half destroyed.
class FocusLeave
{
public:
    FocusLeave() = default;
    ~FocusLeave();
    FocusLeave(const FocusLeave &) = delete;
    FocusLeave &operator=(const FocusLeave &) = delete;

    void watch(QWidget *control, std::function<void()> handler);
    void release();

private:
    QMetaObject::Connection m_connection;
};

} // namespace services
