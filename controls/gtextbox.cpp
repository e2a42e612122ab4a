/*
 * Gives the text box of a grid column the look of the current row when the box gets the focus.
 * install() puts a maker on the column's control, and the maker builds the box with its column.
 * focusInEvent() then runs takeColumnLook(), which picks a value for each listed property from the
 * column, its per-row expression or the grid. The values reach the widget by name through
 * boxProperty() and setBoxProperty(), which map the names to the palette, alignment and font.
 */
#include "controls/gtextbox.h"

#include "core/error.h"
#include "engine/cursor.h"
#include "engine/query.h"
#include "engine/session.h"
#include "services/grid.h"
#include "services/gridcolumns.h"

using namespace Qt::StringLiterals;

namespace controls {

namespace {

bool same(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Only these two properties have a Disabled twin for takeColumnLook() to fill.
bool isColour(const QString &p) { return same(p, u"ForeColor"_s) || same(p, u"BackColor"_s); }

} // namespace

gtextbox::gtextbox(QWidget *parent, services::GridColumn *column)
    : QLineEdit(parent)
    , m_column(column)
{
}

void gtextbox::install(services::GridColumn *column, const QString &control)
{
    if (!column)
        return;
    services::GridCellControl *c = column->control(control.isEmpty() ? u"Text1"_s : control);
    if (!c)
        c = column->addControl(control, services::GridCellControl::Kind::TextBox);
    // The maker captures nothing and asks the control for its column when the box is built, so it
    // holds no pointer that could go stale.
    c->setMaker(u"gtextbox"_s, [](QWidget *parent, services::GridCellControl *ctl) -> QWidget * {
        return new gtextbox(parent, ctl->column());
    });
}

void gtextbox::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    takeColumnLook();
}

void gtextbox::takeColumnLook(const QString &list)
{
    FW_FRAME("gtextbox.GotFocus");
    // A blank list means the box's own list, and a blank result copies nothing.
    const QString items = list.trimmed().isEmpty() ? обновляемыесвойства : list.trimmed();
    if (items.trimmed().isEmpty() || !m_column)
        return;
    services::Grid *grid = m_column->grid();
    engine::Cursor *source = grid ? grid->recordCursor() : nullptr;
    if (!source)
        return;
    // Highlighting is off only when AllowCellSelection is true and HighlightStyle is 0; with
    // AllowCellSelection false, style 0 still highlights.
    const bool highlight = !grid->property(u"AllowCellSelection"_s).toBool()
        || grid->property(u"HighlightStyle"_s).toInt() != 0;
    const bool disabled = !isEnabled() || isReadOnly() || !m_column->isEditable();
    // Filled at the first per-row expression and kept until the method returns, so the record
    // source is selected once at most, and not at all when no property has an expression.
    std::optional<engine::AreaGuard> guard;
    for (const QString &raw : items.split(u',')) {
        const QString item = raw.trimmed();
        if (item.isEmpty())
            continue;
        const QString p = services::expandPropertyName(item);
        // For ForeColor this reads DynamicForeColor. A non-blank expression wins over both the
        // column's value and the highlight colours.
        const QString expression = m_column->property(u"Dynamic"_s + p).toString();
        core::Value v;
        if (expression.trimmed().isEmpty()) {
            v = m_column->property(p);
            if (highlight && same(p, u"ForeColor"_s))
                v = grid->property(u"HighlightForeColor"_s);
            else if (highlight && same(p, u"BackColor"_s))
                v = grid->property(u"HighlightBackColor"_s);
        } else {
            if (!guard) {
                guard.emplace(grid->session());
                grid->session().select(grid->recordSource());
            }
            const engine::SessionScope scope(grid->session());
            v = engine::evaluateOn(*source, expression);
        }
        // A null result leaves the box's present setting in place.
        if (v.isNull())
            continue;
        // The comparison spares a needless palette or font change, each of which makes Qt update
        // the widget.
        if (!(boxProperty(p) == v))
            setBoxProperty(p, v);
        // Qt paints a disabled widget from the Disabled colour group, so the colour must go there
        // too or the box would turn grey.
        if (isColour(p) && disabled) {
            const QString d = u"Disabled"_s + p;
            if (!(boxProperty(d) == v))
                setBoxProperty(d, v);
        }
    }
}

// Colours are read from the Active group, which stands for Inactive too because setBoxProperty()
// writes both.
core::Value gtextbox::boxProperty(const QString &name) const
{
    const QString n = name.trimmed();
    const QPalette p = palette();
    if (same(n, u"ForeColor"_s))
        return services::rgbNumber(p.color(QPalette::Active, QPalette::Text));
    if (same(n, u"BackColor"_s))
        return services::rgbNumber(p.color(QPalette::Active, QPalette::Base));
    if (same(n, u"DisabledForeColor"_s))
        return services::rgbNumber(p.color(QPalette::Disabled, QPalette::Text));
    if (same(n, u"DisabledBackColor"_s))
        return services::rgbNumber(p.color(QPalette::Disabled, QPalette::Base));
    // 0 is left, 1 right and 2 centre; any other horizontal flag reads as 0.
    if (same(n, u"Alignment"_s)) {
        const Qt::Alignment a = alignment() & Qt::AlignHorizontal_Mask;
        return a == Qt::AlignRight ? 1 : a == Qt::AlignHCenter ? 2 : 0;
    }
    const QFont f = font();
    if (same(n, u"FontName"_s))
        return f.family();
    if (same(n, u"FontSize"_s))
        return f.pointSizeF();
    if (same(n, u"FontBold"_s))
        return f.bold();
    if (same(n, u"FontItalic"_s))
        return f.italic();
    if (same(n, u"FontStrikeThru"_s))
        return f.strikeOut();
    if (same(n, u"FontUnderLine"_s))
        return f.underline();
    return {};
}

// Returns false and changes nothing for an unknown name, an invalid colour or a font size of 0 or
// less.
bool gtextbox::setBoxProperty(const QString &name, const core::Value &value)
{
    const QString n = name.trimmed();
    QPalette p = palette();
    const auto colour = [&](QPalette::ColorGroup g, QPalette::ColorRole r) {
        const QColor c = services::colourOf(value);
        if (!c.isValid())
            return false;
        // Inactive follows Active so that the colour stays when the window loses activation.
        if (g == QPalette::Active) {
            p.setColor(QPalette::Active, r, c);
            p.setColor(QPalette::Inactive, r, c);
        } else {
            p.setColor(g, r, c);
        }
        setPalette(p);
        return true;
    };
    if (same(n, u"ForeColor"_s))
        return colour(QPalette::Active, QPalette::Text);
    if (same(n, u"BackColor"_s))
        return colour(QPalette::Active, QPalette::Base);
    if (same(n, u"DisabledForeColor"_s))
        return colour(QPalette::Disabled, QPalette::Text);
    if (same(n, u"DisabledBackColor"_s))
        return colour(QPalette::Disabled, QPalette::Base);
    if (same(n, u"Alignment"_s)) {
        const int a = int(value.toInt());
        // setAlignment() replaces all flags, so the vertical centring has to be given again.
        setAlignment((a == 1          ? Qt::AlignRight
                             : a == 2 ? Qt::AlignHCenter
                                      : Qt::AlignLeft)
            | Qt::AlignVCenter);
        return true;
    }
    QFont f = font();
    if (same(n, u"FontName"_s))
        f.setFamily(value.toString());
    else if (same(n, u"FontSize"_s) && value.toDouble() > 0)
        f.setPointSizeF(value.toDouble());
    else if (same(n, u"FontBold"_s))
        f.setBold(value.toBool());
    else if (same(n, u"FontItalic"_s))
        f.setItalic(value.toBool());
    else if (same(n, u"FontStrikeThru"_s))
        f.setStrikeOut(value.toBool());
    else if (same(n, u"FontUnderLine"_s))
        f.setUnderline(value.toBool());
    else
        return false;
    setFont(f);
    return true;
}

} // namespace controls
