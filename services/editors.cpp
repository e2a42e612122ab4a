/*
 * Opens small windows that show a note or progress, or let the operator edit a value, pick a row
 * or enter a password. W_W reads the argument types as a signature and picks the window from it;
 * PWRD is the separate entry for passwords. The windows made here come from oCreateForm, which
 * keeps one form per name and releases the previous holder of that name first. Notes and progress
 * stay open without blocking and are found again through the store, while the editors bind a Var,
 * run modally and return what it then holds.
 */
#include "services/editors.h"

#include "core/array.h"
#include "core/error.h"
#include "core/literal.h"
#include "core/signature.h"
#include "core/strings.h"
#include "engine/cursor.h"
#include "engine/session.h"
#include "runtime/main_cls.h"
#include "runtime/objstore.h"
#include "services/autoform.h"
#include "services/popupmenu.h"
#include "services/screenpos.h"

#include <QHash>
#include <QPointer>

#include <cmath>

using namespace Qt::StringLiterals;

namespace services {

namespace {

// Without a main object (tools, some tests) forms are kept here instead.
QHash<QString, QPointer<QObject>> &fallbackStore()
{
    // QPointer makes an entry read as null once its form is destroyed elsewhere.
    static QHash<QString, QPointer<QObject>> s;
    return s;
}

void storeObject(const QString &name, QObject *object)
{
    if (runtime::mainObj())
        runtime::oEXIST({name, core::Value(object)});
    else
        fallbackStore().insert(name.trimmed().toUpper(), object);
}

bool isWhole(double v) { return v == std::floor(v); }

QString stripBackslash(const QString &caption)
{
    return caption.startsWith(u'\\') ? caption.mid(1) : caption;
}

AutoForm *storedWindow()
{
    // Null when nothing is stored or the stored object is not an AutoForm.
    return qobject_cast<AutoForm *>(storedObject(QString::fromUtf16(kWWWindow)));
}

core::Value releaseWindow()
{
    releaseStored(QString::fromUtf16(kWWWindow));
    return true;
}

core::Value note(const core::Args &a)
{
    // An open window is left as it is, so a second note does not replace the first one's text.
    if (AutoForm *f = storedWindow(); f && !f->isReleased())
        return true;
    const QString caption = a.size() > 1 ? a[1].toString() : QString();
    AutoForm *form = oCreateForm(-1, -1, QString::fromUtf16(kWWWindow), caption, a[0].toString());
    form->showModeless();
    return true;
}

core::Value progressBar(
    const core::Value &y, const core::Value &x, const core::Args &a, const QString &sig)
{
    const double percent = a[0].toDouble();
    // Signature "NCC" gives percent, message and caption, while "NC" gives percent and message.
    // The caption is read only when there are exactly three arguments.
    const bool captioned = sig.size() == 3 && sig.at(0) == u'N' && sig.at(2) == u'C';
    const QString caption = captioned ? a[2].toString() : QString();
    const bool withMessage = core::sigPrefix(sig, u"NC"_s);
    // The percent box is bound to this call's argument only while it runs.
    Var value = makeVar(percent);
    AutoForm *form = storedWindow();
    // The first call builds the window and later ones update it, so a loop can call this
    // repeatedly without flicker from new forms.
    if (!form || form->isReleased()) {
        form = oCreateForm(y, x, QString::fromUtf16(kWWWindow), caption,
            withMessage ? a[1].toString() : QString());
        form->bindPercent(value);
        form->setPercent(percent, value);
        form->showModeless();
        form->repaint();
        return true;
    }
    // A call without a message keeps the earlier text, but the title is set each time and becomes
    // empty without a caption.
    if (withMessage)
        form->setMessage(a[1].toString());
    form->setWindowTitle(caption);
    form->setPercent(percent, value);
    form->refreshForm();
    form->repaint();
    return true;
}

// The value of array cell (row, col), a one-dimensional array by element.
core::Value cellOf(const core::ArrayRef &array, int row, int col)
{
    // A one-dimensional array acts as a single column. Positions outside the array give an empty
    // Value instead of an error.
    if (!array->isTwoDimensional())
        return array->validIndex(row) && col <= 1 ? array->at(row) : core::Value();
    return array->validCell(row, col) ? array->at(row, col) : core::Value();
}

bool sameValue(const core::Value &a, const core::Value &b)
{
    // Texts match without regard to case. Two numeric values are compared as doubles, even if
    // their kinds differ.
    if (a.isText() && b.isText())
        return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
    if (a.isNumeric() && b.isNumeric())
        return a.toDouble() == b.toDouble();
    return a == b;
}

core::Value rowChoice(
    const core::Value &y, const core::Value &x, const core::Args &a, const QString &sig)
{
    // The sign is turned round: 0 asks for the row number, and -2 asks for the value in column 2.
    const int k = int(-a[3].toDouble());
    const core::ArrayRef array = core::resolveArray(a[2]);
    if (!array) {
        core::fail(u"Неверный вызов"_s);
        // The failure result keeps to the mode: 0 where a row number is expected, otherwise an
        // empty Value.
        return k == 0 ? core::Value(0) : core::Value();
    }
    int preset = 0;
    if ((core::sigPrefix(sig, u"ccANN"_s) || core::sigPrefix(sig, u"ccCNN"_s)) && k >= 1
        && array->count() >= k) {
        const core::Value sample = cellOf(array, 1, k);
        const core::Value &sought = a[4];
        // Only the first row's cell is checked for its kind. If that differs from the sought value
        // the search is skipped, and preset stays 0 as it does when no row matches. Of several
        // matching rows the first wins.
        if (sample.kind() == sought.kind()) {
            for (int r = 1; r <= array->rows(); ++r) {
                if (sameValue(cellOf(array, r, k), sought)) {
                    preset = r;
                    break;
                }
            }
        }
    }
    core::Args menu {y, x, preset, a[1], a[2].isArray() ? a[2] : a[2]};
    if (core::sigPrefix(sig, u"ccANNN"_s) || core::sigPrefix(sig, u"ccCNNN"_s))
        menu.append(a[5]);
    const int r = int(DDD(menu).toDouble());
    if (r > 0)
        return k == 0 ? core::Value(r) : cellOf(array, r, k);
    // Nothing was chosen. In value mode the result is made by EMPTYVAL from the first row's cell,
    // not taken from a row.
    return k == 0 ? core::Value(0) : core::EMPTYVAL(cellOf(array, 1, k));
}

// The list of a table's rows: column 1 shown, column k returned.
core::Value listEditor(const core::Value &y, const core::Value &x, const core::Args &a)
{
    engine::Session &session = engine::currentSession();
    engine::Cursor *c = session.cursor(a[2].toString().trimmed());
    if (!c) {
        core::fail(u"Нет открытой таблицы "_s + a[2].toString());
        return {};
    }
    // Kept within the table's fields: 0.5 is cut to 0 and raised to 1, and 9 in a table of four
    // fields becomes 4.
    const int k = std::clamp(int(a[3].toDouble()), 1, std::max(1, c->fieldCount()));
    // Must be read before the loop below moves the cursor. Without a fifth argument the current
    // row's value is the starting choice.
    const core::Value initial = a.size() > 4 ? a[4] : (c->eof() ? core::Value() : c->value(k - 1));
    const qint64 key = c->eof() ? 0 : c->key();
    QStringList rows;
    std::vector<core::Value> values;
    // rows and values grow together, so entry i of one belongs to entry i of the other.
    for (c->goTop(); !c->eof(); c->skip(1)) {
        const core::Value shown = c->value(0);
        rows << (shown.isText() ? shown.toString() : core::toLiteral(shown));
        values.push_back(c->value(k - 1));
    }
    // Key 0 stands for a cursor that was already at the end, which is where the loop leaves it.
    if (key != 0)
        c->seekKey(key);
    QPointer<AutoForm> form =
        oCreateForm(y, x, QString::fromUtf16(kWWWindow), a[1].toString(), a[0].toString());
    Var var = makeVar(initial);
    form->bindList(var, rows, values);
    form->showModal();
    return *var;
}

// A window for one value: message, caption, modal, and the bound variable.
AutoForm *editorWindow(const core::Value &y, const core::Value &x, const core::Args &a)
{
    return oCreateForm(y, x, QString::fromUtf16(kWWWindow), a[1].toString(), a[0].toString());
}

QString labelOf(const core::Args &a, const QString &sig, QChar third)
{
    // The fourth argument is a label only if the signature starts this way; for a number that is
    // "ccNC".
    const QString prefix = u"cc"_s + third + u'C';
    return core::sigPrefix(sig, prefix) && a.size() > 3 ? a[3].toString() : QString();
}

core::Value valueEditor(
    const core::Value &y, const core::Value &x, const core::Args &a, const QString &sig)
{
    // A leading backslash in the caption means view only. oCreateForm removes it from the title,
    // so it has to be read from the argument.
    const bool viewOnly = a[1].toString().startsWith(u'\\');
    const core::Value &value = a[2];
    QPointer<AutoForm> form = editorWindow(y, x, a);
    Var var = makeVar(value);
    if (value.isDate()) {
        // The value's type picks the control: 5 gets a spinner, 5.5 a number field, and whatever
        // is neither date nor number is edited as text.
        form->bindPole(var, PoleKind::Date, labelOf(a, sig, u'D'));
    } else if (value.isNumeric() && isWhole(value.toDouble())) {
        form->bindSpinner(var, labelOf(a, sig, u'N'));
    } else if (value.isNumeric()) {
        const double v = std::abs(value.toDouble());
        // The width follows the size without the sign: -1234.5 gets 14, and 5000000000.5 gets 18.
        const int chars = v < 1e9 ? 14 : v < 1e12 ? 18 : -1;
        form->bindPole(var, PoleKind::Number, labelOf(a, sig, u'N'), chars);
    } else {
        const QString text = value.toString();
        form->bindPole(var, PoleKind::Text, labelOf(a, sig, u'C'), int(text.size()));
        // The text cannot grow beyond its starting length, so a caller who wants more room must
        // pad it. An empty text still allows one character.
        form->setPoleMaxLength(std::max(1, int(text.size())));
        form->setSizable(true);
    }
    form->setFieldsEnabled(!viewOnly);
    form->showModal();
    return *var;
}

core::Value memoEditor(
    const core::Value &y, const core::Value &x, const core::Args &a, const QString &sig)
{
    const bool viewOnly = a[1].toString().startsWith(u'\\');
    QPointer<AutoForm> form = editorWindow(y, x, a);
    Var text = makeVar(a[2]);
    Var button = makeVar(0);
    form->bindEdit(text, labelOf(a, sig, u'C'), viewOnly);
    if (viewOnly) {
        form->setButtonCaption(1, u"Выход\\?C"_s);
    } else {
        form->setButtonCaption(1, u"O'K\\!R"_s);
        form->setButtonCaption(2, u"Выход\\?C"_s);
    }
    form->bindButtons(button);
    form->anchorButtons();
    form->showModal();
    // Only the O'K button returns the text. An empty Value tells the caller that the text was
    // cancelled or just viewed.
    if (!viewOnly && !button->isNull() && button->toDouble() == 1)
        return *text;
    return {};
}

} // namespace

QObject *storedObject(const QString &name)
{
    if (runtime::mainObj())
        return runtime::oEXIST({name}).toQObject();
    return fallbackStore().value(name.trimmed().toUpper()).data();
}

void releaseStored(const QString &name)
{
    if (runtime::mainObj()) {
        runtime::oEXIST({name, 0});
        return;
    }
    // The entry is taken out before the window closes, so a lookup during closing no longer finds
    // it. deleteLater puts off the deletion, so a form can be released from one of its own
    // handlers.
    if (QObject *o = fallbackStore().take(name.trimmed().toUpper()).data()) {
        if (auto *w = qobject_cast<QWidget *>(o))
            w->close();
        o->deleteLater();
    }
}

AutoForm *oCreateForm(const core::Value &y, const core::Value &x, const QString &name,
    const QString &caption, const QString &tag)
{
    FW_FRAME("oCreateForm");
    // The old form must go before the new one is stored, since releasing by name afterwards would
    // hit the new form.
    if (storedObject(name))
        releaseStored(name);
    auto *form = new AutoForm(mainWindow());
    form->setObjectName(name);
    form->setMessage(tag);
    form->setWindowTitle(stripBackslash(caption));
    storeObject(name, form);
    oXYw80h25(form, y, x);
    return form;
}

core::Value W_W(const core::Args &args)
{
    FW_FRAME("W_W");
    const core::Value y = args.value(0);
    const core::Value x = args.value(1);
    const core::Args a = args.size() > 2 ? args.mid(2) : core::Args();
    const QString sig = core::signatureOf(a);
    // A call without values after the position closes the stored window; this is how a note or
    // progress window is ended.
    if (sig.isEmpty())
        return releaseWindow();
    if (core::sigWhole(sig, u"c"_s) || core::sigWhole(sig, u"cc"_s))
        return note(a);
    if (core::sigPrefix(sig, u"N"_s))
        return progressBar(y, x, a, sig);
    if (core::sigPrefix(sig, u"ccCN"_s) || core::sigPrefix(sig, u"ccAN"_s)) {
        // Zero or a negative whole number chooses from an array; a positive or fractional one
        // lists a table's rows, which needs a table name in the third argument.
        const double k = a[3].toDouble();
        if (k <= 0 && isWhole(k))
            return rowChoice(y, x, a, sig);
        if (core::sigPrefix(sig, u"ccCN"_s))
            return listEditor(y, x, a);
    }
    if (core::sigPrefix(sig, u"ccD"_s) || core::sigPrefix(sig, u"ccN"_s))
        return valueEditor(y, x, a, sig);
    if (core::sigWhole(sig, u"ccC"_s) || core::sigWhole(sig, u"ccCC"_s)) {
        const QString text = a[2].toString();
        // A line break in the text decides for the multi-line editor, because the other one has a
        // single-line field.
        if (text.contains(u'\r') || text.contains(u'\n'))
            return memoEditor(y, x, a, sig);
        return valueEditor(y, x, a, sig);
    }
    return true;
}

QString PWRD(const core::Args &args)
{
    FW_FRAME("PWRD");
    const core::Value y = args.value(0);
    const core::Value x = args.value(1);
    int n = 14;
    QString start;
    // A number gives the field's length and starts it blank. A text gives the starting value and
    // widens the field beyond 14 when it is longer: 20 characters give 20.
    if (args.has(2) && args[2].isNumeric()) {
        n = int(args[2].toDouble());
        start = QString(std::max(0, n), u' ');
    } else if (args.has(2) && args[2].isText()) {
        n = std::max(14, int(args[2].toString().size()));
        start = args[2].toString().leftJustified(n, u' ');
    } else {
        start = QString(n, u' ');
    }
    const QString label = args.has(3) && args[3].isText() ? args[3].toString() : u"Пароль"_s;
    const QString caption = args.has(4) && args[4].isText() ? args[4].toString() : QString();
    QPointer<AutoForm> form =
        oCreateForm(y, x, QString::fromUtf16(kPasswordWindow), caption, QString());
    QFont font = form->font();
    font.setPointSizeF(font.pointSizeF() + 2);
    font.setBold(true);
    form->setFont(font);
    Var var = makeVar(start);
    form->bindPole(var, PoleKind::Text, label, n);
    form->setPoleMaxLength(std::max(1, n));
    form->setPolePassword(true);
    form->showModal();
    // The start value was padded with blanks to the field's length, so they are trimmed off.
    // Blanks typed at either end are lost as well.
    return var->isNull() ? QString() : var->toString().trimmed();
}

} // namespace services
