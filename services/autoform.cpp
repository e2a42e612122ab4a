/*
 * Runs a dialog assembled from a fixed pool of widgets that the constructor creates hidden.
 * Captions and variables are bound first; showModal or showModeless then calls layOut, which works
 * once, hands content() to layoutForm and places the members reported as shown. User input goes
 * from widget signals straight into the bound variables, held by weak pointers, while m_loading
 * holds back writes when the code itself fills a widget. Every way out ends in release(), and
 * cancel() first sets the variables to null.
 */
#include "services/autoform.h"

#include "runtime/guard.h"
#include "services/notice.h"
#include "services/screenpos.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>

#include <cmath>

using namespace Qt::StringLiterals;

namespace services {

namespace {

// The form does not own the variables: once the caller has let one go, a write is dropped and
// read() gives a null value.
void write(const std::weak_ptr<core::Value> &var, core::Value v)
{
    if (auto p = var.lock())
        *p = std::move(v);
}

core::Value read(const std::weak_ptr<core::Value> &var)
{
    if (auto p = var.lock())
        return *p;
    return {};
}

// Park a member left of the form.
void park(QWidget *w)
{
    w->hide();
    // The right edge ends up just outside the form: a widget 100 wide goes to x = -101.
    w->move(-1 - w->width(), w->y());
}

QString tooltipText(const QString &t)
{
    QString s = t;
    return s.replace(u'\r', u'\n');
}

} // namespace

// --- metrics of real widgets ---------------------------------------------

WidgetMetrics::WidgetMetrics(const QFont &font)
    : m_font(font)
{
}

double WidgetMetrics::textWidth(const QString &text, bool bold) const
{
    QFont f = m_font;
    f.setBold(bold);
    return QFontMetricsF(f).horizontalAdvance(text);
}

int WidgetMetrics::rowHeight() const { return QFontMetrics(m_font).height(); }

int WidgetMetrics::lineHeight() const { return QFontMetrics(m_font).lineSpacing(); }

namespace {
template <typename W> int autoWidth(const QFont &font, const CaptionFormat &c)
{
    // A temporary widget of the real type is asked for its size hint, so the width includes the
    // style's frame, indicator and margins. A caption without a bold setting is measured as not
    // bold.
    W w;
    QFont f = font;
    f.setBold(c.bold.value_or(false));
    w.setFont(f);
    w.setText(c.caption);
    return w.sizeHint().width();
}
} // namespace

int WidgetMetrics::buttonAutoWidth(const CaptionFormat &c) const
{
    return autoWidth<QPushButton>(m_font, c);
}

int WidgetMetrics::optionAutoWidth(const CaptionFormat &c) const
{
    return autoWidth<QRadioButton>(m_font, c);
}

int WidgetMetrics::checkAutoWidth(const CaptionFormat &c) const
{
    return autoWidth<QCheckBox>(m_font, c);
}

// --- the form ---------------------------------------------------------------

AutoForm::AutoForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"AutoForm"_s);
    setWindowTitle(u"AutoForm"_s);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    if (QWidget *mw = mainWindow())
        setWindowIcon(mw->windowIcon());

    m_cgroup = new QWidget(this);
    m_cgroup->setObjectName(u"CGroup"_s);
    for (int i = 0; i < 9; ++i) {
        auto *b = new QPushButton(m_cgroup);
        b->setObjectName(u"Command%1"_s.arg(i + 1));
        b->setAutoDefault(true);
        b->hide();
        // The number is written before release(), because listeners to released() may read the
        // answer at once.
        connect(b, &QPushButton::clicked, this, [this, i] {
            write(m_buttonVar, core::Value(i + 1));
            release();
        });
        m_buttons[std::size_t(i)] = b;
    }
    m_spinner = new QSpinBox(this);
    m_spinner->setObjectName(u"SINT"_s);
    m_spinner->setRange(0, 999999);
    m_spinner->setGroupSeparatorShown(true);
    connect(m_spinner, &QSpinBox::valueChanged, this, [this](int v) {
        // setValue() emits valueChanged too; without the flag, loading the spinner would write
        // back into the variable.
        if (!m_loading)
            write(m_spinnerVar, core::Value(v));
    });
    m_pole = new QLineEdit(this);
    m_pole->setObjectName(u"POLE"_s);
    // textEdited comes only from typing, not from setText(), so this member needs no loading flag.
    connect(m_pole, &QLineEdit::textEdited, this, [this] { poleEdited(); });
    m_boxWait = new QFrame(this);
    m_boxWait->setObjectName(u"BOXWait"_s);
    m_boxWait->setFrameShape(QFrame::Box);
    m_boxWait->setLineWidth(1);
    m_boxWait->setEnabled(false);
    m_boxWait->setAutoFillBackground(true);
    m_boxWait->setStyleSheet(u"QFrame#BOXWait { background: white; border: 1px solid black; }"_s);
    // Created after BOXWait and before PBOX, so the blue bar lies over the white frame and the
    // percent text over both.
    m_boxBlue = new QFrame(this);
    m_boxBlue->setObjectName(u"BOXBlue"_s);
    m_boxBlue->setEnabled(false);
    m_boxBlue->setStyleSheet(
        u"QFrame#BOXBlue { background: rgb(0,0,255); border: 1px solid black; }"_s);
    m_pbox = new QLineEdit(this);
    m_pbox->setObjectName(u"PBOX"_s);
    m_pbox->setReadOnly(true);
    m_pbox->setEnabled(false);
    m_pbox->setFrame(false);
    m_pbox->setAlignment(Qt::AlignCenter);
    m_pbox->setStyleSheet(u"QLineEdit#PBOX { background: transparent; color: black; }"_s);
    m_list = new QListWidget(this);
    m_list->setObjectName(u"SPIS"_s);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Follows the current row as it moves by keyboard. The row is checked against the values
    // because the list may have more rows than values.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_loading && row >= 0 && row < int(m_listValues.size()))
            write(m_listVar, m_listValues[std::size_t(row)]);
    });
    // A click on the row that is already current emits no currentRowChanged, so the value is
    // written here again before the form closes. The second signal of a double click finds the
    // form released.
    const auto listChosen = [this](QListWidgetItem *item) {
        const int row = m_list->row(item);
        if (row >= 0 && row < int(m_listValues.size()))
            write(m_listVar, m_listValues[std::size_t(row)]);
        release();
    };
    connect(m_list, &QListWidget::itemClicked, this, listChosen);
    connect(m_list, &QListWidget::itemDoubleClicked, this, listChosen);

    m_ogroup = new QWidget(this);
    m_ogroup->setObjectName(u"OGroup"_s);
    m_optionGroup = new QButtonGroup(this);
    for (int i = 0; i < 32; ++i) {
        auto *o = new QRadioButton(m_ogroup);
        o->setObjectName(u"Option%1"_s.arg(i + 1));
        o->hide();
        // Group ids start at 1, so the id can be written as the option's number.
        m_optionGroup->addButton(o, i + 1);
        m_options[std::size_t(i)] = o;
    }
    connect(m_optionGroup, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        // The signal also comes for the button being switched off, which must not write its
        // number.
        if (on && !m_loading)
            write(m_optionVar, core::Value(id));
    });
    for (int i = 0; i < 29; ++i) {
        auto *c = new QCheckBox(this);
        c->setObjectName(u"Check%1"_s.arg(i + 1));
        // clicked is not emitted by setChecked(), so loadChecks() does not come back through here.
        connect(c, &QCheckBox::clicked, this, [this, i](bool on) { checkToggled(i + 1, on); });
        m_checks[std::size_t(i)] = c;
    }
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(u"EDIB"_s);
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
        // The editor works with single line feeds; the variable gets CR LF.
        if (!m_loading)
            write(m_editVar, core::Value(m_edit->toPlainText().replace(u'\n', u"\r\n"_s)));
    });

    // The search is recursive and also finds inner widgets such as the spinner's line edit, so
    // keys reaching those pass through eventFilter as well.
    for (QWidget *w : findChildren<QWidget *>()) {
        w->installEventFilter(this);
        park(w);
    }
    // The lists have full length from the start, so the caption setters can index by number - 1.
    m_checkCaptions.resize(29);
    m_buttonCaptions.resize(9);
    m_optionCaptions.resize(32);
}

