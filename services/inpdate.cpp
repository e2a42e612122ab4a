/*
 * Lets the user enter a period and returns it as text, two dates joined by a comma. The two date
 * boxes hold the period; month, quarter and half-year buttons, the year box and a one-day calendar
 * are further ways to set it. Their handlers meet in new2date, which puts the pair in order,
 * writes it to the boxes and brings year, label and buttons into line. The name of the control
 * behind a change goes along, telling new2date which end wins and which control to leave alone.
 * accept and reject set m_tag, which InpDate returns.
 */
#include "services/inpdate.h"

#include "core/clock.h"
#include "core/error.h"
#include "core/periods.h"
#include "core/vars.h"
#include "runtime/guard.h"
#include "services/inpdata.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace services {

namespace {

const char16_t *const kGenitive[] = {u"Января", u"Февраля", u"Марта", u"Апреля", u"Мая", u"Июня",
    u"Июля", u"Августа", u"Сентября", u"Октября", u"Ноября", u"Декабря"};
const char16_t *const kWeekdayNames[] = {
    u"Понедельник", u"Вторник", u"Среда", u"Четверг", u"Пятница", u"Суббота", u"Воскресение"};
const char16_t *const kMonthCaptions[] = {u"1 Янв", u"2 Фев", u"3 Март", u"4 Апр", u"5 Май",
    u"6 Июнь", u"7 Июль", u"8 Авг", u"9 Сент", u"10 Окт", u"11 Ноя", u"12 Дек"};
const char16_t *const kQuarterCaptions[] = {
    u"I кв", u"II кв", u"III кв", u"IV кв", u"I пг", u"II пг"};

// An empty date gives blanks around two dots, ten characters like a real date.
QString dateText(const QDate &d)
{
    return d.isValid() ? d.toString(u"dd.MM.yyyy"_s) : u"  .  .    "_s;
}

QDate lastOfMonth(int y, int m)
{
    const QDate first(y, m, 1);
    return QDate(y, m, first.daysInMonth());
}

// A date box of the plain toolkit, for a program without the smart controls.
class PlainDateBox : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QDate date READ date WRITE setDate)
public:
    explicit PlainDateBox(QWidget *parent)
        : QLineEdit(parent)
    {
        setMaxLength(10);
        setText(dateText({}));
        // textEdited comes from the user's typing and not from setText, so setDate changes the box
        // without sending userChanged.
        connect(this, &QLineEdit::textEdited, this, [this](const QString &t) {
            QString digits = t;
            digits.remove(u'.').remove(u' ');
            const QDate d = QDate::fromString(t.trimmed(), u"dd.MM.yyyy"_s);
            // A half-typed date is passed over and m_date keeps the last good value. A box with
            // nothing but dots and blanks left counts as cleared and makes the date empty.
            if (!digits.isEmpty() && !d.isValid())
                return;
            if (d == m_date)
                return;
            m_date = d;
            emit userChanged();
        });
    }
    QDate date() const { return m_date; }
    void setDate(const QDate &d)
    {
        m_date = d;
        setText(dateText(d));
    }
    Q_INVOKABLE void openCalendar()
    {
        // Two objects as coordinates make the calendar open under the second one, this box.
        const core::Value r = inpdata({core::Value(window()), core::Value(this),
            core::Value(core::Date {m_date}), u"Дата с"_s});
        setFocus();
        // Null means cancel. An empty date is a real answer and clears the box.
        if (r.isNull() || r.toDate() == m_date)
            return;
        setDate(r.toDate());
        emit userChanged();
    }

signals:
    // PeriodForm connects to this signal, reads "date" and calls openCalendar by name, so the
    // compiler won't notice if one of them is renamed.
    void userChanged();

private:
    QDate m_date;
};

QDate dateOf(const QString &part) { return QDate::fromString(part.trimmed(), u"dd.MM.yyyy"_s); }

} // namespace

QString periodText(const QDate &a, const QDate &b) { return dateText(a) + u',' + dateText(b); }

