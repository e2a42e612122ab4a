/*
 * Checks the arithmetic of the form layout without creating widgets. A test fills a FormContent,
 * sends it through lay to layoutForm with the default design and fake text metrics, and compares
 * the resulting rectangles, sizes and focus choice. As the metrics are plain multiples of the
 * caption length, the expected pixels can be worked out by hand. Caption parsing, check box states
 * and the percentage bar have functions of their own, tested from tables.
 */
#include "services/layout.h"

#include <QObject>
#include <QTest>

using namespace Qt::StringLiterals;
using services::CaptionFormat;
using services::FormContent;
using services::FormDesign;
using services::FormLayout;

namespace {

// Every character 6 pixels wide (7 in bold), rows 16 and lines 15 high; a
// member sizing itself to its caption adds a fixed frame to the text.
class FakeMetrics : public services::LayoutMetrics
{
public:
    double textWidth(const QString &text, bool bold) const override
    {
        return double(text.size()) * (bold ? 7 : 6);
    }
    int rowHeight() const override { return 16; }
    int lineHeight() const override { return 15; }
    int buttonAutoWidth(const CaptionFormat &c) const override
    {
        // A bold setting left open counts as not bold. A caption of 20 letters gives 16 + 120 =
        // 136 pixels, as wideButtonShiftsLaterOnes expects.
        return 16 + int(textWidth(c.caption, c.bold.value_or(false)));
    }
    int optionAutoWidth(const CaptionFormat &c) const override
    {
        return 20 + int(c.caption.size()) * 6;
    }
    int checkAutoWidth(const CaptionFormat &c) const override
    {
        return 20 + int(c.caption.size()) * 6;
    }
};

FormLayout lay(const FormContent &content)
{
    return services::layoutForm(content, FormDesign(), FakeMetrics());
}

QStringList numbered(const QString &stem, int n)
{
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << stem + QString::number(i);
    return out;
}

} // namespace

class TestLayout : public QObject
{
    Q_OBJECT

private slots:
    void captions_data();
    void captions();
    void checkGaps_data();
    void checkGaps();
    void optionSpacing_data();
    void optionSpacing();
    void emptyForm();
    void buttonRowUnderMessage();
    void labelsRightAligned();
    void wideButtonShiftsLaterOnes();
    void emptyCaptionEndsRow();
    void clamps();
    void checkStates_data();
    void checkStates();
    void focusCandidates();
    void percentBar_data();
    void percentBar();
};