AutoForm::~AutoForm() = default;

void AutoForm::setMessage(const QString &text) { m_message = text; }

void AutoForm::setPosition(int top, int left)
{
    m_top = top;
    m_left = left;
}

void AutoForm::setButtonCaption(int number, const QString &caption)
{
    // Numbers count from 1; others are ignored.
    if (number >= 1 && number <= 9)
        m_buttonCaptions[number - 1] = caption;
}

void AutoForm::bindButtons(const Var &var)
{
    // Only a weak reference is kept, so the caller must hold the variable for as long as it wants
    // answers. The bound flag is fixed here and does not change if the variable goes away later.
    m_buttonVar = var;
    m_buttonsBound = bool(var);
}

// Makes resizeEvent centre the button row and keep its distance from the bottom edge.
void AutoForm::anchorButtons() { m_anchorButtons = true; }

void AutoForm::setOptionCaption(int number, const QString &caption)
{
    if (number >= 1 && number <= 32)
        m_optionCaptions[number - 1] = caption;
}

void AutoForm::bindOptions(const Var &var)
{
    m_optionVar = var;
    m_optionsBound = bool(var);
}

void AutoForm::initCheck(const QString &caption, int number)
{
    if (number >= 1 && number <= 29)
        m_checkCaptions[number - 1] = caption;
}

