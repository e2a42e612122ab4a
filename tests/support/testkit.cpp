/*
 * Plays the user's part in tests by answering errors and modal dialogs from first-in, first-out
 * queues. Errors arrive through an installed handler, while dialogs are found by polling, which
 * needs a running event loop such as the one inside a dialog's exec(). What was met is recorded
 * for later checks.
 */
#include "tests/support/testkit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

namespace testkit {

ScriptedErrors::ScriptedErrors(std::initializer_list<core::ErrorChoice> answers)
    : m_answers(answers)
{
    // The handler captures this, so nested instances must be destroyed in reverse order for each
    // to put back the right predecessor.
    m_previous = core::setErrorHandler([this](const core::ErrorInfo &info) {
        m_messages << info.message;
        m_errors.push_back(info);
        if (m_answers.empty())
            return core::ErrorChoice::Ignore;
        const auto a = m_answers.front();
        m_answers.pop_front();
        return a;
    });
}

ScriptedErrors::~ScriptedErrors() { core::setErrorHandler(m_previous); }

ModalAnswerer::ModalAnswerer(int watchdogMs)
{
    m_poll.setInterval(0);
    connect(&m_poll, &QTimer::timeout, this, &ModalAnswerer::poll);
    m_poll.start();
    m_watchdog.setSingleShot(false);
    m_watchdog.setInterval(watchdogMs);
    connect(&m_watchdog, &QTimer::timeout, this, [this] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            qCritical("ModalAnswerer: watchdog rejects an unanswered modal widget");
            m_timedOut = true;
            w->close();
        }
    });
    m_watchdog.start();
}

ModalAnswerer::~ModalAnswerer() = default;

void ModalAnswerer::then(Action action) { m_actions.push_back(std::move(action)); }

void ModalAnswerer::poll()
{
    QWidget *w = QApplication::activeModalWidget();
    // One widget takes one action, however many ticks see it; m_last turns null when that widget
    // is destroyed.
    if (!w || w == m_last || m_actions.empty() || !w->isVisible())
        return;
    m_last = w;
    // Time counts from the last answer: with 10000 ms, an answer at 9000 moves the next tick to
    // 19000.
    m_watchdog.start(); // restart
    m_titles << w->windowTitle();
    // Other widgets add an empty text, keeping titles and texts index-aligned.
    if (auto *box = qobject_cast<QMessageBox *>(w))
        m_texts << box->text();
    else
        m_texts << QString();
    Action a = std::move(m_actions.front());
    m_actions.pop_front();
    a(w);
}

ModalAnswerer::Action ModalAnswerer::clickButton(const QString &text)
{
    return [text](QWidget *w) {
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
            // Mnemonic marks are dropped, so "Yes" finds "&Yes".
            if (b->text().remove(u'&') == text) {
                b->click();
                return;
            }
        }
        qCritical("ModalAnswerer: no button %s", qPrintable(text));
        w->close();
    };
}

ModalAnswerer::Action ModalAnswerer::pressKey(int key)
{
    return [key](QWidget *w) {
        QWidget *target = w->focusWidget() ? w->focusWidget() : w;
        QTest::keyClick(target, Qt::Key(key));
    };
}

ModalAnswerer::Action ModalAnswerer::reject()
{
    return [](QWidget *w) { w->close(); };
}

} // namespace testkit
