#include "shop/starterl.h"

#include "core/vars.h"
#include "runtime/desktop.h"
#include "runtime/firstpaint.h"
#include "runtime/screen.h"
#include "runtime/start.h"
#include "shop/chart.h"
#include "shop/defglobb.h"
#include "shop/display.h"
#include "shop/forms/main.h"
#include "shop/forms/zaprosy.h"
#include "shop/mainmenu.h"

using namespace Qt::StringLiterals;

namespace shop {

namespace {

bool beginsWith(const QString &key, const QString &word)
{
    return key.startsWith(word, Qt::CaseInsensitive);
}

bool wholeWord(const QString &key, const QString &word)
{
    return key.compare(word, Qt::CaseInsensitive) == 0
        || key.startsWith(word + u' ', Qt::CaseInsensitive);
}

void setShopCaption()
{
    if (runtime::Screen *s = runtime::screen())
        s->setWindowTitle(QString::fromUtf16(kShopCaption));
}

core::Value splash()
{
    runtime::Screen *s = runtime::screen();
    if (!s)
        return true;
    s->setUpdatesEnabled(false);
    s->setWindowIcon(runtime::preparedIcon(u"a.ico"_s));
    s->resize(640, 480);
    s->setAutoCenter(true);
    // Both pictures are read off the main thread: start-up goes on meanwhile,
    // and each is drawn once it is read.
    runtime::preparePicture(u"USRW\\A_.GIF"_s);
    runtime::preparePicture(u"USRW\\SD.JPG"_s);
    runtime::setScreen_image(u"USRW\\A_.GIF"_s);
    setShopCaption();
    s->setUpdatesEnabled(true);
    return true;
}

} // namespace

core::Value starterl(const core::Args &args)
{
    if (args.isEmpty()) {
        core::vars().set(u"progmode"_s, 1);
        return {};
    }
    if (!args[0].isText())
        return {};
    const QString key = args[0].toString();
    if (wholeWord(key, u"_SCREEN.Заставка"_s))
        return splash();
    if (wholeWord(key, u"_SCREEN"_s)) {
        runtime::setScreen_image(u"USRW\\SD.JPG"_s);
        runtime::setScreen_image_stretch(1);
        return {};
    }
    if (beginsWith(key, u"_SCREEN.Caption"_s)) {
        if (args.size() == 1)
            setShopCaption();
        return {};
    }
    if (beginsWith(key, u"_SCREEN.Icon"_s))
        return true;
    // The shop's routines are linked in: loading the procedure library makes
    // its functions known to the expression language.
    if (beginsWith(key, u"SET PROCEDURE"_s)) {
        registerDisplayFunctions();
        registerChartFunctions();
        return {};
    }
    // The class library: the forms become known by their names.
    if (beginsWith(key, u"SET CLASSLIB"_s)) {
        registerShopForms();
        registerQueryForms();
        return {};
    }
    const core::Value progmode = core::vars().get(u"progmode"_s);
    if (beginsWith(key, u"Ник пользователя"_s)) {
        const core::Value name = defglobb({progmode});
        return name.isText() && !name.toString().isEmpty() ? name : core::Value();
    }
    if (beginsWith(key, u"BASE OPEN"_s))
        return open_db({progmode}).toBool();
    if (beginsWith(key, u"BEFORE QUIT"_s)) {
        open_db({});
        defglobb({});
        return {};
    }
    // After the opening the operator's own settings come back, and the main
    // menu fills the bar that start-up lays out next.
    if (beginsWith(key, u"AFTER OPEN"_s)) {
        restoreOperatorSettings();
        runtime::setMainMenuProgram(MAINMENU);
        return {};
    }
    if (beginsWith(key, u"FIRST START"_s)) {
        // The browser opens once the main window has been drawn.
        runtime::afterFirstPaint(runtime::screen(), [] { Main(u"Товары"_s); });
        return {};
    }
    return {};
}

} // namespace shop
