#pragma once

#include <QMainWindow>

namespace runtime {

// The client area of the main window: the desktop picture and the corner
// text lie on it, behind every form.
class Desktop : public QWidget
{
    Q_OBJECT
public:
    explicit Desktop(QWidget *parent = nullptr);

signals:
    void resized();

protected:
    void resizeEvent(QResizeEvent *event) override;
};

// The main window (_SCREEN). Its client area shows the desktop picture; the
// main object hangs on it.
class Screen : public QMainWindow
{
    Q_OBJECT
public:
    explicit Screen(QWidget *parent = nullptr);
    ~Screen() override;

    bool autoCenter() const { return m_autoCenter; }
    void setAutoCenter(bool on);
    // Centres the window on its screen.
    void centre();
    // The client area, created on first use.
    Desktop *desktop();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool m_autoCenter = false;
};

// The one main window, or null before it exists.
Screen *screen();

} // namespace runtime
