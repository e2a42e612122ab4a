// Lays out a fresh program folder: the configuration file, the folders the
// program expects, its pictures, the report layouts and the empty database. An existing folder
// keeps what it holds.
#include "office/reportlayouts.h"
#include "shop/codeexample.h"
#include "shop/database.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

const QString kShop = u"Магазин \"Тривель\""_s;

QImage picture(QSize size, QColor top, QColor bottom, const QString &text, int pointSize)
{
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(img.rect(), g);
    QFont font(u"DejaVu Sans"_s);
    font.setPointSize(pointSize);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(40, 40, 70));
    p.drawText(img.rect(), Qt::AlignCenter | Qt::TextWordWrap, text);
    return img;
}

QImage icon()
{
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(60, 110, 170));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(img.rect().adjusted(1, 1, -1, -1), 6, 6);
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(22);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(img.rect(), Qt::AlignCenter, u"Т"_s);
    return img;
}

// Writes a picture unless the file is there. Qt writes no GIF: the splash
// holds PNG data, and the program reads pictures by their content.
bool writePicture(const QString &file, const QImage &img, const char *format)
{
    if (QFile::exists(file))
        return true;
    return img.save(file, format);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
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
    const bool pictures = writePicture(root.filePath(u"a.ico"_s), icon(), "ICO")
        && writePicture(root.filePath(u"USRW/A_.GIF"_s),
            picture({640, 400}, QColor(250, 244, 214), QColor(222, 205, 150), kShop, 36), "PNG")
        && writePicture(root.filePath(u"USRW/SD.JPG"_s),
            picture({1024, 768}, QColor(226, 236, 246), QColor(170, 192, 218), kShop, 48), "JPG");
    if (!pictures) {
        QTextStream(stderr) << "cannot write the pictures in " << root.absolutePath() << '\n';
        return 1;
    }
    // The code example for administrators.
    if (!shop::writeCodeExample(root.filePath(u"USRW/ZZZ"_s))) {
        QTextStream(stderr) << "cannot write " << root.filePath(u"USRW/ZZZ"_s) << '\n';
        return 1;
    }
    // The report layouts; a layout the shop has edited is kept.
    if (QString error; !office::writeStandardReportLayouts(root.absolutePath(), &error)) {
        QTextStream(stderr) << error << '\n';
        return 1;
    }
    // The empty database; an existing one keeps its data.
    const QString db = root.filePath(shop::kDatabaseFile);
    if (!QFile::exists(db)) {
        QString error;
        if (!shop::createDatabase(db, &error)) {
            QTextStream(stderr) << "cannot create " << db << ": " << error << '\n';
            return 1;
        }
    }
    return 0;
}