void AutoForm::setControlSourceCheck(const Var &var)
{
    m_checkVar = var;
    m_checkBound = bool(var);
    loadChecks();
}

void AutoForm::loadChecks()
{
    // The variable holds one character per check box, read by position; anything but text counts
    // as an empty state.
    const core::Value v = read(m_checkVar);
    const QString state = v.isText() ? v.toString() : QString();
    m_loading = true;
    for (int k = 1; k <= 29; ++k) {
        const CheckState s = checkStateAt(state, k);
        QCheckBox *c = m_checks[std::size_t(k - 1)];
        c->setChecked(s.checked);
        // Loading can disable a box but does not enable it again.
        if (s.disabled)
            c->setEnabled(false);
    }
    m_loading = false;
}

void AutoForm::checkToggled(int number, bool checked)
{
    if (!m_checkBound)
        return;
    const core::Value v = read(m_checkVar);
    // An expired variable reads as null, which would look like an empty state, so it is tested
    // separately.
    if (m_checkVar.expired())
        return;
    QString state = v.isText() ? v.toString() : QString();
    // A short state is filled with zeros up to the box: with "1", checking box 4 gives "1000" and
    // then "1001".
    if (state.size() < number)
        state = state.leftJustified(number, u'0');
    state[number - 1] = checked ? u'1' : u'0';
    write(m_checkVar, core::Value(state));
}

void AutoForm::bindList(const Var &var, const QStringList &rows,
    const std::vector<core::Value> &values, const QString &label)
{
    m_listVar = var;
    m_listBound = bool(var);
    m_listLabel = label;
    m_listValues = values;
    // Filling the list and choosing a row both change the current row, and without the flag that
    // would overwrite the variable before it is read.
    m_loading = true;
    m_list->clear();
    m_list->addItems(rows);
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setToolTip(rows.at(i));
    const core::Value current = read(var);
    for (std::size_t i = 0; i < values.size() && int(i) < m_list->count(); ++i) {
        // The first equal value is selected, so among duplicates the later rows are not
        // preselected.
        if (values[i] == current) {
            m_list->setCurrentRow(int(i));
            break;
        }
    }
    m_loading = false;
}

void AutoForm::bindSpinner(const Var &var, const QString &label)
{
    m_spinnerVar = var;
    m_spinnerBound = bool(var);
    m_spinnerLabel = label;
    m_loading = true;
    // The spinner limits the value to 0..999999, but the flag leaves the variable alone: -5 shows
    // as 0 and stays -5 until the user changes it.
    m_spinner->setValue(int(read(var).toDouble()));
    m_loading = false;
}

