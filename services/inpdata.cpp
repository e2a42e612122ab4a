/*
 * Runs the modal calendar and hands back the date picked in it. The constructor builds the
 * controls, sorts the arguments by type, places the form and fills the month sheet. Clicks, list
 * choices, year changes and typed digits all lead to расставить, which lays out the sheet or
 * presses a day and then stores that day in m_дата. Year and month live in their controls, and the
 * pressed toggle carries the day. The code's own writes raise m_codeWrites, which keeps the year
 * handlers quiet. Cancel leaves null in m_дата, and inpdata reads it after the modal run.
 */
#include "services/inpdata.h"

#include "core/clock.h"
#include "core/error.h"
#include "runtime/guard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace services {

namespace {

// A local static is built at the first call, so the makers can be installed at any point of
// start-up, whatever the order in which global objects are built.
SmartParts &parts()
{
    static SmartParts p;
    return p;
}

// Seconds since midnight, with fractions, by the program's clock.
double secondsOfDay()
{
    const QTime t = core::now().time();
    return t.msecsSinceStartOfDay() / 1000.0;
}

// The part text joined onto the accumulator with a CR between non-empty texts.
QString joinCr(const QString &acc, const QString &part)
{
    if (part.isEmpty())
        return acc;
    // An accumulator that already ends in CR gets no second one, which would show as an empty
    // line.
    if (acc.isEmpty() || acc.endsWith(u'\r'))
        return acc + part;
    return acc + u'\r' + part;
}

// Virtual 80x25 screen positions in pixels of the main window's client area
// (0: at the mouse).
QRect mainArea()
{
    if (QScreen *s = QGuiApplication::primaryScreen())
        return s->availableGeometry();
    return QRect(0, 0, 800, 600);
}

// Zero means the mouse position. Otherwise the usable screen height is split into 25 rows: with
// 1000 pixels a row takes 40, and y = 5 lands 200 pixels below the top edge.
int virtualY(double y)
{
    if (y == 0)
        return QCursor::pos().y();
    const QRect a = mainArea();
    return a.top() + int(y * a.height() / 25.0);
}

int virtualX(double x)
{
    if (x == 0)
        return QCursor::pos().x();
    const QRect a = mainArea();
    return a.left() + int(x * a.width() / 80.0);
}

const char16_t *const kMonths[] = {u"Январь", u"Февраль", u"Март", u"Апрель", u"Май", u"Июнь",
    u"Июль", u"Август", u"Сентябрь", u"Октябрь", u"Ноябрь", u"Декабрь"};
const char16_t *const kWeekdays[] = {u"Пн", u"Вт", u"Ср", u"Чт", u"Пт", u"Сб", u"Вс"};

// Takes the leading digits and ignores the rest, so "12abc" gives 12. Text without a leading
// number gives 0, as does a number too large for int; parseTyped treats a day or month of 0 as not
// typed.
int wholeNumber(const QString &part)
{
    static const QRegularExpression lead(u"^\\s*[+-]?\\d+"_s);
    const auto m = lead.match(part);
    return m.hasMatch() ? m.captured().trimmed().toInt() : 0;
}

} // namespace

// The makers are asked for while a form is being built, so a call affects forms opened later and
// not one already on screen.
void setSmartParts(SmartParts p) { parts() = std::move(p); }

const SmartParts &smartParts() { return parts(); }

