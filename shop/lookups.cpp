/*
 * Gives each key list its class name, row descriptor and sort flag, and loads it through the combo
 * box base once a workspace is open. The constructor parks the descriptor in m_pending and tries
 * fill() at once; a list built before its workspace opened keeps it until fill() is called again.
 */
#include "shop/lookups.h"

#include "engine/session.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace shop {

KeyList::KeyList(const QString &className, const QString &descriptor, bool sorted, QWidget *parent,
    engine::Session *session)
    : controls::comboboxall(parent)
    , m_class(className)
{
    setObjectName(className);
    упорядочить = sorted;
    setSession(session);
    m_workspace = session;
    m_pending = descriptor;
    fill();
}

void KeyList::fill()
{
    // A null workspace is looked up at each call, so a late fill() uses whichever session is
    // current then.
    const engine::Session &s = m_workspace ? *m_workspace : engine::currentSession();
    if (m_pending.isEmpty() || !s.isOpen())
        return;
    // The exchange empties m_pending, so a further fill() stops at the test above and does not
    // load the list twice.
    setRowsource_имя_массива(std::exchange(m_pending, QString()));
}

#define SHOP_KEY_LIST(name, descriptor, sorted)                                                    \
    name::name(QWidget *parent, engine::Session *session)                                          \
        : KeyList(u## #name##_s, descriptor, sorted, parent, session)                              \
    {                                                                                              \
    }
SHOP_KEY_LIST(кодкатегор, u"Категория., название"_s, true)
SHOP_KEY_LIST(кодстраны, u"Страна., страна"_s, true)
SHOP_KEY_LIST(кодфирмы, u"Фирма., Фирма_Наименование()"_s, true)
SHOP_KEY_LIST(кодпоставщ, u"Поставщик., Поставщик_Наименование()"_s, true)
SHOP_KEY_LIST(кодклиента, u"Клиенты., Клиенты_наименование()"_s, true)
SHOP_KEY_LIST(кодсотрудн, u"Сотрудники., Сотрудник_наименование(1)"_s, true)
SHOP_KEY_LIST(кодопера, u"Сотрудники., ФИО(фио)"_s, true)
SHOP_KEY_LIST(кодтовара, u"Товары., Товары_Наименование(4)"_s, true)
SHOP_KEY_LIST(кодпродажи, u"Продажа., Продажа_Наименование()"_s, true)
SHOP_KEY_LIST(кодзакупки, u"Закупка., Закупка_Наименование()"_s, true)
SHOP_KEY_LIST(кодпоставк, u"Поставка., Поставка_Наименование()"_s, false)
#undef SHOP_KEY_LIST

} // namespace shop
