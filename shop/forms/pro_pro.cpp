/*
 * Builds a modeless dialog that edits a sale's header and shows its lines, all bound to a database
 * session the dialog owns. The constructor opens the session, then the two cursors, creates the
 * controls bound to them, and ends in relate(), which narrows the lines cursor to the current
 * sale. The button set works on the lines and reports changes, which refresh the bound controls
 * and the grid. The destructor takes the controls off the session before the session goes.
 */
#include "shop/forms/pro_pro.h"

#include "controls/datebox.h"
#include "controls/recordkit.h"
#include "core/error.h"
#include "engine/cursor.h"
#include "engine/query.h"
#include "runtime/screen.h"
#include "services/grid.h"
#include "services/talkwindow.h"
#include "shop/privatesession.h"
#include "shop/recordform.h"

#include <QGridLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace shop {

ProPro::ProPro(QWidget *parent)
    : QDialog(parent ? parent : runtime::screen())
    , m_session(u"Form1"_s)
{
    setObjectName(u"Form1"_s);
    setWindowTitle(u"ПРОДАЖА"_s);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    // A failure here or at the cursors below leaves the dialog without controls, with m_grid and
    // m_buttons still null.
    if (!m_session.open(databasePath(), engine::OpenMode::Shared, databaseTables())) {
        core::fail(u"Не открыта база данных: "_s + m_session.errorText());
        return;
    }
    Load_Спр(m_session);
    engine::Cursor *lines = m_session.use(u"Продано"_s);
    engine::Cursor *sale = m_session.use(u"Продажа"_s);
    if (!lines || !sale) {
        core::fail(u"Не открыта таблица: "_s + m_session.errorText());
        return;
    }
    lines->setOrder(u"кодпродажи"_s);
    sale->setBuffering(engine::Buffering::Table);
    sale->goTop();

    auto *outer = new QVBoxLayout(this);
    auto *inputs = new QGridLayout;
    outer->addLayout(inputs);
    // box and smart are one control passed twice, as the widget to lay out and as the control to
    // bind to a Продажа field.
    const auto input = [&](QWidget *box, controls::SmartControl *smart, const QString &member,
                           const QString &fieldName, const QString &label, int row) {
        box->setObjectName(member);
        auto *caption = new controls::RecordLabel(label, this);
        caption->setBuddy(box);
        inputs->addWidget(caption, row, 0);
        inputs->addWidget(box, row, 1);
        smart->bindTo(controls::fieldSource(m_session, u"Продажа"_s, fieldName));
    };
    using Kind = controls::RecordField::Kind;
    auto *employee = new controls::RecordField(Kind::Number, this);
    input(employee, employee, u"txtКодсотрудн"_s, u"КодСотрудн"_s, u"Сотрудник:"_s, 0);
    auto *client = new controls::RecordField(Kind::Number, this);
    input(client, client, u"txtКодклиента"_s, u"КодКлиента"_s, u"Клиент:"_s, 1);
    auto *date = new controls::stextboxd(this);
    input(date, date, u"txtДата"_s, u"Дата"_s, u"Дата накладной:"_s, 2);

    m_grid = new services::Grid(this, &m_session);
    m_grid->setObjectName(u"grdПродано"_s);
    const std::pair<const char16_t *, const char16_t *> columns[] = {{u"КодТовара", u"Кодтовара"},
        {u"КолПартий", u"Колпартий"}, {u"Цена", u"Цена"}, {u"СкидкаПроц", u"Скидкапроц"}};
    for (const auto &[fieldName, caption] : columns) {
        services::GridColumn *c = m_grid->addColumn(QString::fromUtf16(fieldName));
        c->setProperty(u"ControlSource"_s, QString::fromUtf16(fieldName));
        c->header()->setProperty(u"Caption"_s, QString::fromUtf16(caption));
    }
    m_grid->setRecordSource(u"Продано"_s);
    outer->addWidget(m_grid, 1);

    m_buttons = new controls::RecordButtonSet(this);
    // The buttons work on the lines, so the sale and its filter stay as they are and the handler
    // below just refreshes what is shown.
    m_buttons->attach(&m_session, u"Продано"_s);
    outer->addWidget(m_buttons);
    connect(m_buttons, &controls::RecordButtonSet::recordChanged, this, [this] {
        controls::refreshBound(this);
        m_grid->refresh();
    });
    connect(m_buttons, &controls::RecordButtonSet::exitRequested, this, &QDialog::close);
    // Must follow the creation of m_grid, which relate() refreshes without a null test.
    relate();
    controls::refreshBound(this);
    resize(520, 420);
}

// m_session is a member, so it is destroyed after this body but before QWidget deletes the child
// controls; whatever is still bound to it has to let go here.
ProPro::~ProPro()
{
    delete m_grid;
    for (auto *w : findChildren<QWidget *>()) {
        if (controls::SmartControl *s = controls::smartControl(w))
            s->unbind();
    }
}

void ProPro::relate()
{
    engine::Cursor *sale = m_session.cursor(u"Продажа"_s);
    engine::Cursor *lines = m_session.cursor(u"Продано"_s);
    if (!sale || !lines)
        return;
    QString error;
    // With a sale keyed 17 the filter reads КодПродажи=17; an empty sale table gives КодПродажи=0
    // instead of reading a key at end of file.
    if (!engine::setFilter(
            *lines, u"КодПродажи="_s + QString::number(sale->eof() ? 0 : sale->key()), &error))
        core::fail(error);
    lines->goTop();
    m_grid->refresh();
}

void registerProPro()
{
    services::registerForm(u"pro_pro"_s, [](const core::Args &) -> std::optional<core::Value> {
        auto *form = new ProPro;
        // No code here deletes the form, so closing it has to.
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
        if (QWidget *s = runtime::screen(); s && s->isVisible())
            form->move(s->geometry().center() - form->rect().center());
        return core::Value(static_cast<QObject *>(form));
    });
}

} // namespace shop
