#pragma once
// The pieces the chat-info screens are built of: a rounded card of rows with an optional
// caption above and note below, a hairline divider that starts a given distance from the
// leading edge, and a chromeless clickable row whose background lights up while the
// pointer is over it. The painted lists draw the same looks through the static painters,
// so a painted row and a widget row never differ.

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace qelt {

class InfoDivider : public QWidget {
    Q_OBJECT
public:
    static constexpr double thickness = 0.5;

    explicit InfoDivider(double inset, QWidget* parent = nullptr);
    double inset() const { return m_inset; }
    QSize sizeHint() const override { return {0, 1}; }

    // The line along the top of `band`, from `inset` after its left edge to its right edge.
    static void paint(QPainter& painter, const QRectF& band, double inset);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_inset;
};

class HoverRow : public QAbstractButton {
    Q_OBJECT
public:
    // `label` becomes the row's only child, laid out over its whole area; clicks and
    // hovering anywhere on the row count, the label's own empty parts included.
    HoverRow(QWidget* label, std::function<void()> action, QWidget* parent = nullptr);
    bool hovered() const { return m_hover; }
    // Reached by the keyboard: it shows the focus mark.
    bool showsFocus() const;

    // The row's background: the hover colour while hovered, nothing otherwise; the
    // accent's outline inside it while it shows the focus.
    static void paintBackground(QPainter& painter, const QRectF& rect, bool hovered, bool focused = false);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    QSize sizeHint() const override;

private:
    void setHover(bool hover);

    QWidget* m_label;
    bool m_hover = false;
};

// Rows touch inside the card and bring their own padding. A hovered row's background
// spans the card and is cut by its rounded corners: the card paints it, clipped.
class InfoCard : public QWidget {
    Q_OBJECT
public:
    // A header or footer is left out only when absent; an empty one keeps its place.
    InfoCard(std::optional<QString> header, std::optional<QString> footer, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    // A reader hears the header as a heading under its current text.
    void setHeader(const QString& text);
    QWidget* card() const { return m_card; }
    QLabel* header() const { return m_header; }
    QLabel* footer() const { return m_footer; }

private:
    void restyle();

    QLabel* m_header = nullptr;
    QWidget* m_card;
    QVBoxLayout* m_rows;
    QLabel* m_footer = nullptr;
};

} // namespace qelt
