/*
 * Puts a grid of document lines under the header inputs and keeps it filtered to the current
 * header. Buttons, keys and a double click all end in lineCommand, which hands the mode to the
 * base's ВыборСтрокиСделан; that one asks this class for the record source and column binding and
 * then calls refreshRows and takeFocus. Lines are stored at once while a new header is still only
 * buffered, so Show_This notes the new header's key and closed removes its lines if the header
 * never reached the table.
 */
#include "shop/forms/documentform.h"

#include "controls/controlcore.h"
#include "core/clock.h"
#include "core/error.h"
#include "engine/cursor.h"
#include "engine/query.h"
#include "services/grid.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace shop {

namespace {

// The pictures of the line buttons: a plus, a cross, an open file; made
// once (the style reads its pictures from files).
QIcon picture(int which, const QWidget *w)
{
    // The number indexes this array, so it must be 0, 1 or 2. The style of the first widget that
    // asks decides the picture for later forms too.
    static QIcon icons[3];
    if (!icons[which].isNull())
        return icons[which];
    if (which == 0) {
        QPixmap p(16, 16);
        p.fill(Qt::transparent);
        QPainter g(&p);
        g.setPen(QPen(QColor(0, 128, 0), 3));
        g.drawLine(8, 2, 8, 14);
        g.drawLine(2, 8, 14, 8);
        icons[0] = QIcon(p);
    } else {
        icons[which] = w->style()->standardIcon(
            which == 1 ? QStyle::SP_DialogDiscardButton : QStyle::SP_DialogOpenButton);
    }
    return icons[which];
}

// The command word may carry the prefix O. and counts in both spellings, whatever the case.
bool viewWord(const QString &word)
{
    return word.compare(u"Смотреть"_s, Qt::CaseInsensitive) == 0
        || word.compare(u"O.Смотреть"_s, Qt::CaseInsensitive) == 0;
}

bool addWord(const QString &word)
{
    return word.compare(u"Добавить"_s, Qt::CaseInsensitive) == 0
        || word.compare(u"O.Добавить"_s, Qt::CaseInsensitive) == 0;
}

} // namespace

DocumentForm::DocumentForm(const Spec &spec, QWidget *parent)
    : FormWizStd(spec.objectName, parent)
    , m_spec(spec)
{
    // The working table is the header, not the first writable table.
    setTag(spec.tables.header);
    // openData asks for the working alias and attaches the record buttons to it, so the tag above
    // must already be set.
    std::vector<Table> tables {{spec.tables.lines, true, {}}, {spec.tables.header, true, {}}};
    for (const QString &t : spec.readOnly)
        tables.push_back({t, false, {}});
    openData(tables);

    auto *area = new QWidget(this);
    area->setObjectName(u"Lines"_s);
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    column->addLayout(row, 1);

    m_grid = new services::Grid(area, &session());
    m_grid->setObjectName(u"Grid1"_s);
    m_grid->setProperty(u"ReadOnly"_s, true);
    m_grid->setProperty(u"AllowCellSelection"_s, false);
    m_grid->setProperty(u"DeleteMark"_s, false);
    m_grid->setProperty(u"RecordMark"_s, false);
    m_grid->setProperty(u"ScrollBars"_s, 2);
    // Room for two text lines: a line spacing of 16 pixels gives a height of 38.
    m_grid->setProperty(u"RowHeight"_s, m_grid->fontMetrics().lineSpacing() * 2 + 6);
    m_grid->setProperty(u"HeaderHeight"_s, m_grid->fontMetrics().lineSpacing() * 2 + 6);
    services::GridColumn *name = m_grid->addColumn(u"Наименование"_s);
    name->setProperty(u"ControlSource"_s, spec.display);
    name->setProperty(u"Width"_s, 0);
    name->setProperty(u"ReadOnly"_s, true);
    name->addControl(u"Edit1"_s, services::GridCellControl::Kind::EditBox);
    name->setProperty(u"CurrentControl"_s, u"Edit1"_s);
    name->header()->setProperty(u"Caption"_s, spec.caption);
    name->header()->setProperty(u"WordWrap"_s, true);
    m_grid->setRecordSource(spec.tables.lines);
    m_grid->setMinimumHeight(m_grid->fontMetrics().lineSpacing() * 12);
    m_grid->setKeyHandler([this](QKeyEvent *e) { return gridKey(e); });
    connect(m_grid, &services::Grid::rowDoubleClicked, this, [this] { lineCommand(0); });
    row->addWidget(m_grid, 1);

    auto *buttons = new QVBoxLayout;
    // The picture number and the command mode are separate: adding has picture 0 but mode 2. The
    // click handler copies mode, because the arguments of this helper are gone by the time of a
    // click.
    const auto button = [&](QPushButton *&b, const QString &member, int which, const QString &tip,
                            int mode) {
        b = new QPushButton(area);
        b->setObjectName(member);
        b->setIcon(picture(which, this));
        b->setToolTip(tip);
        // A click leaves the focus where it was, and without autoDefault Enter in the dialog does
        // not press a line button.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, mode] { lineCommand(mode); });
        buttons->addWidget(b);
    };
    button(m_add, u"Command_Добавить"_s, 0, u"Добавить"_s, 2);
    button(m_delete, u"Command_Удалить"_s, 1, u"Удалить"_s, 3);
    button(m_edit, u"Command_Редактировать"_s, 2, u"Редактировать"_s, 1);
    buttons->addStretch(1);
    row->addLayout(buttons);

    m_hint =
        new QLabel(u"просмотр -Enter,Space;  редактирование - Ctrl-Space;  добавить - +"_s, area);
    m_hint->setObjectName(u"Label1"_s);
    m_hint->setEnabled(false);
    column->addWidget(m_hint);

    // Below the header inputs, above the audit boxes and the record buttons.
    if (auto *outer = qobject_cast<QBoxLayout *>(layout()))
        outer->insertWidget(1, area, 1);

    // However the form closes.
    connect(this, &QDialog::finished, this, [this] { closed(); });
    // Deleting a header deletes its lines too.
    BUTTONSET1()->setClickHandler(u"cmdDelete"_s, [this] { deleteHeader(); });
    resize(520, 520);
}