CalendarForm::CalendarForm(const core::Args &args, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"Календарь"_s);
    setWindowTitle(u"Календарь"_s);
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
    setUpdatesEnabled(false);

    auto *grid = new QGridLayout;
    static const QColor colours[] = {Qt::black, Qt::black, Qt::black, Qt::black, Qt::black,
        QColor(0, 0, 192), QColor(192, 0, 0)};
    for (int c = 0; c < 7; ++c) {
        auto *l = new QLabel(QString::fromUtf16(kWeekdays[c]), this);
        l->setObjectName(u"Label"_s + QString::number(c + 1));
        QPalette p = l->palette();
        // layoutMonth reads the day colours back from these label palettes, so changing a colour
        // here also recolours the day numbers: black for working days, blue for Saturday, red for
        // Sunday.
        p.setColor(QPalette::WindowText, colours[c]);
        l->setPalette(p);
        l->setAlignment(Qt::AlignCenter);
        m_weekdays[c] = l;
        grid->addWidget(l, 0, c);
    }
    for (int n = 1; n <= 42; ++n) {
        auto *b = new QToolButton(this);
        // toggle(n) finds a button by the digits in this name, and toggles() recognises it by the
        // non-empty "tag", which the form's other buttons lack. Without either one the button
        // drops out of the sheet.
        b->setObjectName(u"Check"_s + QString::number(n));
        b->setProperty("tag", u"*"_s);
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setMinimumWidth(26);
        // Row 0 holds the weekday names, so toggle 8 goes to row 2, column 0, under Monday.
        grid->addWidget(b, (n - 1) / 7 + 1, (n - 1) % 7);
        // clicked comes from the user and not from setChecked, so расставить can press and release
        // toggles without coming back here.
        connect(b, &QAbstractButton::clicked, this,
            [this, b](bool on) { clickToggle(b->objectName(), on); });
    }

    m_год = parts().spinner ? parts().spinner(this) : new QSpinBox(this);
    m_год->setParent(this);
    m_год->setObjectName(u"Год"_s);
    // The minimum 0 stands for "no year"; the box shows its special text, a blank, for that value.
    m_год->setRange(0, 2200);
    m_год->setSpecialValueText(u" "_s);
    m_год->setValue(0);
    m_год->installEventFilter(this);
    // valueChanged also fires for setValue. Without the counter test, setYear would start a layout
    // while the month is still the old one.
    connect(m_год, &QSpinBox::valueChanged, this, [this] {
        if (m_codeWrites == 0)
            расставить();
    });
    // The year is validated when the focus moves to another control of the form.
    m_yearLeft.watch(m_год, [this] {
        if (m_codeWrites == 0)
            yearValidation();
    });
    auto *yearLabel = new QLabel(u"Год"_s, this);
    yearLabel->setObjectName(u"Label8"_s);

    m_месяц = parts().list ? parts().list(this) : new QComboBox(this);
    m_месяц->setParent(this);
    m_месяц->setObjectName(u"Месяц"_s);
    for (const char16_t *m : kMonths)
        m_месяц->addItem(QString::fromUtf16(m));
    m_месяц->setCurrentIndex(-1);
    connect(m_месяц, &QComboBox::activated, this, [this] { расставить(); });
    auto *monthLabel = new QLabel(u"Месяц"_s, this);
    monthLabel->setObjectName(u"Label9"_s);

    auto *top = new QHBoxLayout;
    top->addWidget(yearLabel);
    top->addWidget(m_год);
    top->addWidget(monthLabel);
    top->addWidget(m_месяц, 1);

    auto *todayButton = new QPushButton(u"Сегодня"_s, this);
    todayButton->setObjectName(u"Сегодня"_s);
    // With autoDefault off, a focused button doesn't take over the default role, and Return still
    // means OK.
    todayButton->setAutoDefault(false);
    connect(todayButton, &QPushButton::clicked, this, [this] { today(); });
    auto *ok = new QPushButton(u"OK"_s, this);
    ok->setObjectName(u"OK"_s);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *cancel = new QPushButton(u"Отмена"_s, this);
    cancel->setObjectName(u"Отмена"_s);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &CalendarForm::reject);
    m_keyLabel = new QLabel(this);
    m_keyLabel->setObjectName(u"KeyString"_s);
    m_keyLabel->setToolTip(u"Можно набирать дату в виде ДД.ММ.ГГ(ГГ)"_s);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(todayButton);
    bottom->addWidget(m_keyLabel, 1);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);

    auto *all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(grid);
    all->addLayout(bottom);

    // Init
    m_дата = core::Value(core::today());
    takeArguments(args);
    const QDate d = m_дата.toDate();
    // With an empty date the year and month stay unset, and both calls of расставить below end
    // with a hidden sheet.
    if (d.isValid()) {
        setYear(d.year());
        setMonth(d.month());
    }
    // The first call lays out the month and the second presses the day. Given a day, расставить
    // lays nothing out and relies on captions and visibility being in place.
    расставить();
    расставить(d.isValid() ? d.day() : 0);
    if (QAbstractButton *b = pressedToggle())
        b->setFocus();
    // A filter on the application sees keys whichever child has the focus; eventFilter sorts out
    // those of other windows.
    qApp->installEventFilter(this);
    setUpdatesEnabled(true);
}

