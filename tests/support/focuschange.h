#pragma once

// A focus change inside a form that is being destroyed: a child widget that,
// as it dies with the form, tells the application that the focus went from
// one of the form's controls to another. Lowered, it is the first child to
// die, so both controls are still there; the form itself is half destroyed.

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace testkit {

class FocusChangeAtDeath : public QWidget
{
public:
    // after runs once the change was told, while the form's controls live.
    FocusChangeAtDeath(QWidget *form, QWidget *from, std::function<void()> after)
        : QWidget(form)
        , m_from(from)
        , m_to(new QLineEdit(form))
        , m_after(std::move(after))
    {
        lower();
    }
    ~FocusChangeAtDeath() override
    {
        if (m_from && m_to)
            Q_EMIT qApp->focusChanged(m_from, m_to);
        m_after();
    }

private:
    QPointer<QWidget> m_from;
    QPointer<QWidget> m_to;
    std::function<void()> m_after;
};

} // namespace testkit
