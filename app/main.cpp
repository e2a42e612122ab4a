#include "runtime/dispatcher.h"
#include "runtime/guard.h"
#include "runtime/start.h"
#include "shop/starterl.h"

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    runtime::Application app(argc, argv);
    app.setApplicationName(u"shopbooks"_s);
    runtime::setAnswerProcedure(shop::starterl);
    return runtime::start(app.arguments().mid(1));
}