// A raw caption is the text, then tooltip lines, then flags after the last backslash. An invalid
// colour and a bold of -1 mean that the flags left that setting alone.
void TestLayout::captions_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QString>("flags"); // d disabled, ! default, ? cancel, s, u
    QTest::addColumn<QColor>("fore");
    QTest::addColumn<int>("bold"); // -1 unchanged

    const QColor none;
    QTest::newRow("default in bold red")
        << u"O'K\\!R"_s << u"O'K"_s << QString() << u"!"_s << QColor(255, 0, 0) << 1;
    QTest::newRow("cancel in bold black")
        << u"Возврат\\?C"_s << u"Возврат"_s << QString() << u"?"_s << QColor(0, 0, 0) << 1;
    QTest::newRow("leading backslash disables")
        << u"\\Нет"_s << u"Нет"_s << QString() << u"d"_s << none << -1;
    QTest::newRow("leading \\! is a flag")
        << u"\\!Да"_s << u"Да"_s << QString() << u"!"_s << none << -1;
    QTest::newRow("leading \\? is a flag")
        << u"\\?Нет"_s << u"Нет"_s << QString() << u"?"_s << none << -1;
    // The first backslash stays in the caption because the last one starts the flags. The
    // lower-case s after G leaves bold off, whereas R or D as the closing upper-case letter turns
    // it on.
    QTest::newRow("last backslash only")
        << u"a\\b\\Gs"_s << u"a\\b"_s << QString() << u"s"_s << QColor(0, 128, 64) << 0;
    // The raw text ends in two backslashes. The last opens an empty flag part and disappears, the
    // one before it is shown.
    QTest::newRow("empty flag part shows a backslash")
        << u"C:\\\\"_s << u"C:\\"_s << QString() << QString() << none << -1;
    QTest::newRow("blue underlined, lower case not bold")
        << u"x\\Bu"_s << u"x"_s << QString() << u"u"_s << QColor(0, 0, 255) << 0;
    QTest::newRow("D disables in bold") << u"x\\D"_s << u"x"_s << QString() << u"d"_s << none << 1;
    QTest::newRow("unknown flags ignored")
        << u"x\\!z9"_s << u"x"_s << QString() << u"!"_s << none << -1;
    // CR, CR LF and LF each end a line here, and inside the tooltip they all become a single CR.
    QTest::newRow("further lines are the tooltip")
        << u"Да\rпервая\r\nвторая\nтретья"_s << u"Да"_s << u"первая\rвторая\rтретья"_s << QString()
        << none << -1;
    QTest::newRow("tooltip before the flags")
        << u"Да\rподсказка\\!"_s << u"Да"_s << u"подсказка"_s << u"!"_s << none << -1;
    QTest::newRow("249 characters whole")
        << QString(249, u'я') << QString(249, u'я') << QString() << QString() << none << -1;
    // The cut begins at exactly 250 characters: 249 stay as they are, 250 already get the three
    // dots.
    QTest::newRow("250 characters cut") << QString(250, u'я') << QString(250, u'я') + u"..."_s
                                        << QString() << QString() << none << -1;
    QTest::newRow("300 characters cut") << QString(300, u'я') << QString(250, u'я') + u"..."_s
                                        << QString() << QString() << none << -1;
}

void TestLayout::captions()
{
    QFETCH(QString, raw);
    QFETCH(QString, caption);
    QFETCH(QString, tooltip);
    QFETCH(QString, flags);
    QFETCH(QColor, fore);
    QFETCH(int, bold);

    const CaptionFormat f = services::captionFormat(raw);
    QCOMPARE(f.caption, caption);
    QCOMPARE(f.tooltip, tooltip);
    QCOMPARE(f.disabled, flags.contains(u'd'));
    QCOMPARE(f.isDefault, flags.contains(u'!'));
    QCOMPARE(f.isCancel, flags.contains(u'?'));
    QCOMPARE(f.strike, flags.contains(u's'));
    QCOMPARE(f.underline, flags.contains(u'u'));
    QCOMPARE(f.fore, fore);
    QCOMPARE(f.bold.has_value() ? int(*f.bold) : -1, bold);
}

// The more boxes, the smaller the gap. The rows sit on the edges of the bands: 4 pixels from 10 to
// 14 boxes, 2 from 15 to 19, none from 20 to 29.
void TestLayout::checkGaps_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("gap");
    QTest::newRow("9") << 9 << 5;
    QTest::newRow("10") << 10 << 4;
    QTest::newRow("14") << 14 << 4;
    QTest::newRow("15") << 15 << 2;
    QTest::newRow("19") << 19 << 2;
    QTest::newRow("20") << 20 << 0;
    QTest::newRow("29") << 29 << 0;
}

void TestLayout::checkGaps()
{
    QFETCH(int, count);
    QFETCH(int, gap);
    FormContent content;
    content.checks = numbered(u"опция "_s, count);
    const FormLayout l = lay(content);
    QCOMPARE(l.checkGap, gap);
    QCOMPARE(int(l.checks.size()), count);
    // The steps are measured from top to top, so they are the box height plus the gap.
    // QRect::bottom is top + height - 1, hence the extra pixel taken off in the check of the form
    // height.
    const int h = FormDesign().checkHeight;
    for (std::size_t i = 1; i < l.checks.size(); ++i) {
        QCOMPARE(l.checks[i].number, int(i) + 1); // Check1 on top
        QCOMPARE(l.checks[i].rect.top() - l.checks[i - 1].rect.top(), h + gap);
        QCOMPARE(l.checks[i].rect.left(), 8);
    }
    // Below the lowest box the gap of that one step, then nothing.
    QCOMPARE(l.height - l.checks.back().rect.bottom() - 1, gap);
    QCOMPARE(l.checks.front().rect.top(), 5); // no message: abzac_y above
}