void AutoForm::bindPole(const Var &var, PoleKind kind, const QString &label, int chars)
{
    m_poleVar = var;
    m_poleBound = bool(var);
    m_poleKind = kind;
    m_poleLabel = label;
    m_poleChars = chars;
    const core::Value v = read(var);
    QString text;
    switch (kind) {
    case PoleKind::Text:
        text = v.toString();
        break;
    case PoleKind::Number:
        // Two decimals are always shown: 1234.5 appears as "1234.50".
        text = QString::number(v.toDouble(), 'f', 2);
        break;
    case PoleKind::Date:
        text = v.toDate().isValid() ? v.toDate().toString(u"dd.MM.yyyy"_s) : QString();
        break;
    }
    m_pole->setText(text);
    if (kind == PoleKind::Number) {
        m_pole->setAlignment(Qt::AlignRight);
    } else if (kind == PoleKind::Date) {
        m_pole->setInputMask(u"99.99.9999;_"_s);
        // Setting a mask reshapes the content, so the text is put in again under the mask.
        m_pole->setText(text);
    }
}

void AutoForm::setPoleMask(const QString &qtMask) { m_pole->setInputMask(qtMask); }

void AutoForm::setPoleMaxLength(int n) { m_pole->setMaxLength(n); }

void setPasswordBox(QLineEdit *box, bool on)
{
    box->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
    // 42 is the character code of the asterisk. Switching off clears the box's whole style sheet,
    // including one set elsewhere.
    box->setStyleSheet(on ? u"lineedit-password-character: 42"_s : QString());
}

void AutoForm::setPolePassword(bool on) { setPasswordBox(m_pole, on); }

void AutoForm::poleEdited()
{
    const QString t = m_pole->text();
    switch (m_poleKind) {
    case PoleKind::Text:
        write(m_poleVar, core::Value(t));
        break;
    case PoleKind::Number: {
        // Blanks are dropped and a comma becomes a point: "1 234,5" gives 1234.5. Text that is no
        // number gives 0.
        QString n = t;
        n.remove(u' ').replace(u',', u'.');
        write(m_poleVar, core::Value(n.toDouble()));
        break;
    }
    case PoleKind::Date: {
        // While a date is incomplete it does not parse, and the variable holds an empty date.
        const QDate d = QDate::fromString(t, u"dd.MM.yyyy"_s);
        write(m_poleVar, d.isValid() ? core::Value(d) : core::Value::emptyDate());
        break;
    }
    }
}

void AutoForm::bindEdit(const Var &var, const QString &label, bool readOnly)
{
    m_editVar = var;
    m_editBound = bool(var);
    m_editLabel = label;
    m_loading = true;
    QString text = read(var).toString();
    // CR LF pairs go first; replacing lone CRs first would turn each pair into two line breaks.
    text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    m_edit->setPlainText(text);
    m_edit->setReadOnly(readOnly);
    m_loading = false;
}

void AutoForm::bindPercent(const Var &var, const QString &label)
{
    m_percentVar = var;
    m_percentBound = bool(var);
    m_percentLabel = label;
    m_percent = read(var).toDouble();
}

void AutoForm::setPercent(double value, const Var &var)
{
    // Only the value and its variable change. The bar moves at the next refreshForm(), and the bar
    // appears at all only if bindPercent was given a variable before layout.
    m_percent = value;
    m_percentVar = var;
}

void AutoForm::setFieldsEnabled(bool on)
{
    m_pole->setEnabled(on);
    m_spinner->setEnabled(on);
}

// Collects what layoutForm needs. Values come from the bound variables, but the list rows are
// taken from the widget, so bindList must have run before.
FormContent AutoForm::content() const
{
    FormContent s;
    s.message = m_message;
    s.buttonsBound = m_buttonsBound;
    s.buttons = m_buttonCaptions;
    s.buttonValue = read(m_buttonVar).toDouble();
    s.optionsBound = m_optionsBound;
    s.options = m_optionCaptions;
    s.optionValue = read(m_optionVar).toDouble();
    s.checks = m_checkCaptions;
    const core::Value cs = read(m_checkVar);
    s.checkState = cs.isText() ? cs.toString() : QString();
    s.listBound = m_listBound;
    for (int i = 0; i < m_list->count(); ++i)
        s.listRows << m_list->item(i)->text();
    s.listLabel = m_listLabel;
    s.spinnerBound = m_spinnerBound;
    s.spinnerLabel = m_spinnerLabel;
    s.poleBound = m_poleBound;
    s.poleChars = m_poleChars;
    s.poleLabel = m_poleLabel;
    s.editBound = m_editBound;
    s.editLabel = m_editLabel;
    s.percentBound = m_percentBound;
    s.percentLabel = m_percentLabel;
    return s;
}