// Blank text stands for the current month from its 1st up to today. A missing or blank second part
// means a single day: "05.03.2024" gives 5 March for both ends. A part that doesn't parse gives an
// empty date, which is left to new2date.
std::pair<QDate, QDate> readPeriodText(const QString &text)
{
    if (text.trimmed().isEmpty()) {
        const QDate t = core::today();
        return {QDate(t.year(), t.month(), 1), t};
    }
    const QStringList parts = text.split(u',');
    const QDate a = dateOf(parts.value(0));
    const QString second = parts.value(1);
    QString digits = second;
    digits.remove(u'.').remove(u' ');
    const QDate b = digits.isEmpty() ? a : dateOf(second);
    return {a, b};
}

PeriodForm::PeriodForm(const core::Args &args, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"Ввод_периода"_s);
    setWindowTitle(u"Ввод периода"_s);
    setModal(true);

    auto *months = new QGridLayout;
    m_месяц = new QButtonGroup(this);
    m_месяц->setObjectName(u"месяц"_s);
    for (int k = 1; k <= 12; ++k) {
        auto *b = new QToolButton(this);
        b->setObjectName(u"месяц"_s + QString::number(k));
        b->setText(QString::fromUtf16(kMonthCaptions[k - 1]));
        b->setCheckable(true);
        // The button's id is the month number, which pickMonth receives; with no button checked
        // the group reports -1.
        m_месяц->addButton(b, k);
        months->addWidget(b, (k - 1) / 6, (k - 1) % 6);
    }
    // idClicked answers the user's clicks and not setChecked, so setGroup can move the marks
    // without starting another pick.
    connect(m_месяц, &QButtonGroup::idClicked, this, [this](int k) { pickMonth(k); });

    auto *quarters = new QHBoxLayout;
    m_квартал = new QButtonGroup(this);
    m_квартал->setObjectName(u"квартал"_s);
    for (int k = 1; k <= 6; ++k) {
        auto *b = new QToolButton(this);
        b->setObjectName(u"квартал"_s + QString::number(k));
        b->setText(QString::fromUtf16(kQuarterCaptions[k - 1]));
        b->setCheckable(true);
        // Ids 1 to 4 are quarters, 5 and 6 the two half-years; pickQuarter and new2date both count
        // on this numbering.
        m_квартал->addButton(b, k);
        quarters->addWidget(b);
    }
    connect(m_квартал, &QButtonGroup::idClicked, this, [this](int k) { pickQuarter(k); });

    const SmartParts &parts = smartParts();
    m_год = parts.spinner ? parts.spinner(this) : new QSpinBox(this);
    m_год->setParent(this);
    m_год->setObjectName(u"год"_s);
    m_год->setRange(1900, 2100);
    ++m_codeWrites;
    m_год->setValue(2000);
    --m_codeWrites;
    connect(m_год, &QSpinBox::valueChanged, this, [this] {
        if (m_codeWrites == 0)
            yearChanged();
    });
    // The year is validated when the focus moves to another control of the form.
    m_yearLeft.watch(m_год, [this] {
        if (m_codeWrites == 0)
            yearValidation();
    });
    auto *yearLabel = new QLabel(u"Г о д"_s, this);
    yearLabel->setObjectName(u"Label1"_s);

    // The box may come from a library above this one, so its class isn't known here. That is why
    // the connection goes by signal name and the date through a property. The object names matter
    // as well: new2date compares them to see which end was edited.
    auto makeBox = [&](const QString &name) {
        QLineEdit *box = parts.dateBox ? parts.dateBox(this) : new PlainDateBox(this);
        box->setParent(this);
        box->setObjectName(name);
        box->setProperty("inpdata_caption", u"Дата с"_s);
        connect(box, SIGNAL(userChanged()), this, SLOT(dateBoxChanged()));
        return box;
    };
    m_date1 = makeBox(u"Дата1"_s);
    m_date2 = makeBox(u"Дата2"_s);
    auto *label4 = new QLabel(u"Период с"_s, this);
    label4->setObjectName(u"Label4"_s);
    label4->setToolTip(u"Можно нажать \"С\" (или \"F\")"_s);
    auto *label2 = new QLabel(u"Период по (вкл)"_s, this);
    label2->setObjectName(u"Label2"_s);
    label2->setToolTip(u"Можно нажать \"П\" (или \"T\")"_s);

    m_период = new QLabel(this);
    m_период->setObjectName(u"период"_s);
    m_период->setCursor(Qt::PointingHandCursor);
    m_период->setToolTip(u"За один день можно нажать \"Д\" (или \"D\")"_s);
    m_период->installEventFilter(this);

    const QDate t = core::today();
    m_сегодня = new QLabel(u"Сегодня "_s + QString::number(t.day()) + u' '
            + QString::fromUtf16(kGenitive[t.month() - 1]) + u' ' + QString::number(t.year()) + u' '
            + QString::fromUtf16(kWeekdayNames[t.dayOfWeek() - 1]),
        this);
    m_сегодня->setObjectName(u"сегодня"_s);

    auto *ok = new QPushButton(u"O'K"_s, this);
    ok->setObjectName(u"Запись"_s);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &PeriodForm::accept);
    auto *cancel = new QPushButton(u"Cancel"_s, this);
    cancel->setObjectName(u"Выход"_s);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &PeriodForm::reject);

    auto *dates = new QGridLayout;
    dates->addWidget(label4, 0, 0);
    dates->addWidget(m_date1, 0, 1);
    dates->addWidget(label2, 1, 0);
    dates->addWidget(m_date2, 1, 1);
    dates->addWidget(yearLabel, 0, 2);
    dates->addWidget(m_год, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_сегодня, 1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *all = new QVBoxLayout(this);
    all->addLayout(months);
    all->addLayout(quarters);
    all->addLayout(dates);
    all->addWidget(m_период);
    all->addLayout(buttons);

    // Init
    auto isDateLike = [](const core::Value &v) { return v.isDate() || v.isDateTime(); };
    // Without arguments the period comes from GLDATE1 and GLDATE2, and the "*" tag asks accept to
    // write the result back there. Otherwise it is one date, a period text or two dates, the last
    // two with an optional caption. Arguments that fit none of these also start from the global
    // dates, but without the tag, so the globals aren't written.
    QDate a, b;
    const core::Value a0 = args.value(0), a1 = args.value(1), a2 = args.value(2);
    if (args.isEmpty()) {
        a = core::vars().get(u"GLDATE1"_s).toDate();
        b = core::vars().get(u"GLDATE2"_s).toDate();
        m_tag = u"*"_s;
    } else if (args.size() == 1 && isDateLike(a0)) {
        a = b = a0.toDate();
    } else if (a0.isText()) {
        std::tie(a, b) = readPeriodText(a0.toString());
        if (args.size() > 1 && a1.isText())
            setWindowTitle(a1.toString().left(250));
    } else if (args.size() >= 2 && isDateLike(a0) && isDateLike(a1)) {
        a = a0.toDate();
        b = a1.toDate();
        if (args.size() > 2 && a2.isText())
            setWindowTitle(a2.toString().left(250));
    } else {
        a = core::vars().get(u"GLDATE1"_s).toDate();
        b = core::vars().get(u"GLDATE2"_s).toDate();
    }
    // Comes after the controls are built, since it writes to the boxes, the label, the year and
    // both button groups.
    new2date(a, b);
    qApp->installEventFilter(this);
}

