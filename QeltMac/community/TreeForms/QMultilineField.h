#pragma once
// A captioned multi-line text input of the person sheets: the caption over a rounded box
// holding a plain-text editor at least `minLines` lines of 18 px high at the current text
// scale (none for 0), following scale changes at once. Every edit is handed to `edited`.

#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;

namespace qelt {

class QMultilineField final : public QWidget {
    Q_OBJECT
public:
    static constexpr double lineHeight = 18;
    static constexpr int padding = 6;

    QMultilineField(const QString& title, const QString& text, double minLines,
                    std::function<void(const QString&)> edited, QWidget* parent = nullptr);

    QString text() const;
    // Replaces the text without reporting it as an edit.
    void setText(const QString& text);
    double minLines() const { return m_minLines; }
    void setMinLines(double lines);
    // minLines x 18 x the text scale.
    static double minimumEditorHeight(double minLines, double textScale);

    QPlainTextEdit* editor() const { return m_editor; }
    QWidget* box() const { return m_box; }
    QLabel* titleLabel() const { return m_title; }

private:
    void refit();

    double m_minLines;
    std::function<void(const QString&)> m_edited;
    bool m_quiet = false;
    QLabel* m_title = nullptr;
    QWidget* m_box = nullptr;
    QPlainTextEdit* m_editor = nullptr;
};

} // namespace qelt
