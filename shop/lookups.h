#pragma once

#include "controls/comboboxall.h"

#include <QString>

namespace engine {
class Session;
}

namespace shop {

// A key list of the shop: a lookup list over one table whose value is the row
// key; its descriptor and order are fixed by its class. It fills itself at
// creation when its workspace is open, else at fill().
class KeyList : public controls::comboboxall
{
public:
    KeyList(const QString &className, const QString &descriptor, bool sorted, QWidget *parent,
        engine::Session *session);
    QString className() const override { return m_class; }
    // A list made before its workspace opened fills itself here.
    void fill();

private:
    QString m_class;
    QString m_pending;
    engine::Session *m_workspace = nullptr;
};

// The eleven key lists. Each reads its table in the given data workspace
// (the current one when null).
#define SHOP_KEY_LIST(name)                                                                        \
    class name : public KeyList                                                                    \
    {                                                                                              \
    public:                                                                                        \
        explicit name(QWidget *parent = nullptr, engine::Session *session = nullptr);              \
    };
SHOP_KEY_LIST(кодкатегор)
SHOP_KEY_LIST(кодстраны)
SHOP_KEY_LIST(кодфирмы)
SHOP_KEY_LIST(кодпоставщ)
SHOP_KEY_LIST(кодклиента)
SHOP_KEY_LIST(кодсотрудн)
SHOP_KEY_LIST(кодопера)
SHOP_KEY_LIST(кодтовара)
SHOP_KEY_LIST(кодпродажи)
SHOP_KEY_LIST(кодзакупки)
SHOP_KEY_LIST(кодпоставк)
#undef SHOP_KEY_LIST

} // namespace shop