// The children are deleted after this destructor, and their focus moves
// then: the focus handler (m_yearLeft) lets go before, as a member.
PeriodForm::~PeriodForm() { qApp->removeEventFilter(this); }

QDate PeriodForm::start() const { return m_date1->property("date").toDate(); }

QDate PeriodForm::end() const { return m_date2->property("date").toDate(); }

// checkedId is -1 when nothing is checked; 0 lets yearChanged use the result as a plain condition.
int PeriodForm::monthPicked() const { return qMax(0, m_месяц->checkedId()); }

int PeriodForm::quarterPicked() const { return qMax(0, m_квартал->checkedId()); }

void PeriodForm::setBoxDate(QLineEdit *box, const QDate &d)
{
    // A missing property also reads as an empty date, so for an empty d the write is skipped only
    // if the box really has the property. The counter below keeps a box that signals on a property
    // write from running new2date again.
    if (box->property("date").toDate() == d && (d.isValid() || box->property("date").isValid()))
        return;
    ++m_codeWrites;
    box->setProperty("date", d);
    --m_codeWrites;
}

void PeriodForm::setGroup(QButtonGroup *group, int id)
{
    // An exclusive group won't let its checked button be released, so exclusiveness is off while
    // the marks change. An id of 0 matches no button and clears the group.
    group->setExclusive(false);
    for (QAbstractButton *b : group->buttons())
        b->setChecked(group->id(b) == id);
    group->setExclusive(true);
}