// The children are deleted after this destructor, and their focus moves
// then: the focus handler (m_yearLeft) lets go before, as a member.
CalendarForm::~CalendarForm() { qApp->removeEventFilter(this); }

// Sorts up to four arguments by type, not by position. The first number or object is taken as y
// and the second as x; a third one is reported as a wrong parameter. A missing coordinate becomes
// 0, the mouse position.
void CalendarForm::takeArguments(const core::Args &args)
{
    core::Value coords[2];
    int ncoords = 0;
    for (int i = 0; i < args.size() && i < 4; ++i) {
        const core::Value &a = args[i];
        if (a.isDate()) {
            m_дата = a;
        } else if (a.isText()) {
            setWindowTitle(a.toString());
        } else if ((a.isNumeric() || a.isObject()) && ncoords < 2) {
            coords[ncoords++] = a;
        } else {
            core::fail(u"Неверный параметр "_s + QString::number(i + 1));
        }
    }
    place(ncoords > 0 ? coords[0] : core::Value(0), ncoords > 1 ? coords[1] : core::Value(0));
}

// Goes under the lower left corner of the control when both y and x are objects and x is a widget;
// otherwise the values are screen rows and columns, and a non-number counts as 0. adjustSize comes
// first because the edge tests below need the final size.
void CalendarForm::place(const core::Value &y, const core::Value &x)
{
    adjustSize();
    int px = 0, py = 0;
    QWidget *control = qobject_cast<QWidget *>(x.toQObject());
    if (y.isObject() && x.isObject() && control) {
        const QPoint p = control->mapToGlobal(QPoint(0, control->height()));
        px = p.x();
        py = p.y();
    } else {
        py = virtualY(y.isNumeric() ? y.toDouble() : 0);
        px = virtualX(x.isNumeric() ? x.toDouble() : 0);
    }
    // A form that would cross the right or bottom edge is turned to the other side of the point.
    // With the bottom at 999, a height of 300 and py = 800, the form would end at 1100, so it
    // moves to 497.
    const QRect area = mainArea();
    if (px + width() > area.right())
        px -= width();
    if (py + height() > area.bottom())
        py = py - height() - 3;
    move(px, py);
}

// The counter keeps valueChanged from starting a layout, so callers must call расставить
// themselves once year and month are both set. It is a counter, not a flag, so nested writes don't
// lift the guard early.
void CalendarForm::setYear(int y)
{
    ++m_codeWrites;
    m_год->setValue(y);
    --m_codeWrites;
}

void CalendarForm::setMonth(int m)
{
    ++m_codeWrites;
    m_месяц->setCurrentIndex(m >= 1 && m <= 12 ? m - 1 : -1);
    --m_codeWrites;
}

int CalendarForm::year() const { return m_год->value(); }

// A list without a selection has index -1, which gives month 0, "no month".
int CalendarForm::month() const { return m_месяц->currentIndex() + 1; }

QList<QAbstractButton *> CalendarForm::toggles() const
{
    QList<QAbstractButton *> list;
    for (QObject *o : children()) {
        auto *b = qobject_cast<QAbstractButton *>(o);
        if (!b || b->property("tag").toString().isEmpty())
            continue;
        list << b;
    }
    return list;
}

