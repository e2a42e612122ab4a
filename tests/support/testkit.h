#pragma once

#include "core/error.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>

class QWidget;

namespace testkit {

// Installs an error handler that records each error and answers from a script
// (Ignore once the script runs out). The previous handler comes back on
// destruction.
class ScriptedErrors
{
public:
    explicit ScriptedErrors(std::initializer_list<core::ErrorChoice> answers = {});
    ~ScriptedErrors();
    ScriptedErrors(const ScriptedErrors &) = delete;
    ScriptedErrors &operator=(const ScriptedErrors &) = delete;

    void push(core::ErrorChoice answer) { m_answers.push_back(answer); }
    const QStringList &messages() const { return m_messages; }
    int count() const { return int(m_messages.size()); }
    const std::vector<core::ErrorInfo> &errors() const { return m_errors; }

private:
    std::deque<core::ErrorChoice> m_answers;
    QStringList m_messages;
    std::vector<core::ErrorInfo> m_errors;
    core::ErrorHandler m_previous;
};

// Answers modal dialogs as scripted. Each action runs once, on the next modal
// widget that appears (found from a zero-time timer). A watchdog rejects any
// modal widget left unanswered after the timeout, so a test never hangs; then
// timedOut() is true.
class ModalAnswerer : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<void(QWidget *modal)>;

    explicit ModalAnswerer(int watchdogMs = 10000);
    ~ModalAnswerer() override;

    void then(Action action);
    // Convenience actions.
    static Action clickButton(const QString &text); // a QAbstractButton by its text
    static Action pressKey(int key); // a key to the modal's focus widget
    static Action reject();

    bool timedOut() const { return m_timedOut; }
    int pending() const { return int(m_actions.size()); }
    // Titles and texts of the modal widgets answered, in order.
    const QStringList &seenTitles() const { return m_titles; }
    const QStringList &seenTexts() const { return m_texts; }

private:
    void poll();

    std::deque<Action> m_actions;
    QTimer m_poll;
    QTimer m_watchdog;
    QPointer<QWidget> m_last;
    bool m_timedOut = false;
    QStringList m_titles;
    QStringList m_texts;
};

} // namespace testkit