void PeriodForm::new2date() { new2date(start(), end()); }

void PeriodForm::new2date(const QString &control) { new2date(start(), end(), control); }

void PeriodForm::new2date(const QDate &date) { new2date(date, date); }

// Settles the pair, then updates the controls from it. n names the control behind the change: its
// own group or year box is left as it is, and of two dates in the wrong order the one just edited
// wins.
void PeriodForm::new2date(const QDate &a0, const QDate &b0, const QString &n)
{
    QDate a = a0, b = b0;
    auto is = [&n](const QString &name) { return n.compare(name, Qt::CaseInsensitive) == 0; };
    // Both empty, an open start and a proper order stay as they are. A lone start becomes a single
    // day, unless the end was just cleared: then the start is cleared too. For 10 March to 5
    // March, an edit of "Дата1" gives the 10th for both, an edit of "Дата2" the 5th; with another
    // source the start wins.
    if (!a.isValid() && !b.isValid()) {
    } else if (a.isValid() && !b.isValid() && !is(u"Дата2"_s)) {
        b = a;
    } else if (!a.isValid() && b.isValid()) {
    } else if (a.isValid() && b.isValid() && a <= b) {
    } else if (is(u"Дата1"_s)) {
        b = a;
    } else if (is(u"Дата2"_s)) {
        a = b;
    } else {
        b = a;
    }
    // The year box follows the end date, or the start when there is no end; 0 leaves it alone.
    const int y = b.isValid() ? b.year() : (a.isValid() ? a.year() : 0);
    setBoxDate(m_date1, a);
    setBoxDate(m_date2, b);
    m_период->setText(core::DTOCday(a, b));
    if (!is(u"год"_s) && y != 0 && m_год->value() != y) {
        // Without the counter the write would call yearChanged, which replaces the period by a
        // whole quarter, month or year.
        ++m_codeWrites;
        m_год->setValue(y);
        --m_codeWrites;
    }
    if (a.isValid() && b.isValid() && a <= b && a.year() == b.year()) {
        if (!is(u"квартал"_s)) {
            int k = 0;
            // Quarter q begins in month 3q - 2 and ends in month 3q: q = 2 is 1 April to 30 June.
            // The half-years are tested after it and can't match the same dates as a quarter.
            for (int q = 1; q <= 4; ++q)
                if (a == QDate(a.year(), 3 * q - 2, 1) && b == lastOfMonth(a.year(), 3 * q))
                    k = q;
            if (a == QDate(a.year(), 1, 1) && b == QDate(a.year(), 6, 30))
                k = 5;
            if (a == QDate(a.year(), 7, 1) && b == QDate(a.year(), 12, 31))
                k = 6;
            setGroup(m_квартал, k);
        }
        if (!is(u"месяц"_s)) {
            // A month is marked just when the period covers it from its first day to its last. One
            // month is never a quarter and the reverse, so at most one of the two groups keeps a
            // mark.
            const bool oneMonth =
                a.day() == 1 && a.month() == b.month() && b == lastOfMonth(b.year(), b.month());
            setGroup(m_месяц, oneMonth ? a.month() : 0);
        }
    } else {
        // A period that is incomplete or runs over a year's end fits no button.
        setGroup(m_квартал, 0);
        setGroup(m_месяц, 0);
    }
}

void PeriodForm::dateBoxChanged()
{
    // Writes by setBoxDate are passed over. sender() tells the two boxes apart, so this has to run
    // as a slot of their signal.
    if (m_codeWrites == 0 && sender())
        new2date(sender()->objectName());
}

void PeriodForm::pickMonth(int k)
{
    // Needed when yearChanged calls this: new2date leaves the month group alone for the name
    // "месяц".
    setGroup(m_месяц, k);
    const int y = m_год->value();
    new2date(QDate(y, k, 1), lastOfMonth(y, k), u"месяц"_s);
}

