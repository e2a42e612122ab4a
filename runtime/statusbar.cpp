/*
 * Manages a row of numbered widgets in a bottom tool bar through one call whose argument types
 * choose the operation. MainToolBar finds or creates the bar and passes its arguments to Init,
 * which adds, finds, removes, fills or renumbers areas and then sorts them with restoreOrder. An
 * area's number is kept as a property on the widget itself, so areas of different classes need no
 * common base. New areas come from a table of named factories that registerAreaClass extends.
 */
#include "runtime/statusbar.h"

#include "core/error.h"
#include "core/numtext.h"
#include "runtime/main_cls.h"
#include "runtime/screen.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace runtime {

namespace {

constexpr char kOrder[] = "OrderInMainToolBar";
constexpr int kMaxText = 250;

struct AreaClass {
    QString name;
    AreaFactory make;
};

// The table is built on first use with AutoTextBox already in it, so classes can be registered
// before a status line exists.
std::vector<AreaClass> &areaClasses()
{
    static std::vector<AreaClass> classes {
        {u"AutoTextBox"_s, [](QWidget *parent) -> QWidget * { return new AutoTextBox(parent); }}};
    return classes;
}

bool isWhole(double n) { return std::trunc(n) == n; }

} // namespace

// --- AutoTextBox -----------------------------------------------------------

AutoTextBox::AutoTextBox(QWidget *parent)
    : QLineEdit(parent)
{
    setReadOnly(true);
    // The box starts disabled and so does the tool bar, so its mouse routines do nothing until
    // both are enabled.
    setEnabled(false);
    setFocusPolicy(Qt::NoFocus);
    updateWidth();
}

void AutoTextBox::setValue(const QString &value)
{
    setText(value);
    updateWidth();
}

int AutoTextBox::autoWidth() const
{
    const QFontMetricsF fm(font());
    const double avg = fm.averageCharWidth();
    // A font that reports no character width would cause a division by zero below.
    if (avg <= 0)
        return 0;
    const double chars = fm.horizontalAdvance(text()) / avg;
    // With an average width of 7 and text 70 wide, chars is 10 and the result is (10 + 2) * 7 =
    // 84.
    return int(std::lround((chars + 2) * avg));
}

void AutoTextBox::updateWidth() { setFixedWidth(autoWidth()); }

void AutoTextBox::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    // The width is measured in the current font, so a new font makes the old width wrong even
    // though the text is the same.
    if (event->type() == QEvent::FontChange)
        updateWidth();
}

// The routine's result replaces the text, and setValue refits the width. An unset routine leaves
// the box untouched.
void AutoTextBox::applyRoutine(const ValueRoutine &routine)
{
    if (routine)
        setValue(routine(value()));
}

