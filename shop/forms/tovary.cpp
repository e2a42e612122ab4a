/*
 * Sets up the goods record form by opening its tables and adding a name memo, three key lists and
 * a date.
 */
#include "shop/forms/tovary.h"

using namespace Qt::StringLiterals;

namespace shop {

TovaryForm::TovaryForm(QWidget *parent)
    : FormWizStd(u"TOVARY"_s, parent)
{
    openData(
        {{u"Товары"_s, true, {}}, {u"Фирма"_s, false, {}}, {u"Категория"_s, false, u"Название"_s},
            {u"Страна"_s, false, {}}, {u"Сотрудники"_s, false, {}}});
    addMemo(u"НАЗВАНИЕ"_s, u"Название"_s, u"Название:"_s);
    // Each list is both widget and control, hence the pointer passed twice; its className() goes
    // along as the input's class.
    const auto list = [this](KeyList *l, const QString &member, const QString &field,
                          const QString &label) {
        const QString cls = l->className();
        l->setObjectName(member);
        addInput(l, l, cls, field, label);
    };
    list(new кодкатегор(this, &session()), u"КОДКАТЕГОР"_s, u"КодКатегор"_s, u"Категория"_s);
    list(new кодстраны(this, &session()), u"КОДСТРАНЫ"_s, u"КодСтраны"_s, u"Страна"_s);
    list(new кодфирмы(this, &session()), u"КОДФИРМЫ"_s, u"КодФирмы"_s, u"Фирма"_s);
    addDate(u"ДАТАИЗГ"_s, u"ДатаИзг"_s, u"Дата изг:"_s);
}

} // namespace shop