// Compares the number that starts at the first digit of the name: "Check12" matches n = 12. A
// number outside the sheet gives null, so callers have to test the result.
QAbstractButton *CalendarForm::toggle(int n) const
{
    for (QAbstractButton *b : toggles()) {
        const QString name = b->objectName();
        const qsizetype at = name.indexOf(QRegularExpression(u"\\d"_s));
        if (at < 0) {
            core::fail(u"Ошибочная кнопка "_s + name);
            continue;
        }
        if (name.mid(at).toInt() == n)
            return b;
    }
    return nullptr;
}

void CalendarForm::showToggles(bool shown)
{
    for (QAbstractButton *b : toggles()) {
        b->setChecked(false);
        b->setText(QString());
        b->setVisible(shown);
    }
}

QAbstractButton *CalendarForm::pressedToggle() const
{
    // isHidden rather than isVisible: during construction the form itself isn't shown yet, so
    // isVisible would be false for toggles that belong to the month.
    for (QAbstractButton *b : toggles())
        if (!b->isHidden() && b->isChecked())
            return b;
    return nullptr;
}

// first is the weekday of the 1st, Monday being 1, and count the length of the month. Toggle n
// shows day n - first + 1: if the 1st is a Wednesday, toggle 3 shows 1 and toggle 33 shows 31. The
// worst case, a 31-day month starting on Sunday, ends at toggle 37, so 42 are enough.
void CalendarForm::layoutMonth(int first, int count, int month, int year)
{
    for (int n = 1; n <= 42; ++n) {
        QAbstractButton *b = toggle(n);
        if (!b)
            continue;
        b->setChecked(false);
        b->setToolTip(QString());
        QFont f = b->font();
        f.setUnderline(false);
        f.setBold(true);
        b->setText(QString());
        const int v = n - first + 1;
        if (v < 1 || v > count) {
            b->setFont(f);
            b->hide();
            continue;
        }
        b->show();
        b->setText(QString::number(v));
        // The index picks the weekday label whose colour the day takes. A public holiday borrows
        // Sunday's and a day-off Monday Saturday's; the holiday is tested first and wins.
        int index = n;
        if (m_праздник.праздник({v, month}).toBool())
            index = 7;
        else if (year != 0 && m_праздник.праздник({v, month, year, 1}).toBool())
            index = 6;
        QPalette p = b->palette();
        p.setColor(QPalette::ButtonText,
            m_weekdays[(index - 1) % 7]->palette().color(QPalette::WindowText));
        b->setPalette(p);
        if (year != 0) {
            // The underline is decided before the "Другие" texts join the tip, so these alone
            // don't underline a day; they take away its bold type instead.
            QString tip;
            for (const QString &kind : {u"Двунадесять"_s, u"Начало Поста"_s, u"Конец Поста"_s})
                tip = joinCr(tip, m_праздник.праздник({v, month, year, kind}).toString());
            if (!tip.isEmpty())
                f.setUnderline(true);
            const QString other = m_праздник.праздник({v, month, year, u"Другие"_s}).toString();
            tip = joinCr(tip, other);
            b->setToolTip(tip.left(1000));
            if (!other.isEmpty())
                f.setBold(false);
        }
        b->setFont(f);
    }
}

