#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace services {

// A caption of a button, option or check box after its format was applied.
struct CaptionFormat {
    QString caption; // first line, at most 250 characters and "..."
    QString tooltip; // further lines joined by CR, at most 4000 characters
    bool disabled = false;
    bool isDefault = false;
    bool isCancel = false;
    QColor fore; // invalid: unchanged
    QColor disabledFore; // invalid: unchanged
    std::optional<bool> bold;
    bool strike = false;
    bool underline = false;

    bool operator==(const CaptionFormat &) const = default;
};

// "\" disables, "!" default, "?" cancel, flags after the last "\", lines
// after the first are the tooltip.
CaptionFormat captionFormat(const QString &text);

// Lines of a text split at CR LF, CR or LF.
QStringList splitLines(const QString &text);

// Font measures the layout works with. The form gives the real fonts; tests
// give fixed numbers.
class LayoutMetrics
{
public:
    virtual ~LayoutMetrics() = default;
    // Width in pixels of a text in the members' font.
    virtual double textWidth(const QString &text, bool bold) const = 0;
    // Character height plus internal leading (one list row).
    virtual int rowHeight() const = 0;
    // Height of one message line in the form's font.
    virtual int lineHeight() const = 0;
    // Width a member takes when it sizes itself to its caption.
    virtual int buttonAutoWidth(const CaptionFormat &caption) const = 0;
    virtual int optionAutoWidth(const CaptionFormat &caption) const = 0;
    virtual int checkAutoWidth(const CaptionFormat &caption) const = 0;
};

// The designed geometry of the members, before layout.
struct FormDesign {
    int abzacX = 8; // left and right margin, label column margin
    int abzacY = 5; // gap between stacked members and at the bottom
    int buttonWidth = 84;
    int buttonHeight = 27;
    int buttonGap = 6;
    int buttonTop = 5;
    int optionHeight = 20;
    int optionDistance = 22;
    int optionTop = 5;
    int checkHeight = 20;
    int spinnerWidth = 100;
    int spinnerHeight = 26;
    int poleWidth = 100;
    int poleHeight = 26;
    int barWidth = 200;
    int barHeight = 22;
    int percentWidth = 60;
    int mainWidth = 800; // the main window, for the clamps
    int mainHeight = 600;
};

// The content of a form: what the caller filled in.
struct FormContent {
    QString message; // the form's Tag
    bool buttonsBound = false;
    QStringList buttons; // raw captions, the row ends at the first empty one
    double buttonValue = 1;
    bool optionsBound = false;
    QStringList options;
    double optionValue = 0;
    // Check box k is checks[k - 1]; empty captions stay hidden.
    QStringList checks;
    QString checkState;
    bool listBound = false;
    QStringList listRows; // first column of each row
    QString listLabel;
    bool spinnerBound = false;
    QString spinnerLabel;
    bool poleBound = false;
    // Characters the text box is measured for ("Ж" each); < 0 keeps its width.
    int poleChars = -1;
    QString poleLabel;
    bool editBound = false;
    QString editLabel;
    bool percentBound = false;
    QString percentLabel;
};

// A member that was laid out: shown, its geometry on the form, its label.
struct PlacedMember {
    bool shown = false;
    QRect rect;
    QString label;
    bool operator==(const PlacedMember &) const = default;
};

struct PlacedItem {
    int number = 0; // 1-based
    QRect rect; // buttons and options: within their group
    CaptionFormat caption;
    bool operator==(const PlacedItem &) const = default;
};

enum class FocusKind { None, Button, Option, Edit, Check };

struct FormLayout {
    int width = 0;
    int height = 0;
    PlacedMember buttonRow;
    std::vector<PlacedItem> buttons;
    PlacedMember optionColumn;
    std::vector<PlacedItem> options;
    std::vector<PlacedItem> checks; // rect on the form
    PlacedMember list, spinner, pole, edit, percentFrame, percentText;
    FocusKind focus = FocusKind::None;
    int focusNumber = 0; // button, option or check number
    bool sizable = false;
    int checkGap = 0; // the gap used between the check boxes
    int optionStep = 0; // the distance used between options
};

// Check box k's initial state from the state text.
struct CheckState {
    bool checked = false;
    bool disabled = false;
};
CheckState checkStateAt(const QString &state, int number);
// The focus-taking test of a state character: not "0", "1" or a blank.
bool checkTakesFocus(const QString &state, int number);

// Gap between stacked check boxes for a given count.
int checkGap(int count, int abzacY);
// Distance between options for a given count and designed distance.
int optionStep(int count, int designed);

// The width a member needs: 10 + w(caption) and the like, at most 70 % of the
// main window's width; w(s) is 1.03 times the text width.
int memberWidth(double textWidth, int extra, int mainWidth);
// A list's height: (3 + rows) row heights, at most 80 % of the main window.
int listHeight(int rows, int rowHeight, int mainHeight);
// The percent bar's filled share: value mod 101, kept between 0 and 100.
int barPercent(double value);

// The whole layout of the dialog form.
FormLayout layoutForm(
    const FormContent &content, const FormDesign &design, const LayoutMetrics &metrics);

} // namespace services
