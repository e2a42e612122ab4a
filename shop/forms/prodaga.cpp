/*
 * Defines two document forms and two line forms and registers them for opening by name. The
 * document forms hand DocumentForm a description of their tables and then add the header inputs;
 * the line forms open their tables themselves with openData() and add their inputs after that.
 * Each line form adapts itself in Show_This() to the command it was opened with, finding its boxes
 * by the object names given in the constructor.
 */
#include "shop/forms/prodaga.h"

#include "controls/smallinputs.h"
#include "shop/forms/pro_pro.h"
#include "shop/lookups.h"

#include <QPlainTextEdit>
#include <QTextCursor>

using namespace Qt::StringLiterals;

namespace shop {

namespace {

// Empty when the form holds no command, so that isWord() then matches none of the words asked for.
QString commandWord(const FormWizStd &form)
{
    return form.Init_Команда ? decodeCommand(*form.Init_Команда).word : QString();
}

bool isWord(const QString &word, const char16_t *wanted)
{
    return word.compare(QString::fromUtf16(wanted), Qt::CaseInsensitive) == 0;
}

} // namespace

// The base is built from this description before the body runs, so the lookup lists can be given
// its session().
Prodaga::Prodaga(QWidget *parent)
    : DocumentForm(
        {u"PRODAGA"_s, {u"Продажа"_s, u"Продано"_s, u"КодПродажи"_s}, u"кодпродажи"_s,
            u"Продано_Наименование()"_s, u"Продано товара"_s,
            {u"Сотрудники"_s, u"Клиенты"_s, u"Фирма"_s, u"Категория"_s, u"Страна"_s, u"Товары"_s}},
        parent)
{
    auto *employee = new кодсотрудн(this, &session());
    employee->setObjectName(u"КОДСОТРУДН"_s);
    addInput(employee, employee, employee->className(), u"КодСотрудн"_s, u"Сотрудник"_s);
    auto *client = new кодклиента(this, &session());
    client->setObjectName(u"КОДКЛИЕНТА"_s);
    addInput(client, client, client->className(), u"КодКлиента"_s, u"Клиент"_s);
    addDate(u"ДАТА"_s, u"Дата"_s, u"Дата документа продажи (накладной)"_s);
}

// Follows Prodaga, with Поставщик in place of Клиенты both in the table list and among the inputs.
Zakupka::Zakupka(QWidget *parent)
    : DocumentForm({u"ZAKUPKA"_s, {u"Закупка"_s, u"Поставка"_s, u"КодЗакупки"_s}, u"кодзакупки"_s,
                       u"Поставка_Наименование()"_s, u"Поставка товара"_s,
                       {u"Сотрудники"_s, u"Поставщик"_s, u"Категория"_s, u"Фирма"_s, u"Страна"_s,
                           u"Товары"_s}},
        parent)
{
    auto *employee = new кодсотрудн(this, &session());
    employee->setObjectName(u"КОДСОТРУДН"_s);
    addInput(employee, employee, employee->className(), u"КодСотрудн"_s, u"Сотрудник"_s);
    auto *supplier = new кодпоставщ(this, &session());
    supplier->setObjectName(u"Кодпоставщ"_s);
    addInput(supplier, supplier, supplier->className(), u"КодПоставщ"_s, u"Поставщик"_s);
    addDate(u"ДАТА"_s, u"Дата"_s, u"Дата закупки партии товаров"_s);
}

ProdanoForm::ProdanoForm(QWidget *parent)
    : FormWizStd(u"PRODANO"_s, parent)
{
    using Kind = controls::RecordField::Kind;
    // Продано, whose fields the inputs below edit, is the one table flagged true; the seven others
    // are flagged false.
    openData({{u"Продано"_s, true, {}}, {u"Продажа"_s, false, {}}, {u"Товары"_s, false, {}},
        {u"Клиенты"_s, false, {}}, {u"Сотрудники"_s, false, {}}, {u"Категория"_s, false, {}},
        {u"Фирма"_s, false, {}}, {u"Страна"_s, false, {}}});
    auto *sale = new кодпродажи(this, &session());
    sale->setObjectName(u"КОДПРОДАЖИ"_s);
    addInput(sale, sale, sale->className(), u"КодПродажи"_s, u"Продажа:"_s);
    auto *goods = new кодтовара(this, &session());
    goods->setObjectName(u"КОДТОВАРА"_s);
    addInput(goods, goods, goods->className(), u"КодТовара"_s, u"Товар:"_s);
    addField(u"КОЛПАРТИЙ"_s, u"КолПартий"_s, u"Количество:"_s, Kind::Number)->setDecimals(0);
    addField(u"СКИДКАПРОЦ"_s, u"СкидкаПроц"_s, u"Скидка %:"_s, Kind::Number, true)->setDecimals(2);
    addField(u"Цена"_s, u"Цена"_s, u"Цена за шт.:"_s, Kind::Number)->setDecimals(2);
}

// Both add commands start the quantity at 1, and O.Добавить also hides the sale box and its label.
// Another word, or none, leaves the form as built. The results of field() and labelOf() are used
// untested, so the names here must match those set in the constructor.
std::optional<bool> ProdanoForm::Show_This()
{
    const QString word = commandWord(*this);
    if (isWord(word, u"Добавить") || isWord(word, u"O.Добавить"))
        field(u"КОЛПАРТИЙ"_s)->setValue(1);
    if (isWord(word, u"O.Добавить")) {
        // The sale is the document's own: its box is not shown.
        field(u"КОДПРОДАЖИ"_s)->setVisible(false);
        labelOf(u"КОДПРОДАЖИ"_s)->hide();
    }
    return true;
}

PostavkaForm::PostavkaForm(QWidget *parent)
    : FormWizStd(u"POSTAVKA"_s, parent)
{
    using Kind = controls::RecordField::Kind;
    openData({{u"Поставка"_s, true, {}}, {u"Товары"_s, false, {}}, {u"Категория"_s, false, {}},
        {u"Фирма"_s, false, {}}, {u"Страна"_s, false, {}}, {u"Сотрудники"_s, false, {}},
        {u"Закупка"_s, false, {}}, {u"Поставщик"_s, false, {}}});
    auto *goods = new кодтовара(this, &session());
    goods->setObjectName(u"КОДТОВАРА"_s);
    addInput(goods, goods, goods->className(), u"КодТовара"_s, u"Товар"_s);
    // Both prices take the same kind of box with two decimals; they differ in name, field and
    // label.
    const auto price = [this](
                           const QString &member, const QString &fieldName, const QString &label) {
        auto *box = new controls::stextbox(this);
        box->setObjectName(member);
        box->setDecimals(2);
        addInput(box, box, {}, fieldName, label);
    };
    price(u"ЦЕНАЗАКУПКИ"_s, u"ЦенаЗакупки"_s, u"Цена закупки:"_s);
    price(u"ЦЕНАРЕАЛИЗАЦИИ"_s, u"ЦенаРеализации"_s, u"Цена реализации"_s);
    addField(u"КОЛШТУКВПАРТИИ"_s, u"КолШтукВпартии"_s, u"Количество"_s, Kind::Number)
        ->setDecimals(0);
    controls::RecordMemo *about = addMemo(u"ОПИСАНИЕ"_s, u"Описание"_s, u"Описание:"_s, true);
    // At most 250 characters, as the field holds.
    connect(about, &QPlainTextEdit::textChanged, about, [about] {
        // setPlainText() fires textChanged again, and the size test ends that second call: 253
        // characters are cut to 250, and the nested call returns at once. The cursor is moved
        // because setPlainText() puts it back at the start.
        const QString t = about->toPlainText();
        if (t.size() <= 250)
            return;
        about->setPlainText(t.left(250));
        about->moveCursor(QTextCursor::End);
    });
    auto *purchase = new кодзакупки(this, &session());
    purchase->setObjectName(u"Кодзакупки"_s);
    addInput(purchase, purchase, purchase->className(), u"КодЗакупки"_s, u"Закупка"_s);
    // The label object gets its own name here, while Show_This() keeps asking labelOf() for it by
    // the box's name.
    labelOf(u"Кодзакупки"_s)->setObjectName(u"Label_КодЗакупки"_s);
}

// Works as in ProdanoForm, with 1 going into КОЛШТУКВПАРТИИ and the purchase box being the one
// hidden.
std::optional<bool> PostavkaForm::Show_This()
{
    const QString word = commandWord(*this);
    if (isWord(word, u"Добавить") || isWord(word, u"O.Добавить"))
        field(u"КОЛШТУКВПАРТИИ"_s)->setValue(1);
    if (isWord(word, u"O.Добавить")) {
        field(u"Кодзакупки"_s)->setVisible(false);
        labelOf(u"Кодзакупки"_s)->hide();
    }
    return true;
}

// The factories build a new parentless form on each call.
void registerDocumentForms()
{
    registerRecordForm(u"Prodaga"_s, [] { return new Prodaga; });
    registerRecordForm(u"Zakupka"_s, [] { return new Zakupka; });
    registerRecordForm(u"Prodano"_s, [] { return new ProdanoForm; });
    registerRecordForm(u"Postavka"_s, [] { return new PostavkaForm; });
    registerProPro();
}

} // namespace shop
