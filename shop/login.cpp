#include "shop/login.h"

#include "core/array.h"
#include "core/literal.h"
#include "engine/cursor.h"
#include "engine/query.h"
#include "platform/codepages.h"
#include "runtime/guard.h"
#include "services/autoform.h"
#include "services/beeper.h"
#include "services/netnames.h"
#include "services/notice.h"
#include "shop/catalogue.h"
#include "shop/defglobb.h"
#include "shop/schema.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cmath>

using namespace Qt::StringLiterals;

namespace shop {

namespace {

const QString kEmployees = u"Сотрудники"_s;

core::Value recordOf(const engine::Cursor &c)
{
    core::PlainRef rec = core::FwObject::create();
    for (int i = 0; i < c.fieldCount(); ++i)
        rec->set(c.table().field(i).name, c.value(i));
    return rec;
}

// The key of the first employee by name who may log in, or 0.
qint64 firstOperator(engine::Cursor &c)
{
    c.setOrder(u"ФИО"_s);
    for (bool ok = c.goTop(); ok && !c.eof(); ok = c.skip()) {
        if (isOperatorType(c.value(u"ТипОпера"_s)))
            return c.key();
    }
    return 0;
}

// Whether any employee has a type above 0. A type outside the known ones
// (say 7) may not log in, but it does not make the database a fresh one
// either: the bootstrap operator is given only when no row has a type.
bool anyTypeAboveZero(engine::Cursor &c)
{
    for (bool ok = c.goTop(); ok && !c.eof(); ok = c.skip()) {
        const core::Value type = c.value(u"ТипОпера"_s);
        if (type.isNumeric() && type.toDouble() > 0)
            return true;
    }
    return false;
}

} // namespace

bool isOperatorType(const core::Value &type)
{
    if (!type.isNumeric())
        return false;
    const double t = type.toDouble();
    return t == std::trunc(t) && t >= 1 && t <= ТипОпера({}).toDouble();
}

core::Value bootstrapOperator()
{
    core::PlainRef rec = core::FwObject::create();
    const TableDef *t = table(kEmployees);
    for (const FieldDef &f : t->fields) {
        core::Value empty;
        switch (f.kind) {
        case FieldKind::Key:
        case FieldKind::Link:
        case FieldKind::Whole:
        case FieldKind::Money:
            empty = 0;
            break;
        case FieldKind::Date:
            empty = core::Value::emptyDate();
            break;
        case FieldKind::DateTime:
            empty = core::Value::emptyDateTime();
            break;
        case FieldKind::Chars:
        case FieldKind::Text:
            empty = QString();
            break;
        }
        rec->set(f.name, empty);
    }
    rec->set(u"КодСотрудн"_s, kBootstrapKey);
    rec->set(u"ФИО"_s, u"SYSTEM OPERATOR"_s);
    rec->set(u"ТипОпера"_s, 3);
    return rec;
}

double passwordSignature(const QString &typed)
{
    const QString text = typed.trimmed().toUpper();
    return text.isEmpty() ? 0.0 : double(services::iSYS2007(text));
}

QChar unsignableChar(const QString &password)
{
    for (QChar ch : password) {
        const QString one(ch);
        const QString upper = one.toUpper();
        if (platform::decode(platform::encode(one)) != one
            || platform::decode(platform::encode(upper)) != upper)
            return ch;
    }
    return {};
}

QString unsignableCharRefusal(QChar ch)
{
    return u"Знак «"_s + ch
        + u"» нельзя использовать в пароле: допустимы русские и латинские буквы, "_s
          u"цифры и знаки клавиатуры."_s;
}

Password::Password(QWidget *parent)
    : FormPrivateSession(parent)
{
    setObjectName(u"Password"_s);
    setWindowTitle(u"Вход в программу"_s);
    setModal(true);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // The data first: the operator list fills itself from it.
    if (openData(databasePath(), engine::OpenMode::ReadOnly, {kEmployees})) {
        setTag(kEmployees);
        session().select(kEmployees);
    }

    auto *label1 = new QLabel(u"Оператор"_s, this);
    label1->setObjectName(u"Label1"_s);
    m_list = new кодопера(this, session().isOpen() ? &session() : nullptr);
    m_list->setObjectName(u"КодСотрудн"_s);
    m_list->setMinimumWidth(360);
    auto *label2 = new QLabel(u"Пароль"_s, this);
    label2->setObjectName(u"Label2"_s);
    m_password = new QLineEdit(this);
    m_password->setObjectName(u"Text_пароль"_s);
    m_password->setMaxLength(20);
    services::setPasswordBox(m_password);
    m_password->installEventFilter(this);
    m_ok = new QPushButton(u"O'K"_s, this);
    m_ok->setObjectName(u"Command_OK"_s);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &Password::accept);

