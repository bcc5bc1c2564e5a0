#pragma once
// The unsent text of one chat's composer, its selection and a focus request counter.
// The chat pane keeps one per open chat, so that what was typed outlives the bar being
// rebuilt or replaced during a recording. Main thread only.

#include <QtCore/QObject>
#include <QtCore/QString>

namespace qelt {

// A range of the text in UTF-16 code units, the unit of QString and the text views.
struct ComposerSelection {
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    friend bool operator==(const ComposerSelection&, const ComposerSelection&) = default;
};

class ComposerState final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Exactly as typed: nothing here trims.
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    const ComposerSelection& selection() const { return m_selection; }
    void setSelection(ComposerSelection selection);
    // Every increase asks the text view to take the keyboard focus once.
    quint64 focusTick() const { return m_focusTick; }
    void requestFocus();

Q_SIGNALS:
    // Each only on a real change.
    void textChanged(const QString& text);
    void selectionChanged();
    void focusTickChanged(quint64 tick);

private:
    QString m_text;
    ComposerSelection m_selection;
    quint64 m_focusTick = 0;
};

} // namespace qelt
