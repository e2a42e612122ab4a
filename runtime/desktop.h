#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QIcon>
#include <QImage>
#include <QWidget>

namespace runtime {

// Store names of the desktop picture and the corner text.
inline constexpr char16_t kPictureName[] = u"IMAGE_GIF_mdbcflcvdpdghsodgfropghy";
inline constexpr char16_t kCornerTextName[] = u"IMAGE_Label_mdbcflcvdpdghsodgfropghy";

// Stretch modes of the desktop picture.
enum class Stretch { Clip = 0, Isometric = 1, Stretched = 2 };

// The picture control of the desktop: draws its picture clipped at its own
// size, scaled to fit keeping proportions, or stretched to fill. A picture
// prepared ahead (preparePicture) is read off the main thread and drawn once
// it is read; what asks for the picture meanwhile waits for it.
class DesktopPicture : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopPicture(QWidget *parent = nullptr);

    // Reads the picture now; false when the file holds none.
    bool load(const QString &file);
    // Reads the picture off the main thread (see preparePicture).
    void loadLater(const QString &file);
    // The picture is still being read.
    bool isReading() const;
    // The picture is still being read, or scaled for the size it shows at;
    // it is drawn once it is ready.
    bool isPending() const;
    const QImage &image() const;
    Stretch stretch() const { return m_stretch; }
    void setStretch(Stretch mode);
    // Where the picture is drawn inside the control.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setImage(const QImage &image);
    void takeRead() const;
    // Starts scaling the picture to the size it is drawn at, off the main
    // thread (once it is read, when it is still being read).
    void scaleAhead();
    // The scaling under way is for the control's size and stretch mode.
    bool scalingFits() const;

    mutable QImage m_image;
    mutable QFuture<QImage> m_reading;
    QFutureWatcher<QImage> m_watcher;
    QFutureWatcher<QImage> m_scaleWatcher;
    mutable QImage m_scaled; // the picture at the size it was last drawn
    // The picture being scaled for the control at m_scalingArea and
    // m_scalingStretch (null when it is drawn at its own size).
    mutable QFuture<QImage> m_scaling;
    QSize m_scalingArea;
    Stretch m_scalingStretch = Stretch::Clip;
    Stretch m_stretch = Stretch::Clip;
};

// Reads a picture by its content, whatever its file name says.
QImage loadPicture(const QString &file);
// Starts reading a picture off the main thread, so that the desktop picture
// set to the same file later finds it read or under way.
void preparePicture(const QString &file);
// An icon read off the main thread: given at once, its pixels waited for only
// when something first needs them. Null when the file is missing.
QIcon preparedIcon(const QString &file);
// Whether a desktop picture of the window is still being read or scaled.
bool picturesReading(const QWidget *window);

// The main object's desktop picture, its stretch mode and the corner text
// (screen_image, screen_image_stretch, screen_image_text). Writing one
// applies it to the main window at once.
QString screen_image();
void setScreen_image(const QString &file);
int screen_image_stretch();
void setScreen_image_stretch(int mode);
QString screen_image_text();
void setScreen_image_text(const QString &text);

// The program file data: 0 the full name, -1 the date of its last change,
// 1 to 15 a version item, an array receives all items. Null when the program
// file is missing; "Неверный вызов" for any other argument.
core::Value getfileversion(const core::Args &args);
// The program file getfileversion reads; empty for the running program.
void setProgramFile(const QString &path);

// Machine data: ("Память" [, item 1 to 8]) memory figures,
// ("Процессоров") the number of processors.
core::Value getcomputer(const core::Args &args);

} // namespace runtime