DocumentForm::~DocumentForm()
{
    // The grid reads the workspace: it goes before the base closes it.
    delete m_grid;
    m_grid = nullptr;
}

// Disabling the buttons does not stop the keys, so m_view is kept as well and lineCommand tests
// it.
void DocumentForm::Init_This()
{
    if (Init_Команда && viewWord(decodeCommand(*Init_Команда).word)) {
        m_view = true;
        for (QPushButton *b : {m_add, m_delete, m_edit})
            b->setEnabled(false);
    }
}

std::optional<bool> DocumentForm::Show_This()
{
    const QString word = Init_Команда ? decodeCommand(*Init_Команда).word : QString();
    if (addWord(word)) {
        if (FieldAdapter *date = field(u"ДАТА"_s))
            date->setValue(core::Value(core::Date {core::today()}));
    }
    engine::Cursor *header = session().cursor(m_spec.tables.header);
    // Zero means there is nothing to tidy up at closing: no header cursor, or a header that is
    // already stored.
    m_newKey = header && header->isNew() ? header->key() : 0;
    // Only after the header's record is settled, since the filter is made from its key.
    relate();
    return true;
}

void DocumentForm::relate()
{
    engine::Cursor *header = session().cursor(m_spec.tables.header);
    engine::Cursor *lines = session().cursor(m_spec.tables.lines);
    if (!header || !lines)
        return;
    // Without a current header the filter asks for key 0 instead of keeping the lines of the
    // header before. With the link field Кодпродажи and key 57 the condition is Кодпродажи=57.
    const qint64 key = header->eof() ? 0 : header->key();
    QString error;
    // The key is a number: the condition holds its digits only.
    if (!engine::setFilter(*lines, m_spec.tables.link + u'=' + QString::number(key), &error))
        core::fail(error);
    // The line that was current may fall outside the new filter, so the cursor moves to the first
    // one that passes before the grid redraws.
    lines->goTop();
    m_grid->refresh();
}

void DocumentForm::lineCommand(int mode)
{
    if (m_view && mode != 0)
        return;
    ВыборСтрокиСделан(mode, *this);
}

bool DocumentForm::gridKey(QKeyEvent *event)
{
    // The keypad flag is masked out, so Enter and plus on the numeric keypad work like those on
    // the main keys.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    int mode = -1;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier)
        mode = 0;
    else if (event->key() == Qt::Key_Space && mods == Qt::NoModifier)
        mode = 0;
    else if (event->key() == Qt::Key_Space && mods == Qt::ControlModifier)
        mode = 1;
    else if (event->key() == Qt::Key_Plus && mods == Qt::NoModifier)
        mode = 2;
    // Other keys are reported as not handled and stay with the grid.
    if (mode < 0)
        return false;
    lineCommand(mode); // view mode ignores edit and add
    return true;
}

QString DocumentForm::recordSource() const { return m_grid->recordSource(); }

// An unknown column gives an empty text, not an error. ВыборСтрокиСделан evaluates this binding to
// show which line is about to be deleted.
QString DocumentForm::columnBinding(const QString &column) const
{
    const services::GridColumn *c = m_grid->column(column);
    return c ? c->controlSource() : QString();
}

void DocumentForm::takeFocus() { m_grid->setFocus(Qt::OtherFocusReason); }

bool DocumentForm::isSaved(qint64 headerKey)
{
    engine::TableDef *def = session().tableDef(m_spec.tables.header);
    if (!def)
        return false;
    // A cursor of its own reads the table as stored, without the buffer.
    engine::Cursor stored(session(), *def, true, false);
    return stored.seekKey(headerKey);
}

void DocumentForm::deleteHeader()
{
    engine::Cursor *header = session().cursor(m_spec.tables.header);
    // The key is read before the deletion, because afterwards the cursor need not stand on that
    // header any more.
    const qint64 key = header && !header->eof() ? header->key() : 0;
    // If the header was not deleted, its lines must stay.
    if (!BUTTONSET1()->ownDelete())
        return;
    removeLinesOf(session(), m_spec.tables, key);
    // The lines are gone already, so closed has nothing left to do for this header.
    m_newKey = 0;
}

void DocumentForm::closed()
{
    // A new header that was reverted or never saved leaves no line behind.
    const qint64 fresh = std::exchange(m_newKey, 0);
    if (fresh != 0 && !isSaved(fresh))
        removeLinesOf(session(), m_spec.tables, fresh);
}

void DocumentForm::refreshRows()
{
    // The cursor is read again before the grid draws, so that a line just written or deleted by
    // ВыборСтрокиСделан shows correctly.
    if (engine::Cursor *lines = session().cursor(m_spec.tables.lines))
        lines->requery();
    m_grid->refresh();
}

} // namespace shop