void AutoForm::applyCaption(QWidget *w, const CaptionFormat &f)
{
    // Qt reads a single ampersand as a shortcut mark; doubled, it is shown as a character.
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        b->setText(QString(f.caption).replace(u'&', u"&&"_s));
    w->setToolTip(tooltipText(f.tooltip));
    if (f.disabled)
        w->setEnabled(false);
    QFont font = w->font();
    // Without a bold setting the widget keeps the weight it has.
    if (f.bold)
        font.setBold(*f.bold);
    font.setStrikeOut(f.strike);
    font.setUnderline(f.underline);
    w->setFont(font);
    if (f.fore.isValid() || f.disabledFore.isValid()) {
        QPalette p = w->palette();
        if (f.fore.isValid()) {
            // Both roles are set because push buttons draw with ButtonText and other widgets may
            // use WindowText. Active and Inactive are set one by one so that the Disabled colour
            // stays separate.
            p.setColor(QPalette::Active, QPalette::ButtonText, f.fore);
            p.setColor(QPalette::Inactive, QPalette::ButtonText, f.fore);
            p.setColor(QPalette::Active, QPalette::WindowText, f.fore);
            p.setColor(QPalette::Inactive, QPalette::WindowText, f.fore);
        }
        if (f.disabledFore.isValid()) {
            p.setColor(QPalette::Disabled, QPalette::ButtonText, f.disabledFore);
            p.setColor(QPalette::Disabled, QPalette::WindowText, f.disabledFore);
        }
        w->setPalette(p);
    }
    if (auto *b = qobject_cast<QPushButton *>(w); b && f.isDefault)
        b->setDefault(true);
}

