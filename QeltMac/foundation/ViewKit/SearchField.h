#pragma once
// The application's one search box: magnifier, borderless field and a clear button
// that shows while there is text.

#include <QtWidgets/QWidget>

#include <functional>

class QLineEdit;
class QToolButton;

namespace qelt {

class SearchField : public QWidget {
    Q_OBJECT
public:
    // `onSubmit` runs on Return, with or without text; none: Return does nothing.
    SearchField(const QString& placeholder, std::function<void()> onSubmit = {}, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* clearButton() const { return m_clear; }
    QWidget* clearGlyph() const { return m_clearGlyph; }

    // Whether the clear button shows for a text: any text but the empty one.
    static bool showsClearButton(const QString& text) { return !text.isEmpty(); }

    // The box's look where a screen asks for another: its least height, corner radius,
    // border width, the clear button's square, the inset before the magnifier (none after
    // the clear button) and the gap between the row's items (30, 8, 0.5, the glyph's own
    // box, 9 on both sides and 6).
    void setShape(int minHeight, double radius, double border, int clearSide, int leadingInset, int spacing);
    // The magnifier and the clear mark at body text's size, following the text scale, where
    // a screen gives them no size of their own (12 points at any scale otherwise).
    void setSymbolsAtBodySize();
    // The magnifier is decoration to a reader where a screen says so.
    void hideSymbolFromReaders();
    QWidget* symbol() const { return m_symbol; }
    // Clearing also takes the keyboard away from the field.
    void setClearDropsFocus(bool drops) { m_clearDropsFocus = drops; }

Q_SIGNALS:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    // A press anywhere in the box puts the keyboard into the field.
    void mousePressEvent(QMouseEvent* event) override;

private:
    void restyle();
    // The clear glyph centred in the button's square: the glyph's own box, or the screen's.
    void placeClearGlyph();

    QWidget* m_symbol = nullptr;
    QWidget* m_clearGlyph = nullptr;
    int m_clearSide = 0;
    QLineEdit* m_edit;
    QToolButton* m_clear;
    std::function<void()> m_onSubmit;
    double m_radius = 8;
    double m_border = 0.5;
    bool m_clearDropsFocus = false;
};

} // namespace qelt