void AutoTextBox::mousePressEvent(QMouseEvent *event)
{
    // A routine takes the click over completely, so the line edit's own handling is skipped.
    // Clicks without a routine go on to it.
    if (event->button() == Qt::RightButton && ProgRightClick) {
        applyRoutine(ProgRightClick);
        return;
    }
    if (event->button() == Qt::LeftButton && ProgClick) {
        applyRoutine(ProgClick);
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void AutoTextBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The toolkit delivers an ordinary press before the double click, so ProgClick, when set, has
    // already run and this routine gets the value it left.
    if (ProgDblClick) {
        applyRoutine(ProgDblClick);
        return;
    }
    QLineEdit::mouseDoubleClickEvent(event);
}

void AutoTextBox::focusInEvent(QFocusEvent *event)
{
    // A refused focus is given up at once, before the line edit does its own focus work.
    if (ProgWhen && !ProgWhen(value())) {
        clearFocus();
        return;
    }
    QLineEdit::focusInEvent(event);
}

void AutoTextBox::focusOutEvent(QFocusEvent *event)
{
    // The routine runs whenever focus leaves, even if the text did not change, and before the base
    // class handles the event.
    applyRoutine(ProgValid);
    QLineEdit::focusOutEvent(event);
}

// --- StatusToolBar ---------------------------------------------------------

StatusToolBar::StatusToolBar(QWidget *parent)
    : QToolBar(u"MainToolBar"_s, parent)
{
    setObjectName(u"MainToolBar"_s);
    setEnabled(false);
    setMovable(false);
    setFloatable(false);
    m_box = new QWidget(this);
    m_layout = new QHBoxLayout(m_box);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The stretch must stay the last layout item: it pushes the areas to the left, and insertions
    // use count() - 1 to land just before it.
    m_layout->addStretch(1);
    addWidget(m_box);
    if (auto *window = qobject_cast<QMainWindow *>(parent))
        window->addToolBar(Qt::BottomToolBarArea, this);
}

// Returns a fresh list, left to right, with the stretch left out because it has no widget. Callers
// can therefore move or delete areas while walking it.
QList<QWidget *> StatusToolBar::areas() const
{
    QList<QWidget *> out;
    for (int i = 0; i < m_layout->count(); ++i) {
        if (QWidget *w = m_layout->itemAt(i)->widget())
            out << w;
    }
    return out;
}

int StatusToolBar::areaNumber(const QWidget *area)
{
    return area ? area->property(kOrder).toInt() : 0;
}

QWidget *StatusToolBar::addArea(const QString &className, int number)
{
    const QString name = className.trimmed().isEmpty() ? u"AutoTextBox"_s : className.trimmed();
    const AreaClass *cls = nullptr;
    // There is at most one match, because registerAreaClass replaces a factory whose name is
    // already known.
    for (const AreaClass &c : areaClasses()) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            cls = &c;
    }
    if (!cls) {
        core::fail(u"Неизвестный класс "_s + name);
        return nullptr;
    }
    QWidget *area = cls->make(m_box);
    // The serial number only grows, so an object name such as AutoTextBox_1 is not used again
    // after its area is deleted.
    area->setObjectName(name + u'_' + QString::number(++m_serial));
    area->setProperty(kOrder, number);
    m_layout->insertWidget(m_layout->count() - 1, area);
    area->setVisible(true);
    return area;
}

void StatusToolBar::restoreOrder(int highest)
{
    // Each number in turn goes to the end, so the areas run left to right in
    // ascending order.
    for (int n = 0; n <= highest; ++n) {
        for (QWidget *w : areas()) {
            if (areaNumber(w) == n) {
                m_layout->removeWidget(w);
                m_layout->insertWidget(m_layout->count() - 1, w);
                break;
            }
        }
    }
}