void AutoForm::layOut()
{
    // Bindings and captions made after the first layout do not place new members.
    if (m_laidOut)
        return;
    m_laidOut = true;
    FormDesign d;
    const QRect client = mainClientRect();
    d.mainWidth = client.width();
    d.mainHeight = client.height();
    {
        // Throwaway widgets in the form's font supply the heights of the current style.
        QPushButton b;
        b.setFont(font());
        d.buttonHeight = b.sizeHint().height();
        QRadioButton r;
        r.setFont(font());
        d.optionHeight = r.sizeHint().height();
        d.optionDistance = d.optionHeight + 2;
        QCheckBox c;
        c.setFont(font());
        d.checkHeight = c.sizeHint().height();
        d.spinnerHeight = m_spinner->sizeHint().height();
        d.poleHeight = m_pole->sizeHint().height();
        d.barHeight = d.poleHeight - 4;
        d.spinnerWidth = std::max(100, m_spinner->sizeHint().width());
    }
    m_layout = layoutForm(content(), d, WidgetMetrics(font()));
    const FormLayout &l = m_layout;

    if (l.buttonRow.shown) {
        // Button rectangles are relative to the group, since the buttons are its children.
        m_cgroup->setGeometry(l.buttonRow.rect);
        for (const PlacedItem &b : l.buttons) {
            QPushButton *w = m_buttons[std::size_t(b.number - 1)];
            applyCaption(w, b.caption);
            w->setGeometry(b.rect);
            w->show();
        }
        m_cgroup->show();
    }
    if (l.optionColumn.shown) {
        m_ogroup->setGeometry(l.optionColumn.rect);
        // Checking a button emits idToggled, which must not write the value back while it is being
        // shown.
        m_loading = true;
        const int value = int(read(m_optionVar).toDouble());
        for (const PlacedItem &o : l.options) {
            QRadioButton *w = m_options[std::size_t(o.number - 1)];
            applyCaption(w, o.caption);
            w->setGeometry(o.rect);
            w->show();
        }
        if (value >= 1 && value <= int(l.options.size())) {
            m_options[std::size_t(value - 1)]->setChecked(true);
        } else {
            // An exclusive group does not let its checked button be switched off, so exclusivity
            // is lifted while all are cleared.
            m_optionGroup->setExclusive(false);
            for (QRadioButton *o : m_options)
                o->setChecked(false);
            m_optionGroup->setExclusive(true);
        }
        m_loading = false;
        m_ogroup->show();
    }
    for (const PlacedItem &c : l.checks) {
        QCheckBox *w = m_checks[std::size_t(c.number - 1)];
        applyCaption(w, c.caption);
        w->setGeometry(c.rect);
        w->show();
    }
    if (l.list.shown) {
        m_list->setGeometry(l.list.rect);
        m_list->show();
    }
    if (l.spinner.shown) {
        m_spinner->setGeometry(l.spinner.rect);
        m_spinner->show();
    }
    if (l.pole.shown) {
        m_pole->setGeometry(l.pole.rect);
        m_pole->show();
    }
    if (l.edit.shown) {
        m_edit->setGeometry(l.edit.rect);
        m_edit->show();
    }
    if (l.percentFrame.shown) {
        m_boxWait->setGeometry(l.percentFrame.rect);
        m_boxBlue->setGeometry(l.percentFrame.rect);
        m_pbox->setGeometry(l.percentText.rect);
        m_boxWait->show();
        m_boxBlue->show();
        m_pbox->show();
    }

    // Tab order: the members placed with tab position 1, the last placed first.
    std::vector<QWidget *> chain;
    if (l.edit.shown)
        chain.push_back(m_edit);
    if (l.optionColumn.shown)
        for (const PlacedItem &o : l.options)
            chain.push_back(m_options[std::size_t(o.number - 1)]);
    if (l.buttonRow.shown)
        for (const PlacedItem &b : l.buttons)
            chain.push_back(m_buttons[std::size_t(b.number - 1)]);
    if (l.list.shown)
        chain.push_back(m_list);
    if (l.spinner.shown)
        chain.push_back(m_spinner);
    if (l.pole.shown)
        chain.push_back(m_pole);
    for (const PlacedItem &c : l.checks)
        chain.push_back(m_checks[std::size_t(c.number - 1)]);
    // setTabOrder links two widgets at a time; going from the front builds one chain.
    for (std::size_t i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);

    // The form may need more width than the layout asks for, so the larger of the two is used.
    const int width = std::max(l.width, minimumSizeHint().width());
    resize(width, l.height);
    // resizeEvent measures every later size against this one.
    m_laidOutSize = QSize(width, l.height);
    if (l.sizable || m_callerSizable) {
        setWindowFlag(Qt::WindowMaximizeButtonHint, true);
        setSizeGripEnabled(true);
        // The form may shrink to 200 by 150, or to its laid-out size where that is smaller.
        setMinimumSize(std::min(width, 200), std::min(l.height, 150));
    } else {
        setFixedSize(width, l.height);
    }
    // Comes after sizing because centring uses width() and height().
    placeOnScreen();
    refreshForm();
}

void AutoForm::placeOnScreen()
{
    const QRect client = mainClientRect();
    QRect screen = client;
    if (QScreen *s = QGuiApplication::primaryScreen())
        screen = s->availableGeometry();
    // Without a main window the form is centred on the primary screen. In an area from 100 that is
    // 800 wide, a form 300 wide gets x = 100 + 250 = 350.
    const QRect area = mainWindow() ? client : screen;
    int x = area.left() + (area.width() - width()) / 2;
    int y = area.top() + (area.height() - height()) / 2;
    // 0 means centred on that axis; another value is an offset from the main client area, and each
    // axis is decided separately.
    if (m_left != 0)
        x = client.left() + m_left;
    if (m_top != 0)
        y = client.top() + m_top;
    move(x, y);
}

