/*
 * Drives the progress window of long operations and lets the user stop them with Esc. NEEDEXITOR
 * picks its action from the number and type of its arguments; the forms that advance the count go
 * through step(), which redraws the window and then asks through NeedEXIT. A confirmed stop stays
 * in the estimator's flag, so forms that do not ask still report it. The start form comes first,
 * because it sets the maximum and clears that flag.
 */
#include "services/needexit.h"

#include "core/error.h"
#include "core/numtext.h"
#include "runtime/main_cls.h"
#include "runtime/progress.h"
#include "services/dialogs.h"
#include "services/editors.h"
#include "services/keybuffer.h"

using namespace Qt::StringLiterals;

namespace services {

namespace {

runtime::ProgressEstimator &estimator()
{
    static runtime::ProgressEstimator standalone;
    if (runtime::Main *m = runtime::mainObj())
        return m->progress();
    return standalone;
}

core::Value window(const core::Args &args) { return W_W(args); }

bool stopped() { return estimator().flag() != 0; }

// One step of the driver, after progressor_cur was set.
bool step()
{
    runtime::ProgressEstimator &p = estimator();
    const double percent = p.takePercent();
    QString wait = p.timeText();
    if (!wait.isEmpty())
        wait = u"Ждать "_s + wait;
    // A negative percent leaves the window as it is, but the stop question below is still tried.
    if (percent >= 0)
        window({19, -1, percent, core::Value(), wait});
    const bool stop = NeedEXIT(p.text() + u'\r' + u"Прекратить ?"_s);
    if (stop) {
        p.setFlag(1);
        window({});
    }
    return stop;
}

} // namespace

bool NeedEXIT(const QString &question)
{
    FW_FRAME("NeedEXIT");
    if (takeTypeaheadKey() != 27)
        return false;
    const QString text = question.isEmpty() ? u"П р е р в а т ь   п р о ц е с с   ?"_s : question;
    return D_D({17, -1, 1, false, text}).toBool();
}

bool NeedEXIT(const core::Args &args)
{
    return NeedEXIT(args.has(0) && args[0].isText() ? args[0].toString() : QString());
}

bool NEEDEXITOR(const core::Args &args)
{
    FW_FRAME("NEEDEXITOR");
    runtime::ProgressEstimator &p = estimator();
    if (args.isEmpty()) {
        p.setCur(p.cur() + 1);
        return step();
    }
    const core::Value &a = args[0];
    if (args.size() == 2 && a.isNumeric() && args[1].isText()) {
        p.setMax(a.toDouble());
        p.setText(args[1].toString());
        p.setFlag(0);
        window({19, -1, 0, args[1].toString()});
        return false;
    }
    if (args.size() == 1) {
        if (a.isLogical()) {
            if (a.toBool())
                window({});
            return stopped();
        }
        if (a.isNull()) {
            p.setMax(0);
            p.setFlag(0);
            window({});
            return false;
        }
        if (a.isText()) {
            p.setText(a.toString());
            double percent = p.takePercent();
            // This form redraws in any case, so a negative percent is replaced by the last one,
            // where step() would skip the window.
            if (percent < 0)
                percent = p.lastPercent();
            window({19, -1, percent, core::Value(), a.toString()});
            return stopped();
        }
    }
    const double n = a.toDouble();
    if (n == -1 && args.size() == 1) {
        window({});
        return stopped();
    }
    // Esc is put into the emptied key buffer so that NeedEXIT inside step() finds it and asks at
    // once, without a key press.
    if (n == -2) {
        clearTypeahead();
        putTypeaheadKey(27);
        p.setCur(-2);
        return step();
    }
    if (!a.isNumeric() || n < 0)
        core::fail(u"Ошибочный параметр "_s + core::ALLTSTR(a));
    p.setCur(n);
    return step();
}

} // namespace services
