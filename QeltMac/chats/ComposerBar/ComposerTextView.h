#pragma once
// The composer's input field: a plain-text QTextEdit that follows one ComposerState both
// ways (text, selection, focus requests), sizes itself between one and eight lines of its
// font and scrolls beyond, sends on Return (Shift or Alt+Return breaks the line, and
// nothing is sent while an input method composes), and offers pasted and dropped files
// and pictures to its host before it treats them as text.

#include "ComposerBar/ComposerState.h"

#include <QtCore/QPointer>
#include <QtWidgets/QTextEdit>

#include <functional>

class QMimeData;

namespace qelt {

// Where the composer's pasted and dropped files and pictures go: the chat's media
// intake. Each is handed the command's own data, a drop its drag's and never the
// clipboard's. True when it took the media; false leaves a paste to the text view's
// plain-text paste and refuses a drop.
struct ComposerMediaIntake {
    std::function<bool(const QMimeData& data)> paste;
    std::function<bool(const QMimeData& data)> drop;
};

class ComposerTextView : public QTextEdit {
    Q_OBJECT
public:
    // Before the text scale.
    static constexpr double kFontSize = 14;
    static constexpr int kMaxLines = 8;
    // Above and below the text; the host's placeholder stands at the same offsets.
    static constexpr int kInsetY = 1;
    static constexpr int kPaddingX = 5;

    explicit ComposerTextView(QWidget* parent = nullptr);
    ~ComposerTextView() override;

    // Shows the state's text now and keeps both in step from here on; a focus request
    // that this view has not yet acted on is taken at once.
    void bind(ComposerState* state);
    ComposerState* state() const { return m_state; }

    // Return without Shift or Alt; none makes Return do nothing.
    void setOnSubmit(std::function<void()> onSubmit) { m_onSubmit = std::move(onSubmit); }
    // After every change the user makes (typing, paste, a dropped text, undo), never
    // after the host replaced the text.
    void setOnChange(std::function<void(const QString&)> onChange) { m_onChange = std::move(onChange); }
    void setMediaIntake(ComposerMediaIntake intake) { m_intake = std::move(intake); }

    QString text() const { return toPlainText(); }
    // Shown while the field is empty, on one line: its font shrinks where the field is too
    // narrow for it at the text size in force, so that it is never cut.
    void setPlaceholder(const QString& placeholder);
    QString placeholder() const { return m_placeholder; }
    // The font it is drawn in at the field's width now.
    QFont placeholderFont() const;
    // As the host replaces the text: no change notice, and the state follows.
    void setText(const QString& text);
    // As if typed at the caret.
    void insert(const QString& text);

    // The height it asks for, margins included: one line at least, eight at most.
    double wantedHeight() const { return m_height; }
    // Lays the text out and, when the height it needs moved by more than half a pixel,
    // asks for it on the next turn of the event loop.
    void measureHeight();
    // The height for a content of `contentHeight` in a font whose line is `lineHeight`.
    static double heightFor(double contentHeight, double lineHeight);
    double lineHeight() const;
    // An input method holds text it has not committed yet.
    bool composing() const { return m_composing; }

Q_SIGNALS:
    void wantedHeightChanged(double height);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();
    void showStateText();
    void showStateSelection();
    void userChanged();
    void cursorMoved();
    void takeFocusRequest();
    bool offerDrop(QDropEvent* event);

    QPointer<ComposerState> m_state;
    QString m_placeholder;
    std::function<void()> m_onSubmit;
    std::function<void(const QString&)> m_onChange;
    ComposerMediaIntake m_intake;
    double m_height = 0;
    double m_lineHeight = 18;
    double m_pendingHeight = -1;
    qint64 m_lastFocusTick = -1;
    bool m_hostWriting = false;
    bool m_dropping = false;
    bool m_composing = false;
};

} // namespace qelt