void AutoForm::giveFocus()
{
    const FormLayout &l = m_layout;
    QWidget *target = nullptr;
    switch (l.focus) {
    case FocusKind::Button:
        target = m_buttons[std::size_t(l.focusNumber - 1)];
        break;
    case FocusKind::Option:
        target = m_options[std::size_t(l.focusNumber - 1)];
        break;
    case FocusKind::Edit:
        target = m_edit;
        break;
    case FocusKind::Check:
        target = m_checks[std::size_t(l.focusNumber - 1)];
        break;
    case FocusKind::None:
        // With no candidate from the layout, the first member shown in this order gets the focus.
        if (l.edit.shown) {
            target = m_edit;
        } else if (l.optionColumn.shown) {
            const int v = int(read(m_optionVar).toDouble());
            // A value that matches no option falls back to the first one.
            target = m_options[std::size_t(v >= 1 && v <= int(l.options.size()) ? v - 1 : 0)];
        } else if (l.buttonRow.shown) {
            target = m_buttons[0];
        } else if (l.list.shown) {
            target = m_list;
        } else if (l.spinner.shown) {
            target = m_spinner;
        } else if (l.pole.shown) {
            target = m_pole;
        } else if (!l.checks.empty()) {
            target = m_checks[std::size_t(l.checks.front().number - 1)];
        }
        break;
    }
    if (target) {
        target->setFocus(Qt::OtherFocusReason);
        // The content is selected so that typing replaces it.
        if (target == m_pole)
            m_pole->selectAll();
        if (target == m_spinner)
            m_spinner->selectAll();
    }
}

void AutoForm::showModal()
{
    // layOut() comes first because giveFocus() reads its result, and focus is set once the form is
    // visible.
    layOut();
    setModal(true);
    show();
    giveFocus();
    runtime::execModal(this);
}

void AutoForm::showModeless()
{
    layOut();
    setModal(false);
    show();
    giveFocus();
}

void AutoForm::refreshForm()
{
    if (m_layout.percentFrame.shown) {
        const QRect f = m_layout.percentFrame.rect;
        const int r = barPercent(m_percent);
        // The bar covers its share of the frame: width 200 at 45 percent gives 90.
        m_boxBlue->setGeometry(f.left(), f.top(), f.width() * r / 100, f.height());
        // At 0 the bar is hidden, as its border would otherwise still show.
        m_boxBlue->setVisible(r > 0);
        // The text shows m_percent itself, rounded: 12.6 appears as "13%".
        m_pbox->setText(u"%1%"_s.arg(qint64(std::llround(m_percent))));
    }
    update();
}

void AutoForm::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    // A default design suffices, since only its left and top margins are used and layOut() does
    // not change those.
    const FormDesign d;
    const QFontMetrics fm(font());
    // Labels are painted on the form, not held in widgets. Each takes its height from its member,
    // and adding the ascent turns the top edge into the text baseline.
    const auto label = [&](const QString &text, const QRect &r) {
        if (!text.isEmpty())
            p.drawText(QPoint(d.abzacX, r.top() + fm.ascent()), text);
    };
    label(m_listLabel, m_list->geometry());
    label(m_spinnerLabel, m_spinner->geometry());
    label(m_poleLabel, m_pole->geometry());
    label(m_editLabel, m_edit->geometry());
    label(m_percentLabel, m_boxWait->geometry());
    int y = d.abzacY;
    for (const QString &line : splitLines(m_message)) {
        p.drawText(QPoint(d.abzacX, y + fm.ascent()), line);
        y += fm.lineSpacing();
    }
}

void AutoForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Before the layout there is no reference size to compare with.
    if (!m_laidOut || m_laidOutSize.isEmpty())
        return;
    // The difference is taken from the laid-out size, not the previous one, so repeated resizing
    // adds up no error. An edit box 300 wide in a form grown from 400 to 450 becomes 350.
    const int dw = width() - m_laidOutSize.width();
    const int dh = height() - m_laidOutSize.height();
    if (m_layout.edit.shown) {
        const QRect r = m_layout.edit.rect;
        m_edit->setGeometry(
            r.left(), r.top(), std::max(50, r.width() + dw), std::max(30, r.height() + dh));
    }
    if (m_anchorButtons && m_layout.buttonRow.shown) {
        const QRect r = m_layout.buttonRow.rect;
        m_cgroup->move((width() - r.width()) / 2, r.top() + dh);
    }
}

