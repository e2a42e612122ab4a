/*
 * Runs a dialog in which up to three fields of a table are paired with new values, and returns
 * them as one update list. open() reads the table's structure and fills m_fields with the names on
 * offer and m_scatter with empty values. Choosing a name runs fieldChosen(), which prepares the
 * box beside it; okClicked() parses the boxes and leaves the list in the form's tag, which
 * UpdateFields() reads after the modal loop.
 */
#include "shop/forms/updatefields.h"

#include "controls/comboboxall.h"
#include "core/array.h"
#include "core/error.h"
#include "core/notice.h"
#include "engine/cursor.h"
#include "runtime/guard.h"
#include "services/beeper.h"
#include "services/browsewindow.h"
#include "shop/catalogue.h"
#include "shop/queryaction.h"
#include "shop/schema.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace shop {

namespace {

// Field names as the dialog shows them: a capital first letter, the rest
// in lower case.
QString shownName(const QString &field) { return field.left(1).toUpper() + field.mid(1).toLower(); }

// The text a value box shows for a field's empty value (zero blank).
QString blankText(const core::Value &v)
{
    // Numbers, dates and other values that are not text give an empty box.
    if (v.isText())
        return v.toString().trimmed();
    return QString();
}

// A text as it can be stored: half of a surrogate pair becomes the
// replacement character.
QString storable(QString text)
{
    // A valid pair is stepped over whole by the extra ++i, or its low half would be met alone on
    // the next turn and replaced.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (ch.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

// Selects the whole text of a value box when it is entered.
class SelectOnEntry : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The selection waits for the event loop because the mouse press that brings the focus
        // goes on to place the cursor, which would undo it. With edit as context the timer lapses
        // if the box is deleted.
        if (event->type() == QEvent::FocusIn)
            if (auto *edit = qobject_cast<QLineEdit *>(watched))
                QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

UpdateFieldsForm::UpdateFieldsForm(QWidget *parent)
    : FormPrivateSession(parent)
{
    setObjectName(u"UpdateFields"_s);
    setWindowTitle(u"Выбор полей и значений для обновления"_s);
    m_fields = core::FwArray::create();
    m_scatter = core::FwObject::create();
    // open() later fills this same m_fields in place, and the combos are given it by the property
    // name set here, so both texts must match.
    setProperty("МассивПолей", QVariant::fromValue(core::Value(m_fields)));
    // ReadOnly is enough: the dialog reads the table structure and hands back text, and writes no
    // record.
    if (!openData(databasePath(), engine::OpenMode::ReadOnly, {u"Поставка"_s, u"Продано"_s}))
        core::fail(u"Не открыта база данных: "_s + session().errorText());

    auto *grid = new QGridLayout(this);
    auto *selectOnEntry = new SelectOnEntry(this);
    for (int i = 0; i < 3; ++i) {
        auto *combo = new controls::comboboxall(this);
        combo->setObjectName(u"Combo%1"_s.arg(i + 1));
        combo->setTag(u"Text%1"_s.arg(i + 1));
        combo->setSession(&session());
        combo->упорядочить = true;
        auto *box = new QLineEdit(this);
        box->setObjectName(u"Text%1"_s.arg(i + 1));
        box->setEnabled(false);
        box->installEventFilter(selectOnEntry);
        connect(combo, &controls::comboboxspace::userChanged, this, [this, i] { fieldChosen(i); });
        grid->addWidget(combo, i, 0);
        grid->addWidget(box, i, 1);
        m_combos[std::size_t(i)] = combo;
        m_boxes[std::size_t(i)] = box;
    }
    grid->setColumnStretch(1, 1);
    m_ok = new QPushButton(u"OK"_s, this);
    m_ok->setObjectName(u"OK"_s);
    m_ok->setFocusPolicy(Qt::ClickFocus);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &UpdateFieldsForm::okClicked);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(выход());
    grid->addLayout(buttons, 3, 0, 1, 2);
    resize(520, sizeHint().height());
}

bool UpdateFieldsForm::open(const QString &alias)
{
    FW_FRAME("UpdateFields.Init");
    const engine::AreaGuard former(session());
    m_table = catalogueRow(alias);
    if (m_table == 0)
        return false;
    m_alias = catalogueText(m_table, u"Alias"_s);
    // The constructor opened just Поставка and Продано, so another catalogue table has no cursor
    // here and is refused, with m_table set back to 0.
    engine::Cursor *c = session().cursor(m_alias);
    if (!c) {
        core::fail(u"Таблица "_s + m_alias + u" не может быть изменена в этом окне"_s);
        m_table = 0;
        return false;
    }
    session().select(m_alias);
    // def may be null; the first field is then still kept out as the key.
    const TableDef *def = table(c->tableName());
    m_scatter = core::FwObject::create();
    QStringList names;
    for (int i = 0; i < c->fieldCount(); ++i) {
        const engine::Field &f = c->table().field(i);
        m_scatter->set(f.name, f.emptyValue());
        // Neither the key nor the audit stamp may be set for many rows.
        const bool key = i == 0 || (def && f.name.compare(def->key(), Qt::CaseInsensitive) == 0);
        const bool audit = f.name.compare(kAuditOperator, Qt::CaseInsensitive) == 0
            || f.name.compare(kAuditTime, Qt::CaseInsensitive) == 0;
        if (!key && !audit)
            names << shownName(f.name);
    }
    m_fields->resize(int(names.size()), 0);
    // The array counts from 1: names.at(0) becomes element 1, and a combo's numeric value is used
    // as that index.
    for (int i = 0; i < names.size(); ++i)
        m_fields->set(i + 1, names.at(i));
    for (controls::comboboxall *combo : m_combos) {
        if (!combo->tag().isEmpty())
            combo->setRowsource_имя_массива(u"МассивПолей"_s);
    }
    return true;
}

// Picking a field overwrites what was typed in the row with the field's empty value; a value that
// is not a valid position, such as 0, clears and disables the box.
void UpdateFieldsForm::fieldChosen(int i)
{
    QLineEdit *box = m_boxes.at(std::size_t(i));
    const core::Value pos = m_combos.at(std::size_t(i))->value();
    const int n = pos.isNumeric() ? int(pos.toInt()) : 0;
    if (n >= 1 && m_fields->validIndex(n)) {
        box->setText(blankText(m_scatter->get(m_fields->at(n).toString())));
        box->setEnabled(true);
    } else {
        box->clear();
        box->setEnabled(false);
    }
}

// Rows without a field are skipped, and the tag is set after the last row has parsed, so a bad
// value keeps the dialog open without a partial result. Choosing Цена and Скидкапроц gives two
// Field=literal items joined by a comma and a space; no choice gives empty text.
void UpdateFieldsForm::okClicked()
{
    engine::Cursor *c = session().cursor(m_alias);
    QStringList items;
    for (std::size_t i = 0; i < m_combos.size() && c; ++i) {
        const core::Value pos = m_combos[i]->value();
        const int n = pos.isNumeric() ? int(pos.toInt()) : 0;
        if (n < 1 || !m_fields->validIndex(n))
            continue;
        const QString name = m_fields->at(n).toString();
        const int field = c->fieldIndex(name);
        core::Value typed;
        QString error;
        // A negative index stops the test before parsing and leaves error empty, which selects the
        // "Нет поля" message.
        if (field < 0
            || !services::parseFieldText(*c, field, storable(m_boxes[i]->text()), typed, &error)) {
            // The user mends one value; nothing typed is lost.
            core::showNotice(error.isEmpty() ? u"Нет поля "_s + name : error);
            services::BEEPER(0.1);
            m_boxes[i]->setFocus(Qt::OtherFocusReason);
            return;
        }
        items << name + u'=' + updateLiteral(typed);
    }
    setTag(items.join(u", "_s));
    выход()->click();
}

QString UpdateFields(const QString &alias)
{
    FW_FRAME("UpdateFields");
    UpdateFieldsForm form;
    if (!form.open(alias))
        return {};
    // The form lives on the stack, so its tag can still be read once the modal loop ends.
    runtime::execModal(&form);
    return form.tag();
}

} // namespace shop