// With day < 0 lays the month out again and carries the pressed day over; with a day given just
// presses it, cut to the month's length. Returns the pressed toggle, or null when there is none,
// in which case m_дата keeps its value.
QAbstractButton *CalendarForm::расставить(int day)
{
    const bool held = updatesEnabled();
    setUpdatesEnabled(false);
    int y = year();
    const int m = month();
    const QDate d = m_дата.toDate();
    if (day < 0) {
        const QDateTime now = core::now();
        // m_дата still holds the date from before the month change. Going from December to January
        // within about two seconds of the last layout counts as stepping past the year's end:
        // December 2024 becomes January 2025, and the reverse takes a year off. A slower change
        // keeps the year.
        if (d.isValid() && m != 0 && m != d.month() && m_месяц_datetime.isValid()
            && now >= m_месяц_datetime && now <= m_месяц_datetime.addSecs(2)) {
            const int was = y;
            if (d.month() == 12 && m == 1)
                ++y;
            else if (d.month() == 1 && m == 12)
                --y;
            if (y != was)
                setYear(y);
        }
        m_месяц_datetime = QDateTime(
            now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    }
    QAbstractButton *result = nullptr;
    if (y >= 1900 && y <= 2200 && m >= 1 && m <= 12) {
        const QDate firstDay(y, m, 1);
        const int first = firstDay.dayOfWeek();
        const int count = firstDay.daysInMonth();
        int pressDay;
        if (day < 0) {
            // The pressed day must be read before layoutMonth, which clears check marks and
            // captions.
            QAbstractButton *p = pressedToggle();
            const int noted = p ? p->text().toInt() : 0;
            layoutMonth(first, count, m, y);
            // The last day of a month stays the last day: 30 April goes to 31 May. Other days are
            // only cut to fit, so 30 January goes to 28 February in a common year.
            if (d.isValid() && d.day() == noted && d.day() == d.daysInMonth())
                pressDay = count;
            else
                pressDay = qMin(noted, count);
        } else {
            pressDay = qMin(day, count);
        }
        // The reverse of the numbering in layoutMonth: with the 1st on a Wednesday (first = 3),
        // day 10 is toggle 12.
        QAbstractButton *t = pressDay >= 1 ? toggle(first + pressDay - 1) : nullptr;
        if (t && !t->isHidden()) {
            if (QAbstractButton *p = pressedToggle())
                p->setChecked(false);
            t->setChecked(true);
            m_дата = core::Value(QDate(y, m, pressDay));
            result = t;
        }
    } else {
        showToggles(false);
    }
    setUpdatesEnabled(held);
    return result;
}

// Clicking the day already pressed makes the checkable button release itself, so it is pressed
// again here; a day can't be deselected by a click.
int CalendarForm::clickToggle(const QString &name, bool)
{
    QAbstractButton *clicked = nullptr;
    for (QAbstractButton *b : toggles()) {
        if (b->objectName().compare(name, Qt::CaseInsensitive) == 0)
            clicked = b;
        else
            b->setChecked(false);
    }
    if (clicked) {
        расставить(clicked->text().toInt());
        clicked->setChecked(true);
    }
    return 1;
}

void CalendarForm::yearValidation()
{
    const int Y = core::today().year();
    const int C = Y - Y % 100;
    const int yy = Y % 100;
    int v = year();
    if (v > 2200)
        v %= 10;
    // Two-digit years run up to two years ahead of today. In 2030 an entered 32 becomes 2032 and
    // 33 becomes 1933. A blank year box counts as 00 and gives 2000.
    if (v >= 0 && v <= 99)
        v = v <= yy + 2 ? C + v : C + v - 100;
    setYear(v);
    расставить();
}

void CalendarForm::today()
{
    const QDate t = core::today();
    setYear(t.year());
    setMonth(t.month());
    расставить();
    расставить(t.day());
}

// Parses the whole typed string again at every key, since a later part can change an earlier
// result: "31" typed in February presses the last day, and ".12" then leads to 31 December. Year
// and month go first because the day is cut to their month. While the year box has the focus the
// digits belong to it.
void CalendarForm::parseTyped()
{
    if (focusWidget() && focusWidget()->objectName() == u"Год"_s)
        return;
    static const QRegularExpression seps(u"[.,/\\-юЮ]"_s);
    const QStringList parts = m_keyString.split(seps);
    // The remainder keeps the last two digits, so "123" is read as day 23.
    const int dd = parts.size() > 0 ? wholeNumber(parts[0]) % 100 : 0;
    const int mm = parts.size() > 1 ? wholeNumber(parts[1]) % 100 : 0;
    const int yyyy = parts.size() > 2 ? wholeNumber(parts[2]) : 0;
    if (parts.size() >= 3) {
        // A year above the box's maximum keeps its last digit.
        setYear(yyyy > 2200 ? yyyy % 10 : yyyy);
        yearValidation();
    }
    if (mm >= 1 && mm <= 12 && mm != month()) {
        setMonth(mm);
        расставить();
    }
    if (dd > 0) {
        if (QAbstractButton *t = расставить(dd))
            t->setFocus();
    }
}

void CalendarForm::KeyPress()
{
    parseTyped();
    m_keyLabel->setText(m_keyString);
}

void CalendarForm::KeyPress(int code, Qt::KeyboardModifiers mods, bool *swallow)
{
    const bool plain = (mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
    const QChar ch = code > 0 && code <= 0xFFFF ? QChar(code) : QChar();
    // Space empties year, month and date, so OK then returns the empty date. The key goes on into
    // the else branch below, which also drops the typed text.
    if (plain && ch == u' ') {
        setYear(0);
        setMonth(0);
        m_дата = core::Value::emptyDate();
        расставить();
        if (swallow)
            *swallow = true;
    }
    if (plain && !ch.isNull() && ch != u' ' && (ch.isDigit() || ch == u'.' || ch == u',')) {
        const double nowSec = secondsOfDay();
        // A pause longer than the timeout starts a new date instead of adding to the old one.
        if (m_keyString.isEmpty() || m_keyTime == 0 || nowSec - m_keyTime > ТаймаутНабораДаты)
            m_keyString.clear();
        m_keyString += ch;
        m_keyTime = nowSec;
        parseTyped();
    } else {
        m_keyString.clear();
        m_keyTime = 0;
    }
    m_keyLabel->setText(m_keyString);
}

bool CalendarForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *w = qobject_cast<QWidget *>(watched);
    // The application filter also sees keys of other windows, such as the one that opened the
    // calendar; they pass through untouched.
    if (!w || w->window() != this || !isVisible())
        return QDialog::eventFilter(watched, event);
    auto *ke = static_cast<QKeyEvent *>(event);
    // The form sees a key once, at the widget that has the focus.
    if (w != QApplication::focusWidget() && w != this)
        return false;
    // These keys keep their usual work in the dialog, and the text typed so far is dropped.
    if (ke->key() == Qt::Key_Escape || ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter
        || ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) {
        m_keyString.clear();
        m_keyTime = 0;
        m_keyLabel->setText(m_keyString);
        return false;
    }
    const QString text = ke->text();
    const int code = text.size() == 1 ? text.at(0).unicode() : 0;
    bool swallow = false;
    KeyPress(code, ke->modifiers(), &swallow);
    // A space passed on would also press the focused button.
    if (swallow)
        return true;
    // The year box's own keys: a separator moves on to the month list.
    if (w == m_год || w->parent() == m_год) {
        const bool plain =
            (ke->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
        // The focus has to leave the year box before KeyPress(), because parseTyped does nothing
        // while it is there.
        if (plain && text.size() == 1 && u".,/-юЮ+"_s.contains(text.at(0))) {
            m_месяц->setFocus();
            KeyPress();
            return true;
        }
    }
    return false;
}

// Null tells the caller about a cancel, as distinct from the empty date, which is a valid choice.
void CalendarForm::reject()
{
    m_дата = core::Value();
    QDialog::reject();
}

// The first widget among the arguments supplies the window the calendar belongs to; without one
// the active window does.
core::Value inpdata(const core::Args &args)
{
    FW_FRAME("inpdata");
    QWidget *parent = nullptr;
    if (!args.isEmpty() && args.size() > 0)
        for (const core::Value &a : args)
            if (auto *w = qobject_cast<QWidget *>(a.toQObject()); w && !parent)
                parent = w->window();
    CalendarForm form(args, parent ? parent : QApplication::activeWindow());
    runtime::execModal(&form);
    return form.дата();
}

} // namespace services
