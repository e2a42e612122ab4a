/*
 * Computes the pixel geometry of a dialog form from its content, the designed sizes and font
 * measures. Small helpers parse caption and check state texts and work out sizes; layoutForm
 * combines them in two passes. The first stacks members from the bottom edge upwards while shared
 * counters gather the needed width and height, and the second turns those distances into top-based
 * rectangles once the totals are final. The order of the stacking steps is therefore the vertical
 * order on the form: buttons lowest, the message on top.
 */
#include "services/layout.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cmath>

using namespace Qt::StringLiterals;

namespace services {

namespace {

constexpr int kCaptionMax = 250;
constexpr int kTooltipMax = 4000;

// Layout counters of one showing.
struct Counters {
    double x = 0; // form width needed so far
    double y = 0; // stack height so far
    double w = 0; // label column width
};

// A member stacked from the bottom: distance of its top edge from the form's
// bottom edge until it is placed.
struct Stacked {
    double fromBottom = 0;
    int width = 0;
    int height = 0;
    QString label;
};

} // namespace

QStringList splitLines(const QString &text)
{
    // Splitting an empty string would give one empty line, and an empty message would then take up
    // a line of height.
    if (text.isEmpty())
        return {};
    // CR LF stands first in the pattern so that the pair counts as one break, not two.
    static const QRegularExpression breaks(u"\r\n|\r|\n"_s);
    return text.split(breaks);
}

// Peels the prefix off the front, then the flags off the end, and reads what remains as lines. For
// example "\!OK\R" gives the caption "OK", default, red and bold.
CaptionFormat captionFormat(const QString &text)
{
    CaptionFormat f;
    QString rest = text;
    QString flags;
    if (rest.startsWith(u'\\')) {
        if (rest.size() > 1 && (rest.at(1) == u'!' || rest.at(1) == u'?')) {
            flags += rest.at(1);
            rest = rest.mid(2);
        } else {
            rest = rest.mid(1);
            // The leading backslash is removed before the flags are searched for, so "\Save" is a
            // disabled "Save" and not an empty caption with the flags "Save".
            f.disabled = true;
        }
    }
    // The search covers the whole text, tooltip lines included, so flags belong after the last
    // tooltip line. Earlier backslashes stay in the text: "a\b\g" has the caption "a\b".
    const int last = rest.lastIndexOf(u'\\');
    if (last >= 0) {
        flags += rest.mid(last + 1);
        rest = rest.left(last);
    }
    const QStringList lines = splitLines(rest);
    const QString first = lines.isEmpty() ? QString() : lines.first();
    f.caption = first.size() < kCaptionMax ? first : first.left(kCaptionMax) + u"..."_s;
    if (lines.size() > 1)
        f.tooltip = lines.mid(1).join(u'\r').left(kTooltipMax);

    for (const QChar c : flags) {
        const QChar u = c.toUpper();
        bool letter = true;
        if (c == u'!') {
            f.isDefault = true;
            letter = false;
        } else if (c == u'?') {
            f.isCancel = true;
            letter = false;
        } else if (u == u'R') {
            f.fore = QColor(255, 0, 0);
            f.disabledFore = QColor(192, 128, 128);
        } else if (u == u'G') {
            f.fore = QColor(0, 128, 64);
            f.disabledFore = QColor(128, 192, 128);
        } else if (u == u'B') {
            f.fore = QColor(0, 0, 255);
            f.disabledFore = QColor(128, 128, 192);
        } else if (u == u'C') {
            f.fore = QColor(0, 0, 0);
        } else if (u == u'D') {
            f.disabled = true;
        } else if (u == u'S') {
            f.strike = true;
        } else if (u == u'U') {
            f.underline = true;
        } else {
            letter = false;
        }
        // The case of a recognised letter sets the weight, and the last one wins: "Rg" ends green
        // and not bold. Without such a letter bold stays unset, which differs from an explicit
        // false.
        if (letter)
            f.bold = c.isUpper();
    }
    return f;
}

// Numbers are 1-based, and a position outside the text reads as a blank: unchecked and enabled.
// "A" is checked, "a" unchecked, "D" checked and disabled, "d" unchecked and disabled; the digits
// 1 to 9 mean checked.
CheckState checkStateAt(const QString &state, int number)
{
    const QChar c = number >= 1 && number <= state.size() ? state.at(number - 1) : QChar(u' ');
    CheckState s;
    if (c.isLetter()) {
        s.checked = c.isUpper();
        s.disabled = c == u'D' || c == u'd';
    } else if (c >= u'1' && c <= u'9') {
        s.checked = true;
    }
    return s;
}

bool checkTakesFocus(const QString &state, int number)
{
    const QChar c = number >= 1 && number <= state.size() ? state.at(number - 1) : QChar(u' ');
    return c != u'0' && c != u'1' && c != u' ';
}

// The more boxes there are, the closer they stand: with a margin of 5, 9 boxes get a gap of 5, 10
// get 4, 15 get 2 and 20 get 0.
int checkGap(int count, int abzacY)
{
    if (count >= 20)
        return abzacY - 5;
    if (count >= 15)
        return abzacY - 3;
    if (count >= 10)
        return abzacY - 1;
    return abzacY;
}

// The limits are exclusive here, unlike those of checkGap: with a designed distance of 22, 15
// options keep 22, 16 to 20 get 20, and 21 or more get 19.
int optionStep(int count, int designed)
{
    if (count > 20)
        return designed - 3;
    if (count > 15)
        return designed - 2;
    return designed;
}

// A text of 100 pixels with an extra of 10 gives 113; with a main window 800 wide the result stops
// at 560.
int memberWidth(double textWidth, int extra, int mainWidth)
{
    const double w = extra + 1.03 * textWidth;
    return int(std::lround(std::min(w, 0.7 * mainWidth)));
}

// Five rows of 16 pixels give 128; thirty rows would give 528 but are held to 480 when the main
// window is 600 high.
int listHeight(int rows, int rowHeight, int mainHeight)
{
    const double h = double(3 + rows) * rowHeight;
    return int(std::lround(std::min(h, 0.8 * mainHeight)));
}

// The value wraps after 100: 100 stays 100, 101 gives 0 and 150 gives 49. The remainder of a
// negative value is negative too, so the clamp turns it into 0. Fractions are cut off.
int barPercent(double value)
{
    const double r = std::fmod(value, 101.0);
    return int(std::clamp(r, 0.0, 100.0));
}

FormLayout layoutForm(const FormContent &content, const FormDesign &d, const LayoutMetrics &m)
{
    FormLayout out;
    Counters c;
    const auto w = [&m](
                       const QString &s, bool bold = false) { return 1.03 * m.textWidth(s, bold); };

    // Case 8 of the layout step: stack the member on top of the others.
    const auto stack = [&](int width, int height, bool labels, const QString &label, int gap) {
        Stacked s;
        s.width = width;
        s.height = height;
        // The gap lies below the member. With the default design the button row is 37 high and
        // ends at 42 from the bottom; a check box of height 20 with gap 5 then ends at 67.
        s.fromBottom = c.y + gap + height;
        c.y = s.fromBottom;
        if (labels) {
            s.label = label;
            // The label column only grows, to the widest label so far plus a margin, and the form
            // must hold that column, the member and two more margins.
            c.w = std::max(c.w, w(label) + d.abzacX);
            c.x = std::max(c.x, width + c.w + 2.0 * d.abzacX);
        } else {
            c.x = std::max(c.x, double(width + 2 * d.abzacX));
        }
        return s;
    };

    // Button row.
    std::optional<Stacked> buttonRow;
    if (content.buttonsBound && !content.buttons.isEmpty() && !content.buttons.first().isEmpty()) {
        int growth = 0;
        int minLeft = INT_MAX;
        int maxRight = INT_MIN;
        for (int i = 0; i < content.buttons.size() && i < 9; ++i) {
            if (content.buttons.at(i).isEmpty())
                break;
            PlacedItem b;
            b.number = i + 1;
            b.caption = captionFormat(content.buttons.at(i));
            // Growth carries the widening of earlier buttons to the right: the second button
            // normally starts at 98, but at 114 when the first grew from 84 to 100.
            int left = d.abzacX + i * (d.buttonWidth + d.buttonGap) + growth;
            int width = d.buttonWidth;
            const int needed = memberWidth(
                m.textWidth(b.caption.caption, b.caption.bold.value_or(false)), 10, d.mainWidth);
            if (width < needed) {
                // The estimate only decides whether to widen; the new width is the button's own
                // auto width, and never less than the designed one.
                const int natural = std::max(width, m.buttonAutoWidth(b.caption));
                growth += natural - width;
                width = natural;
            }
            b.rect = QRect(left, d.buttonTop, width, d.buttonHeight);
            minLeft = std::min(minLeft, left);
            maxRight = std::max(maxRight, left + width);
            out.buttons.push_back(b);
        }
        // The span of the buttons plus a margin on both sides: two default buttons reach from 8 to
        // 182, so the row is 190 wide.
        const int width = maxRight - minLeft + 2 * d.abzacX;
        buttonRow = stack(width, d.buttonHeight + 2 * d.buttonTop, false, {}, d.abzacY);
    }

    // Check boxes, in descending order so that Check1 ends on top.
    std::vector<std::pair<PlacedItem, Stacked>> checks;
    {
        // The gap depends on the total, so the captions are counted before the first box is
        // stacked.
        int count = 0;
        for (int k = 1; k <= content.checks.size() && k <= 29; ++k)
            if (!content.checks.at(k - 1).isEmpty())
                ++count;
        out.checkGap = checkGap(count, d.abzacY);
        for (int k = std::min(int(content.checks.size()), 29); k >= 1; --k) {
            const QString &raw = content.checks.at(k - 1);
            if (raw.isEmpty())
                continue;
            PlacedItem item;
            item.number = k;
            item.caption = captionFormat(raw);
            const int width =
                memberWidth(m.textWidth(item.caption.caption, item.caption.bold.value_or(false)),
                    10, d.mainWidth);
            Stacked s = stack(width, d.checkHeight, false, {}, out.checkGap);
            // The form's width was reckoned from the clamped estimate above; this width only goes
            // into the box's own rectangle.
            s.width = m.checkAutoWidth(item.caption); // sizes itself after stacking
            checks.emplace_back(item, s);
        }
    }

    // Option column.
    std::optional<Stacked> optionColumn;
    if (content.optionsBound && !content.options.isEmpty() && !content.options.first().isEmpty()) {
        int count = 0;
        // The column ends at the first empty caption or after 32 options, so an empty caption
        // hides those behind it.
        while (count < content.options.size() && count < 32 && !content.options.at(count).isEmpty())
            ++count;
        out.optionStep = optionStep(count, d.optionDistance);
        int minLeft = INT_MAX;
        int maxRight = INT_MIN;
        int bottom = 0;
        for (int i = 0; i < count; ++i) {
            PlacedItem o;
            o.number = i + 1;
            o.caption = captionFormat(content.options.at(i));
            const int width = m.optionAutoWidth(o.caption);
            o.rect = QRect(d.abzacX, d.optionTop + i * out.optionStep, width, d.optionHeight);
            minLeft = std::min(minLeft, o.rect.left());
            maxRight = std::max(maxRight, o.rect.left() + width);
            // Three pixels are left below the last option: three options at step 22 need 5 + 44 +
            // 20 + 3 = 72.
            bottom = std::max(bottom, o.rect.top() + o.rect.height() + 3);
            out.options.push_back(o);
        }
        optionColumn = stack(maxRight - minLeft + 2 * d.abzacX, bottom, false, {}, d.abzacY);
    }

    std::optional<Stacked> list, spinner, pole, edit, percent;
    if (content.listBound) {
        double widest = 0;
        for (const QString &row : content.listRows)
            widest = std::max(widest, m.textWidth(row, false));
        const int width = memberWidth(widest, 20, d.mainWidth);
        const int height = listHeight(int(content.listRows.size()), m.rowHeight(), d.mainHeight);
        list = stack(width, height, true, content.listLabel, d.abzacY);
    }
    if (content.spinnerBound)
        spinner = stack(d.spinnerWidth, d.spinnerHeight, true, content.spinnerLabel, d.abzacY);
    if (content.poleBound) {
        int width = d.poleWidth;
        // A count of 0 or more replaces the designed width by the measured one, even when that is
        // narrower.
        if (content.poleChars >= 0) {
            const int needed =
                memberWidth(m.textWidth(QString(content.poleChars, u'Ж'), false), 20, d.mainWidth);
            if (needed > 0)
                width = needed;
        }
        pole = stack(width, d.poleHeight, true, content.poleLabel, d.abzacY);
    }
    if (content.editBound) {
        edit = stack(450, 300, true, content.editLabel, d.abzacY);
        out.sizable = true;
    }
    if (content.percentBound)
        percent = stack(d.barWidth, d.barHeight, true, content.percentLabel, d.abzacY);

    // The message on top.
    for (const QString &line : splitLines(content.message)) {
        // Each line adds its height and half a margin; blanks at its ends don't widen the form.
        c.x = std::max(c.x, w(line.trimmed()) + 2.0 * d.abzacX);
        c.y += m.lineHeight() + d.abzacY / 2.0;
    }
    // This is the top margin and the last change to the height. Placing a member earlier would
    // measure it from a wrong top edge.
    c.y += d.abzacY;

    out.width = int(std::lround(c.x));
    out.height = int(std::lround(c.y));

    // Case 4 of the layout step: place the stacked member.
    const auto place = [&](const Stacked &s) {
        PlacedMember p;
        p.shown = true;
        p.label = s.label;
        // With only the default button row and no message, the height is 47 and the row ends at
        // 42, so its top is 5.
        const int top = int(std::lround(c.y - s.fromBottom));
        // A member without label text is centred; one with a label stands against the right margin
        // and leaves the left side to the label.
        const double left = s.label.isEmpty() ? (c.x - s.width) / 2.0 : c.x - s.width - d.abzacX;
        p.rect = QRect(int(std::lround(left)), top, s.width, s.height);
        return p;
    };

    if (percent) {
        out.percentFrame = place(*percent);
        out.percentText.shown = true;
        const QRect f = out.percentFrame.rect;
        // The text is centred over the bar: 60 wide in a bar of 200, it starts 70 to the right of
        // the bar's left edge.
        out.percentText.rect =
            QRect(f.left() + (f.width() - d.percentWidth) / 2, f.top(), d.percentWidth, f.height());
    }
    if (pole)
        out.pole = place(*pole);
    if (spinner)
        out.spinner = place(*spinner);
    if (list)
        out.list = place(*list);
    if (buttonRow) {
        out.buttonRow = place(*buttonRow);
        const int n = int(out.buttons.size());
        // Value 1 sets no focus. The blocks from here on may each overwrite the focus, so a later
        // one prevails: option over button, edit over option, check box over them all.
        if (content.buttonValue >= 2 && content.buttonValue <= n) {
            out.focus = FocusKind::Button;
            out.focusNumber = int(content.buttonValue);
        }
    }
    if (optionColumn) {
        out.optionColumn = place(*optionColumn);
        const int n = int(out.options.size());
        if (content.optionValue >= 2 && content.optionValue <= n) {
            out.focus = FocusKind::Option;
            out.focusNumber = int(content.optionValue);
        }
    }
    if (edit) {
        out.edit = place(*edit);
        out.focus = FocusKind::Edit;
        out.focusNumber = 0;
    }
    // Check boxes stand at the left margin; they were stacked from the last
    // number down, so the last processed is Check1's end of the list.
    int checkFocus = 0;
    for (auto &[item, s] : checks) {
        const int top = int(std::lround(c.y - s.fromBottom));
        item.rect = QRect(d.abzacX, top, s.width, s.height);
        const CheckState st = checkStateAt(content.checkState, item.number);
        // Either source can disable a box: a "D" or "d" in the state text, or the caption's own
        // format. A disabled box never gets the focus.
        const bool enabled = !st.disabled && !item.caption.disabled;
        // Each match overwrites the one before, and the numbers run downwards, so the lowest
        // suitable box wins: with three enabled boxes and state "0aA" it is box 2.
        if (enabled && checkTakesFocus(content.checkState, item.number))
            checkFocus = item.number;
    }
    if (checkFocus > 0) {
        out.focus = FocusKind::Check;
        out.focusNumber = checkFocus;
    }
    // Keep the check boxes in ascending order for the caller.
    for (auto it = checks.rbegin(); it != checks.rend(); ++it)
        out.checks.push_back(it->first);
    return out;
}

} // namespace services
