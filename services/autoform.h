#pragma once

#include "core/value.h"
#include "services/layout.h"

#include <QDialog>
#include <QPointer>

#include <array>
#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QFrame;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace services {

// A caller's variable that a member of the dialog form is bound to. The form
// keeps only a weak reference: a variable that no longer exists is skipped.
using Var = std::shared_ptr<core::Value>;
inline Var makeVar(core::Value v = {}) { return std::make_shared<core::Value>(std::move(v)); }

// What the text box POLE edits.
enum class PoleKind { Text, Number, Date };

// A password box: each typed character is shown as "*", whatever the style
// would draw (on) or the text itself again (off).
void setPasswordBox(QLineEdit *box, bool on = true);

// The one general dialog window: it lays itself out from the members a caller
// filled and bound, shows them and writes the user's answers into the bound
// variables. Esc and the close box leave null in every variable of a shown
// member.
class AutoForm : public QDialog
{
    Q_OBJECT
public:
    explicit AutoForm(QWidget *parent = nullptr);
    ~AutoForm() override;

    // The message text printed at the top (the form's Tag).
    void setMessage(const QString &text);
    QString message() const { return m_message; }
    // Virtual Top and Left on the main window; 0 centres along that axis.
    void setPosition(int top, int left);
    int top() const { return m_top; }
    int left() const { return m_left; }

    // Buttons 1..9 and options 1..32, captions in the caption format.
    void setButtonCaption(int number, const QString &caption);
    void bindButtons(const Var &var);
    // The row keeps its distance from the bottom edge when the form is resized.
    void anchorButtons();
    void setOptionCaption(int number, const QString &caption);
    void bindOptions(const Var &var);
    // Caption of check box n (1..29); other numbers are dropped.
    void initCheck(const QString &caption, int number);
    // The check state text variable; assigning it loads the boxes' states.
    void setControlSourceCheck(const Var &var);
    // The list: one shown text and one bound value per row.
    void bindList(const Var &var, const QStringList &rows, const std::vector<core::Value> &values,
        const QString &label = {});
    void bindSpinner(const Var &var, const QString &label = {});
    // kind says how the text is read back; chars is the width to measure
    // (-1: the designed width).
    void bindPole(const Var &var, PoleKind kind, const QString &label = {}, int chars = -1);
    void setPoleMask(const QString &qtMask);
    void setPoleMaxLength(int n);
    void setPolePassword(bool on);
    void bindEdit(const Var &var, const QString &label = {}, bool readOnly = false);
    void bindPercent(const Var &var, const QString &label = {});
    void setFieldsEnabled(bool on);
    void setSizable(bool on) { m_callerSizable = on; }

    // Show: modal runs until released and returns; modeless returns at once.
    // The form is laid out once, at its first showing.
    void showModal();
    void showModeless();
    // The repaint: label, message and bar are drawn again from the members.
    void refreshForm();
    // The percent box's value, for the progress window.
    void setPercent(double value, const Var &var);
    // Release the form (as Enter does, keeping the edited values).
    void release();
    bool isReleased() const { return m_released; }
    // After release the form deletes itself unless told otherwise.
    void setDeleteOnRelease(bool on) { m_deleteOnRelease = on; }

    const FormLayout &formLayout() const { return m_layout; }
    bool isLaidOut() const { return m_laidOut; }

signals:
    void released();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void reject() override;

private:
    void layOut();
    void cancel();
    void applyCaption(QWidget *w, const CaptionFormat &f);
    void loadChecks();
    void checkToggled(int number, bool checked);
    void poleEdited();
    void placeOnScreen();
    void giveFocus();
    void passwordClick(int key, const QString &text);
    FormContent content() const;

    QString m_message;
    int m_top = 0;
    int m_left = 0;
    bool m_laidOut = false;
    bool m_released = false;
    bool m_deleteOnRelease = true;
    bool m_callerSizable = false;
    bool m_anchorButtons = false;
    bool m_loading = false;
    bool m_activated = false;
    FormLayout m_layout;
    QSize m_laidOutSize;

    QWidget *m_cgroup = nullptr;
    std::array<QPushButton *, 9> m_buttons {};
    QStringList m_buttonCaptions;
    std::weak_ptr<core::Value> m_buttonVar;
    bool m_buttonsBound = false;

    QWidget *m_ogroup = nullptr;
    QButtonGroup *m_optionGroup = nullptr;
    std::array<QRadioButton *, 32> m_options {};
    QStringList m_optionCaptions;
    std::weak_ptr<core::Value> m_optionVar;
    bool m_optionsBound = false;

    std::array<QCheckBox *, 29> m_checks {};
    QStringList m_checkCaptions;
    std::weak_ptr<core::Value> m_checkVar;
    bool m_checkBound = false;

    QListWidget *m_list = nullptr;
    std::vector<core::Value> m_listValues;
    std::weak_ptr<core::Value> m_listVar;
    bool m_listBound = false;
    QString m_listLabel;

    QSpinBox *m_spinner = nullptr;
    std::weak_ptr<core::Value> m_spinnerVar;
    bool m_spinnerBound = false;
    QString m_spinnerLabel;

    QLineEdit *m_pole = nullptr;
    std::weak_ptr<core::Value> m_poleVar;
    bool m_poleBound = false;
    PoleKind m_poleKind = PoleKind::Text;
    int m_poleChars = -1;
    QString m_poleLabel;

    QPlainTextEdit *m_edit = nullptr;
    std::weak_ptr<core::Value> m_editVar;
    bool m_editBound = false;
    QString m_editLabel;

    QFrame *m_boxWait = nullptr;
    QFrame *m_boxBlue = nullptr;
    QLineEdit *m_pbox = nullptr;
    std::weak_ptr<core::Value> m_percentVar;
    bool m_percentBound = false;
    QString m_percentLabel;
    double m_percent = 0;
};

// The font measures of real widgets, for the layout.
class WidgetMetrics : public LayoutMetrics
{
public:
    explicit WidgetMetrics(const QFont &font);
    double textWidth(const QString &text, bool bold) const override;
    int rowHeight() const override;
    int lineHeight() const override;
    int buttonAutoWidth(const CaptionFormat &caption) const override;
    int optionAutoWidth(const CaptionFormat &caption) const override;
    int checkAutoWidth(const CaptionFormat &caption) const override;

private:
    QFont m_font;
};

} // namespace services
