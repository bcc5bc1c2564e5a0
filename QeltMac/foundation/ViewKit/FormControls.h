#pragma once
// The labelled input box with an optional symbol and an error line, the kit's painted
// text button, and the full-width filled button with a busy state, of the application's forms.

#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QFontMetrics;
class QKeyEvent;
class QLabel;
class QPainter;
class QPointF;
class QColor;

namespace qelt {

// Return or Enter on a focused, enabled painted button clicks it, as Space does; true
// when the key was taken. Buttons that are not push buttons call it from keyPressEvent.
bool clickOnReturn(QAbstractButton& button, QKeyEvent* event);

// Twelve spokes from `inner` to `outer` around the centre, the one at `step` (0-11) the
// most opaque; a timer steps it to spin.
void paintSpinner(QPainter& painter, const QPointF& centre, double inner, double outer, double width, int step,
                  const QColor& color);

// The step of painted spinners (rows and cards of a list that draws them): it moves on every
// 80 ms while they turn, and says so, so that their view paints again.
class SpinnerSteps final : public QObject {
    Q_OBJECT
public:
    explicit SpinnerSteps(QObject* parent = nullptr);
    void setTurning(bool turning);
    bool isTurning() const { return m_timer.isActive(); }
    int step() const { return m_step; }

Q_SIGNALS:
    void stepped();

private:
    QTimer m_timer;
    int m_step = 0;
};

// The rounded box an input sits in: the surface behind, a one-pixel border (red with an
// error), an optional symbol at its leading edge.
class InputBox final : public QWidget {
public:
    explicit InputBox(QWidget* parent = nullptr);
    InputBox(std::optional<QString> symbol, const std::optional<QString>* error, QWidget* parent);

    // A new box holding the input at the padding, the input's own frame and fill cleared.
    static QWidget* holding(QWidget* input, const QMargins& padding, QWidget* parent = nullptr);
    static void clearInputFrame(QWidget* input);
    // The leading symbol's side, and the slot it is centred in before the input.
    static double symbolSide();
    static int symbolSlot();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> m_symbol;
    const std::optional<QString>* m_error = nullptr;
};

class FormField final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBoxHeight = 34;

    // Takes the input (a line edit, masked or not, or any other editor) into its box.
    FormField(const QString& title, std::optional<QString> systemImage, QWidget* input, QWidget* parent = nullptr);

    void setError(const std::optional<QString>& error);
    const std::optional<QString>& error() const { return m_error; }
    QWidget* input() const { return m_input; }
    QWidget* box() const { return m_box; }
    QLabel* errorLabel() const { return m_errorLabel; }

private:
    void restyle();

    std::optional<QString> m_systemImage;
    std::optional<QString> m_error;
    QLabel* m_title = nullptr;
    QWidget* m_box = nullptr;
    QWidget* m_input = nullptr;
    QLabel* m_errorLabel = nullptr;
};

// primary: the one action of a screen; secondary: the others (a sheet's "Готово",
// "Отмена"); destructive: what deletes or leaves; link: a link among texts, its title
// alone in the link colour; quiet: a quiet way out, its title alone in the secondary text colour.
// plain: a borderless button, its title alone in the text's colour.
enum class TextButtonLook { primary, secondary, destructive, link, quiet, plain };

// A push button painted in the kit's colours in place of the system style. It stays a
// QPushButton, so a dialog's default button, autoDefault and Escape work as Qt has them;
// outside a dialog Return on the focused button clicks it, as Space does.
class TextButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 30;

    TextButton(const QString& title, TextButtonLook look, QWidget* parent = nullptr);

    TextButtonLook look() const { return m_look; }
    // A link's colour: the primary, made readable on the card colour.
    static QColor linkColor();
    void setLook(TextButtonLook look);
    // On a ground the theme does not paint (a white box in either appearance): the title in
    // this colour, the secondary plate a tint of it, whatever the theme.
    void setInkOverride(const QColor& ink);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The rounded fill in the look's colour, pressed and hovered shades over it, faded
    // when disabled; answers the colour for what is drawn on it.
    QColor paintFace(QPainter& painter) const;
    // Whether a press or the pointer shades the face now; a busy button keeps its colours.
    virtual bool shadesOnPointer() const { return isEnabled(); }

private:
    static constexpr int kLinkInset = 2;
    int titleWidth(const QFontMetrics& metrics) const;
    TextButtonLook m_look;
    std::optional<QColor> m_ink;
};

class PrimaryButton final : public TextButton {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 34;

    PrimaryButton(const QString& title, bool destructive, std::function<void()> action, QWidget* parent = nullptr);

    // Busy: a spinner in place of the title, and presses do nothing.
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool shadesOnPointer() const override { return isEnabled() && !m_loading; }

private:
    bool m_loading = false;
    int m_spinTimer = 0;
    int m_spinStep = 0;
};

} // namespace qelt