core::Value StatusToolBar::Init(const core::Args &args)
{
    // Remembers whether the caller had already suspended painting. Every return below goes through
    // done, which puts that state back; a new return must do the same.
    const bool wasSuspended = !updatesEnabled();
    setUpdatesEnabled(false);
    const auto done = [&](core::Value result) {
        setUpdatesEnabled(!wasSuspended);
        return result;
    };
    const auto highestOf = [this] {
        int h = 0;
        for (QWidget *w : areas())
            h = std::max(h, areaNumber(w));
        return h;
    };
    const QList<QWidget *> present = areas();
    const core::Value a = args.value(0);
    const core::Value b = args.value(1);

    if (args.size() == 1) {
        if (a.isLogical()) {
            setEnabled(a.toBool());
            return done({});
        }
        if (a.isText()) {
            // Text alone adds an area after the highest number: with areas 1 and 4 the new one is
            // 5, and the gap is not filled.
            const int n = highestOf() + 1;
            QWidget *area = addArea(a.toString(), n);
            if (area)
                restoreOrder(n);
            return done(area ? core::Value(area) : core::Value());
        }
        if (a.isNumeric()) {
            // The sign chooses the operation: 3 returns area 3, -3 deletes it and gives 1 or 0,
            // and 0 deletes all areas and gives their count. With no areas the answer is empty
            // text in each case.
            const double n = a.toDouble();
            if (present.isEmpty())
                return done(QString());
            if (n > 0) {
                for (QWidget *w : present) {
                    if (areaNumber(w) == n)
                        return done(core::Value(w));
                }
                return done({});
            }
            if (n < 0) {
                for (QWidget *w : present) {
                    if (areaNumber(w) == -n) {
                        m_layout->removeWidget(w);
                        delete w;
                        return done(1);
                    }
                }
                return done(0);
            }
            for (QWidget *w : present) {
                m_layout->removeWidget(w);
                delete w;
            }
            // The list was taken before the deletions, so its size is still the number of areas
            // removed.
            return done(int(present.size()));
        }
        return done(QString());
    }
    if (args.size() >= 2) {
        if (a.isText() && b.isNumeric()) {
            const double n = b.toDouble();
            if (n < 0 || n > 99 || !isWhole(n)) {
                core::fail(u"Неверный УН обьекта "_s + core::ALLTSTR(core::Value(n)));
                return done({});
            }
            // A number already in use gives null without raising an error, and the existing area
            // stays as it was.
            for (QWidget *w : present) {
                if (areaNumber(w) == n)
                    return done({});
            }
            QWidget *area = addArea(a.toString(), int(n));
            if (area)
                restoreOrder(std::max(highestOf(), int(n)));
            return done(area ? core::Value(area) : core::Value());
        }
        if (a.isNumeric() && b.isText()) {
            const QString text = b.toString().left(kMaxText);
            for (QWidget *w : present) {
                if (areaNumber(w) != a.toDouble())
                    continue;
                // AutoTextBox must be tested before QLineEdit, its base class; otherwise the text
                // would change but the width would not follow.
                if (auto *box = qobject_cast<AutoTextBox *>(w))
                    box->setValue(text);
                else if (auto *edit = qobject_cast<QLineEdit *>(w))
                    edit->setText(text);
                else if (auto *label = qobject_cast<QLabel *>(w))
                    label->setText(text);
                else if (auto *button = qobject_cast<QAbstractButton *>(w))
                    button->setText(text);
                else
                    return done({});
                return done(core::Value(w));
            }
            return done({});
        }
        if (a.isNumeric() && b.isNumeric()) {
            if (!present.isEmpty()) {
                for (QWidget *w : present) {
                    if (areaNumber(w) == a.toDouble())
                        w->setProperty(kOrder, int(b.toDouble()));
                }
                // The highest number is taken after the change: giving area 1 of 1, 2, 3 the
                // number 9 sorts up to 9 and yields 2, 3, 9.
                restoreOrder(highestOf());
            }
            return done(QString());
        }
    }
    return done(QString());
}

// Registering a known name, AutoTextBox included, swaps its factory for later areas; those already
// made stay as they are.
void registerAreaClass(const QString &name, AreaFactory factory)
{
    for (AreaClass &c : areaClasses()) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0) {
            c.make = std::move(factory);
            return;
        }
    }
    areaClasses().push_back(AreaClass {name, std::move(factory)});
}

StatusToolBar *statusLine()
{
    if (Main *m = mainObj()) {
        if (auto *bar =
                qobject_cast<StatusToolBar *>(m->store().find(u"MainToolBar"_s).toQObject()))
            return bar;
    }
    // Covers a bar that is not in the object store, for example one created before the main
    // object. It is found by the object name its constructor sets.
    if (Screen *s = screen())
        return s->findChild<StatusToolBar *>(u"MainToolBar"_s, Qt::FindDirectChildrenOnly);
    return nullptr;
}

core::Value MainToolBar(const core::Args &args)
{
    StatusToolBar *bar = statusLine();
    if (!bar) {
        bar = new StatusToolBar(screen());
        bar->show();
        // The bar is stored so that statusLine finds it on the next call instead of a second one
        // being made.
        if (Main *m = mainObj())
            m->store().store(u"MainToolBar"_s, core::Value(bar));
    }
    if (args.isEmpty())
        return {};
    return bar->Init(args);
}

} // namespace runtime