    auto *grid = new QGridLayout(this);
    grid->addWidget(label1, 0, 0);
    grid->addWidget(m_list, 0, 1);
    grid->addWidget(label2, 1, 0);
    grid->addWidget(m_password, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(выход());
    grid->addLayout(buttons, 2, 0, 1, 2);
    setTabOrder(m_list, m_password);
    setTabOrder(m_password, m_ok);

    if (!session().isOpen())
        return;
    m_list->setRowsource_имя_массива(u"Сотрудники., ОператорПрограммы(1)"_s);
    engine::Cursor *employees = session().cursor(kEmployees);
    m_operatorExists = anyTypeAboveZero(*employees);
    // The first operator in name order who may log in is preselected.
    if (const qint64 key = firstOperator(*employees))
        m_list->setValue(double(key));
    m_list->setFocus();
}

bool Password::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        activated();
    return FormPrivateSession::event(event);
}

void Password::showEvent(QShowEvent *event)
{
    FormPrivateSession::showEvent(event);
    // A window manager may never activate the form: the first show counts.
    QTimer::singleShot(0, this, [this] { activated(); });
}

bool Password::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_password
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonRelease))
        QTimer::singleShot(0, m_password, &QLineEdit::selectAll);
    return FormPrivateSession::eventFilter(watched, event);
}

void Password::activated()
{
    if (m_activated)
        return;
    m_activated = true;
    // The bootstrap operator only over a database that opened and holds no
    // operator; a form without its data closes with nobody.
    if (!session().isOpen()) {
        finish();
    } else if (!m_operatorExists) {
        m_result = bootstrapOperator();
        finish();
    }
}

void Password::finish() { выход()->click(); }

void Password::accept()
{
    const double key = m_list->value().isNumeric() ? m_list->value().toDouble() : 0.0;
    engine::Cursor *c = session().cursor(kEmployees);
    if (c)
        c->requery(); // another workstation may have changed the row
    if (c && key > 0 && c->seekKey(qint64(key))) {
        const core::Value stored = c->value(u"Пароль"_s);
        const QString text = m_password->text().trimmed().toUpper();
        // Such a character signs as any other one outside the code page
        // would: the password is refused, never matched.
        const QChar bad = unsignableChar(m_password->text());
        const bool noSignature = stored.isNull() || stored.isEmpty();
        const bool accepted = bad.isNull()
            && ((noSignature && text.isEmpty())
                || (!noSignature && stored.toDouble() == double(services::iSYS2007(text))));
        if (!accepted) {
            services::notice(bad.isNull() ? u"Неверный пароль"_s : unsignableCharRefusal(bad),
                services::NoticeWait::none(), 0.1);
            // Typing replaces the wrong password, as after a click on the box.
            m_password->setFocus();
            m_password->selectAll();
            return;
        }
        // A type outside 1 to 3 never logs in, whatever its password.
        const core::Value type = c->value(u"ТипОпера"_s);
        if (!isOperatorType(type)) {
            services::notice(u"Недопустимый уровень доступа оператора: "_s
                    + core::VALTOTIP(type, u"C"_s).toString(),
                services::NoticeWait::none(), 3);
            m_list->setFocus();
            return;
        }
        m_result = recordOf(*c);
        services::BEEPER(0.9);
        finish();
        return;
    }
    // The notice is read while the form is still up: once it closes, start-up
    // ends at once and the notice would go with it.
    const QString text =
        u"Ошибка поиска УН "_s + core::VALTOTIP(core::Value(key), u"C"_s).toString();
    const double wait = refusalWait();
    services::notice(
        text, wait > 0 ? services::NoticeWait::forSeconds(wait) : services::NoticeWait::none(), 3);
    finish();
}

core::Value Opera_PWRD()
{
    // Nobody may log in: the form would close at its first activation, so
    // over the main workspace's open database it is not built at all.
    engine::Session &main = engine::defaultSession();
    if (engine::TableDef *def = main.isOpen() ? main.tableDef(kEmployees) : nullptr) {
        engine::Cursor c(main, *def, true, false);
        c.setShowDeleted(false);
        if (!anyTypeAboveZero(c))
            return bootstrapOperator();
    }
    Password form;
    if (!form.operatorExists() && form.session().isOpen())
        return bootstrapOperator();
    runtime::execModal(&form);
    return form.RetValue();
}

} // namespace shop
