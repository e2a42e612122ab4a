#pragma once

#include "core/value.h"
#include "services/grid.h"

#include <QLineEdit>
#include <QPointer>

namespace controls {

// gtextbox: the text box of a grid column. On getting the focus it takes on
// its column's look for the current row: the properties of
// обновляемыесвойства, each from the column's per-row expression evaluated
// on the record source's current row, else from the column itself (the
// grid's highlight colours for a highlighted row).
class gtextbox : public QLineEdit
{
    Q_OBJECT
public:
    explicit gtextbox(QWidget *parent = nullptr, services::GridColumn *column = nullptr);

    // The comma list of the properties to copy ("*" Font, "(" Color, ")" Control).
    QString обновляемыесвойства =
        QStringLiteral("Fore(,Back(,Alignment,*Name,*Size,*Bold,*Italic,*StrikeThru,*UnderLine");

    services::GridColumn *column() const { return m_column; }
    void setColumn(services::GridColumn *column) { m_column = column; }

    // The focus handler; a non-empty list replaces обновляемыесвойства for
    // this call.
    void takeColumnLook(const QString &list = {});

    // The box's own display properties by name (ForeColor, BackColor,
    // DisabledForeColor, DisabledBackColor, Alignment, FontName, FontSize,
    // FontBold, FontItalic, FontStrikeThru, FontUnderLine); null for others.
    core::Value boxProperty(const QString &name) const;
    bool setBoxProperty(const QString &name, const core::Value &value);

    // Makes the column's control (Text1 when no name is given) a gtextbox.
    static void install(services::GridColumn *column, const QString &control = {});

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    QPointer<services::GridColumn> m_column;
};

} // namespace controls
