// Lays out a fresh program folder: the configuration file and the folders the
// program expects. An existing folder keeps what it holds.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: shopsetup PROGRAM_FOLDER\n";
        return 2;
    }
    QDir root(args.at(1));
    if (!root.mkpath(u"."_s) || !root.mkpath(u"DATA"_s) || !root.mkpath(u"USRW"_s)) {
        QTextStream(stderr) << "cannot create " << root.absolutePath() << '\n';
        return 1;
    }
    QFile config(root.filePath(u"CONFIG.ZTN"_s));
    if (!config.exists()) {
        if (!config.open(QIODevice::WriteOnly)) {
            QTextStream(stderr) << "cannot write " << config.fileName() << '\n';
            return 1;
        }
        config.write("\r\n");
    }
    return 0;
}