// The less column is what comes off the designed distance: 2 pixels from 16 to 20 options, 3 from
// 21 to 32.
void TestLayout::optionSpacing_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("less");
    QTest::newRow("15 keep the designed distance") << 15 << 0;
    QTest::newRow("16") << 16 << 2;
    QTest::newRow("20") << 20 << 2;
    QTest::newRow("21") << 21 << 3;
    QTest::newRow("32") << 32 << 3;
}

void TestLayout::optionSpacing()
{
    QFETCH(int, count);
    QFETCH(int, less);
    FormContent content;
    content.optionsBound = true;
    content.options = numbered(u"вариант "_s, count);
    const FormLayout l = lay(content);
    const FormDesign d;
    QCOMPARE(int(l.options.size()), count);
    QCOMPARE(l.optionStep, d.optionDistance - less);
    // The smaller distance applies from the first option on. With 16 options the last one starts
    // 15 x (optionDistance - 2) below optionTop.
    for (int i = 0; i < count; ++i)
        QCOMPARE(l.options[std::size_t(i)].rect.top(), d.optionTop + i * (d.optionDistance - less));
    const QRect last = l.options.back().rect;
    QCOMPARE(l.optionColumn.rect.height(), last.top() + last.height() + 3);
}

void TestLayout::emptyForm()
{
    const FormLayout l = lay(FormContent());
    QCOMPARE(l.height, 5);
    QCOMPARE(l.width, 0);
    QVERIFY(!l.buttonRow.shown);
    QCOMPARE(l.focus, services::FocusKind::None);

    FormContent unbound; // captions without a binding stay hidden
    unbound.buttons = QStringList {u"Да"_s};
    unbound.options = QStringList {u"Да"_s};
    QCOMPARE(lay(unbound).height, 5);
}

void TestLayout::buttonRowUnderMessage()
{
    FormContent content;
    content.message = u"Строка"_s;
    content.buttonsBound = true;
    content.buttons = QStringList {u"Да"_s, u"Нет"_s};
    // Both captions need less than the designed 84 pixels (Да takes 16 + 12 = 28), so the designed
    // width holds. The row starts at 5 + 15 + 2.5 = 22.5, rounded up to 23. The form is as wide as
    // the row with 8 on either side: 190 + 16 = 206.
    const FormLayout l = lay(content);
    // Row: 8..92 and 98..182 plus the margins: 190 wide, 37 high.
    QCOMPARE(l.buttonRow.rect, QRect(8, 23, 190, 37));
    QCOMPARE(l.buttons[0].rect, QRect(8, 5, 84, 27));
    QCOMPARE(l.buttons[1].rect, QRect(98, 5, 84, 27));
    // 5 + 37, the message line 15 + 2.5, and 5 more: 64.5.
    QCOMPARE(l.height, 65);
    QCOMPARE(l.width, 206);
}

void TestLayout::labelsRightAligned()
{
    FormContent content;
    content.spinnerBound = true;
    content.spinnerLabel = u"Число"_s;
    content.poleBound = true;
    content.poleChars = 5;
    content.poleLabel = u"Текст:"_s;
    // The pole member comes out above the spinner although it was filled in second: the layout
    // sets the order. Its width is 20 + 1.03 x 30 = 50.9, rounded to 51. Both members end at 147,
    // and 8 more give the form width of 155. Downwards, 5 + 26 + 5 + 26 + 5 = 67.
    const FormLayout l = lay(content);
    QCOMPARE(l.width, 155);
    QCOMPARE(l.height, 67);
    QCOMPARE(l.pole.rect, QRect(96, 5, 51, 26));
    QCOMPARE(l.spinner.rect, QRect(47, 36, 100, 26));
    QCOMPARE(l.pole.label, u"Текст:"_s);
    // Both end at the same right edge, abzac_x from the form's edge.
    QCOMPARE(l.pole.rect.right(), l.spinner.rect.right());
}