void AutoForm::passwordClick(int key, const QString &text)
{
    const int code = text.isEmpty() ? key : int(text.at(0).unicode());
    // Latin letters and digits (codes up to 122, 'z') give one tone, every
    // other letter (the Cyrillic ones) another.
    const QChar c = text.isEmpty() ? QChar() : text.at(0);
    const bool blank = c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
    // "5" (code 53) gives -1, a Cyrillic letter gives -4, and signs or keys without text give
    // -0.1.
    if (!text.isEmpty() && (c.isLetterOrNumber() || blank))
        beep(code <= 122 ? -1 : -4);
    else
        beep(-0.1);
}

bool AutoForm::event(QEvent *event)
{
    const bool handled = QDialog::event(event);
    // The focus candidate gets the focus at the first activation.
    if (event->type() == QEvent::WindowActivate && m_laidOut && !m_activated) {
        // Later activations leave the focus where the user put it.
        m_activated = true;
        giveFocus();
    }
    return handled;
}

bool AutoForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        // The tone is only a side effect; the key goes on to the tests below.
        if (watched == m_pole && m_pole->echoMode() == QLineEdit::Password)
            passwordClick(ke->key(), ke->text());
        if (ke->key() == Qt::Key_Escape) {
            cancel();
            return true;
        }
        // Enter on the keypad carries KeypadModifier, which would otherwise make it look like a
        // modified key.
        const auto mods = ke->modifiers() & ~Qt::KeypadModifier;
        if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
            // With an enabled button row, Enter is left to the focused widget, so in the edit box
            // it makes a new line. Without one, Enter closes the form, from the edit box too.
            if (m_layout.buttonRow.shown && m_cgroup->isEnabled())
                return false; // the focused or default button acts
            release();
            return true;
        }
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)
            return watched != m_edit; // Ctrl+Enter and the like do not close
    }
    return QDialog::eventFilter(watched, event);
}

void AutoForm::keyPressEvent(QKeyEvent *event)
{
    // Handles keys that reach the form itself, as the filter is installed only on its children.
    // Escape and Enter follow the same rules there.
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (mods != Qt::NoModifier)
            return;
        if (m_layout.buttonRow.shown && m_cgroup->isEnabled()) {
            QDialog::keyPressEvent(event);
            return;
        }
        release();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AutoForm::cancel()
{
    // After release the answers are final and must not be replaced by null.
    if (m_released)
        return;
    // Null in the variable tells the caller that the form was cancelled. A bound member that was
    // not shown keeps its value; the check boxes go by their binding instead.
    const auto clear = [](bool shown, const std::weak_ptr<core::Value> &var) {
        if (shown)
            write(var, core::Value());
    };
    clear(m_layout.buttonRow.shown, m_buttonVar);
    clear(m_layout.optionColumn.shown, m_optionVar);
    clear(m_layout.list.shown, m_listVar);
    clear(m_layout.spinner.shown, m_spinnerVar);
    clear(m_layout.pole.shown, m_poleVar);
    clear(m_layout.edit.shown, m_editVar);
    clear(m_layout.percentFrame.shown, m_percentVar);
    if (m_checkBound)
        write(m_checkVar, core::Value());
    release();
}

// The dialog's standard dismissal also sets the variables to null.
void AutoForm::reject() { cancel(); }

void AutoForm::closeEvent(QCloseEvent *event)
{
    if (!m_released) {
        // The first close request is refused and turned into a cancel, which closes the form
        // through release(). Once released, closing takes its normal course.
        event->ignore();
        cancel();
        return;
    }
    QDialog::closeEvent(event);
}

void AutoForm::release()
{
    if (m_released)
        return;
    // Set before the signal, so a listener that calls cancel() or release() again changes nothing.
    m_released = true;
    emit released();
    // The result code is Accepted after a cancel too; the outcome is found in the variables.
    done(QDialog::Accepted);
    hide();
    if (m_deleteOnRelease)
        deleteLater();
}

} // namespace services