void PeriodForm::pickQuarter(int k)
{
    setGroup(m_квартал, k);
    const int y = m_год->value();
    // For k = 3 months 7 to 9, for k = 5 months 1 to 6, for k = 6 months 7 to 12.
    const int first = k <= 4 ? 3 * k - 2 : (k == 5 ? 1 : 7);
    const int length = k <= 4 ? 3 : 6;
    new2date(QDate(y, first, 1), lastOfMonth(y, first + length - 1), u"квартал"_s);
}

void PeriodForm::yearValidation()
{
    const int Y = core::today().year();
    const int C = Y - Y % 100, yy = Y % 100;
    const int v = m_год->value();
    if (v >= 0 && v <= 99) {
        ++m_codeWrites;
        m_год->setValue(v <= yy + 2 ? C + v : C + v - 100);
        --m_codeWrites;
    }
    yearChanged();
}

void PeriodForm::yearChanged()
{
    const int y = m_год->value();
    if (y < 1000)
        return;
    // The marked button is applied to the new year: with quarter II marked, going from 2024 to
    // 2025 gives 1 April to 30 June 2025. Without a mark the whole year is taken.
    if (const int q = quarterPicked())
        pickQuarter(q);
    else if (const int m = monthPicked())
        pickMonth(m);
    else
        new2date(QDate(y, 1, 1), QDate(y, 12, 31), u"год"_s);
}

void PeriodForm::oneDayCalendar()
{
    const QDate a = start(), b = end();
    // The calendar opens on the end date, or on the start if there is no end.
    const QDate t = b.isValid() ? b : a;
    const core::Value r = inpdata({core::Value(static_cast<QWidget *>(this)),
        core::Value(static_cast<QWidget *>(m_период)), core::Value(core::Date {t}), u"Дата"_s});
    if (r.isNull())
        return;
    // Picking the same date still matters when the period was longer than a day, since it then
    // shrinks to that day. An empty date from the calendar clears both ends.
    if (r.toDate() != t || a != b)
        new2date(r.toDate());
}

void PeriodForm::accept()
{
    const QDate a = start(), b = end();
    if (a.isValid() && b.isValid() && a > b)
        return; // stays open
    // The tag has to be tested before the next assignment turns it into the result text.
    if (m_tag == u"*"_s) {
        core::vars().set(u"GLDATE1"_s, core::Value(core::Date {a}));
        core::vars().set(u"GLDATE2"_s, core::Value(core::Date {b}));
    }
    m_tag = periodText(a, b);
    QDialog::accept();
}

void PeriodForm::reject()
{
    // An empty tag marks a cancel. An accepted period has text even when both dates are empty,
    // namely the blanks and dots of dateText.
    m_tag.clear();
    QDialog::reject();
}

bool PeriodForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_период && event->type() == QEvent::MouseButtonPress) {
        oneDayCalendar();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *w = qobject_cast<QWidget *>(watched);
    // The filter sits on the application, so it also sees keys typed in a calendar opened from
    // here; the window test keeps those from acting on this form.
    if (!w || w->window() != this || w != QApplication::focusWidget() || !isVisible())
        return QDialog::eventFilter(watched, event);
    auto *ke = static_cast<QKeyEvent *>(event);
    // Shortcuts with Ctrl or Alt go on to the focused control.
    if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    const QString text = ke->text().toUpper();
    if (text.size() != 1)
        return false;
    const QChar c = text.at(0);
    // The sets hold Latin and Cyrillic letters, including those that share a key on the Russian
    // layout, such as F and А or T and Е, so the shortcuts work in either layout. toUpper above
    // makes case irrelevant.
    if (u"СCFА"_s.contains(c))
        QMetaObject::invokeMethod(m_date1, "openCalendar");
    else if (u"ПGTЕ"_s.contains(c))
        QMetaObject::invokeMethod(m_date2, "openCalendar");
    else if (u"ДLВD"_s.contains(c))
        oneDayCalendar();
    // The key isn't consumed, so the focused control receives it as well, letters and digits
    // alike.
    return false;
}

// The form lives on the stack, so its tag is read here, after the modal run and before the form is
// destroyed.
QString InpDate(const core::Args &args)
{
    FW_FRAME("InpDate");
    PeriodForm form(args, QApplication::activeWindow());
    runtime::execModal(&form);
    return form.tag();
}

} // namespace services

#include "inpdate.moc"