void TestLayout::wideButtonShiftsLaterOnes()
{
    FormContent content;
    content.buttonsBound = true;
    content.buttons = QStringList {u"А"_s, u"Очень длинная кнопка"_s, u"Б"_s};
    // With the designed width of 84 the buttons start at 8, 98 and 188. The second needs 136,
    // which is 52 more, so the third moves to 240 and ends at 324. The row reaches 8 pixels
    // further, to 332.
    const FormLayout l = lay(content);
    QCOMPARE(l.buttons[1].rect, QRect(98, 5, 136, 27));
    QCOMPARE(l.buttons[2].rect.left(), 188 + 52);
    QCOMPARE(l.buttonRow.rect.width(), 324 - 8 + 16);
}

// Buttons and options stop at the first empty caption and drop what follows. Check boxes skip it
// and go on counting, so the third caption keeps number 3, which is also its place in the state
// string.
void TestLayout::emptyCaptionEndsRow()
{
    FormContent content;
    content.buttonsBound = true;
    content.buttons = QStringList {u"Да"_s, QString(), u"Нет"_s};
    QCOMPARE(int(lay(content).buttons.size()), 1);

    content = FormContent();
    content.optionsBound = true;
    content.options = QStringList {u"а"_s, u"б"_s, QString(), u"в"_s};
    QCOMPARE(int(lay(content).options.size()), 2);

    content = FormContent();
    content.checks = QStringList {u"а"_s, QString(), u"в"_s};
    const FormLayout l = lay(content);
    QCOMPARE(int(l.checks.size()), 2);
    QCOMPARE(l.checks[1].number, 3);
}

void TestLayout::clamps()
{
    FormDesign d;
    FormContent content;
    content.listBound = true;
    // 200 rows of 16 pixels would need 3200, so the list runs into its height limit.
    for (int i = 0; i < 200; ++i)
        content.listRows << u"строка"_s;
    FormLayout l = lay(content);
    QCOMPARE(l.list.rect.height(), 480); // 80 % of 600
    QCOMPARE(l.list.rect.width(), 20 + 37); // 20 + 1.03 x 36

    content = FormContent();
    content.listBound = true;
    content.listRows = QStringList {u"а"_s, u"бб"_s};
    QCOMPARE(lay(content).list.rect.height(), (3 + 2) * 16);

    content = FormContent();
    content.poleBound = true;
    // 200 characters ask for 20 + 1.03 x 1200 = 1256 pixels, well past the width limit.
    content.poleChars = 200;
    l = lay(content);
    QCOMPARE(l.pole.rect.width(), 560); // 70 % of 800
    QCOMPARE(services::memberWidth(1000, 10, d.mainWidth), 560);

    content.poleChars = -1; // a value without mask keeps the designed width
    QCOMPARE(lay(content).pole.rect.width(), d.poleWidth);
}

// One character describes one box, counted from 1. An upper-case letter checks the box, a
// lower-case one does not, and D or d also disables it. Of the digits, 0 leaves it unchecked. The
// samples that do not ask for focus are 0, 1, a blank and a character past the end of the string.
void TestLayout::checkStates_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<bool>("focus");
    QTest::newRow("upper letter") << u"X"_s << 1 << true << false << true;
    QTest::newRow("lower letter") << u"x"_s << 1 << false << false << true;
    QTest::newRow("D") << u"D"_s << 1 << true << true << true;
    QTest::newRow("d") << u"d"_s << 1 << false << true << true;
    QTest::newRow("Cyrillic upper") << u"Ж"_s << 1 << true << false << true;
    QTest::newRow("0") << u"0"_s << 1 << false << false << false;
    QTest::newRow("1") << u"1"_s << 1 << true << false << false;
    QTest::newRow("2") << u"2"_s << 1 << true << false << true;
    QTest::newRow("9") << u"9"_s << 1 << true << false << true;
    QTest::newRow("blank") << u" "_s << 1 << false << false << false;
    QTest::newRow("missing") << u"1"_s << 4 << false << false << false;
    QTest::newRow("other sign") << u"*"_s << 1 << false << false << true;
}

void TestLayout::checkStates()
{
    QFETCH(QString, state);
    QFETCH(int, number);
    QFETCH(bool, checked);
    QFETCH(bool, disabled);
    QFETCH(bool, focus);
    const auto s = services::checkStateAt(state, number);
    QCOMPARE(s.checked, checked);
    QCOMPARE(s.disabled, disabled);
    // checkTakesFocus says yes for D and d as well. Passing over disabled boxes is left to the
    // layout, as focusCandidates shows.
    QCOMPARE(services::checkTakesFocus(state, number), focus);
}

void TestLayout::focusCandidates()
{
    FormContent content;
    content.buttonsBound = true;
    content.buttons = QStringList {u"а"_s, u"б"_s, u"в"_s};
    // The last of three buttons is a candidate. Value 1 and a value past the row are not.
    content.buttonValue = 3;
    FormLayout l = lay(content);
    QCOMPARE(l.focus, services::FocusKind::Button);
    QCOMPARE(l.focusNumber, 3);
    content.buttonValue = 1;
    QCOMPARE(lay(content).focus, services::FocusKind::None);
    content.buttonValue = 4; // beyond the row
    QCOMPARE(lay(content).focus, services::FocusKind::None);

    // A check box candidate replaces the button; the lowest number wins.
    content.buttonValue = 2;
    content.checks = numbered(u"к"_s, 6);
    // Boxes 3 and 5 hold a 2 and ask for focus, and 3 is the lower number. The seventh character
    // has no box, as there are six.
    content.checkState = u"0020201"_s;
    l = lay(content);
    QCOMPARE(l.focus, services::FocusKind::Check);
    QCOMPARE(l.focusNumber, 3);

    // Disabled boxes never take it.
    content.checkState = u"0D0d00"_s;
    l = lay(content);
    QCOMPARE(l.focus, services::FocusKind::Button);
    // Box 3 asks for focus through its 2, but the leading backslash in its caption disables it, so
    // either source of disabling is enough.
    content.checks[2] = u"\\к3"_s;
    content.checkState = u"002"_s;
    QCOMPARE(lay(content).focus, services::FocusKind::Button);

    // The edit box is a candidate whenever it is shown.
    FormContent edit;
    edit.editBound = true;
    edit.optionsBound = true;
    edit.options = QStringList {u"а"_s, u"б"_s};
    edit.optionValue = 2;
    l = lay(edit);
    QCOMPARE(l.focus, services::FocusKind::Edit);
    QVERIFY(l.sizable);
    QCOMPARE(l.edit.rect.size(), QSize(450, 300));
}

void TestLayout::percentBar_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("percent");
    QTest::newRow("0") << 0.0 << 0;
    QTest::newRow("40") << 40.0 << 40;
    QTest::newRow("100 fills") << 100.0 << 100;
    // Above 100 the bar starts afresh: 101 - 101 gives 0 and 150 - 101 gives 49, while 100 itself
    // stays full. A negative value is held at 0.
    QTest::newRow("101 empties") << 101.0 << 0;
    QTest::newRow("150") << 150.0 << 49;
    QTest::newRow("negative") << -5.0 << 0;
}

void TestLayout::percentBar()
{
    QFETCH(double, value);
    QFETCH(int, percent);
    QCOMPARE(services::barPercent(value), percent);
}

// Fake metrics stand in for real fonts and no widget is built, so an application object without a
// GUI is enough.
QTEST_GUILESS_MAIN(TestLayout)
#include "tst_layout.moc"
