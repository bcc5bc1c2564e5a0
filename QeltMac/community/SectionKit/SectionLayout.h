#pragma once
// What a community section page is laid out with: a scrolling column of cards centred in
// the pane (at most 760 wide, padded 20/14/20/72, 10 between cards), the card's plate, the
// floating pill of the page's main action at the bottom-trailing corner, and the dimming
// of a pressed control. They hold no data: the page gives the content and the actions.

#include <QtCore/QRectF>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QFrame>
#include <QtWidgets/QScrollArea>

#include <functional>

class QVBoxLayout;

namespace qelt {

struct SectionMetrics {
    static constexpr double columnMaxWidth = 760;
    static constexpr double sidePadding = 20, topPadding = 14, bottomPadding = 72, spacing = 10;
    static constexpr double cardRadius = 14;
    static constexpr double actionTrailing = 20, actionBottom = 18, actionMinHeight = 38, actionPadding = 18,
                            actionSpacing = 7;
    static constexpr double hoverOpacity = 0.88, pressedOpacity = 0.7;

    // The cards' width in a pane of `paneWidth`: the padded column inside the limit.
    static double cardWidth(double paneWidth, double maxWidth = columnMaxWidth);
    // The column's content rectangle (cards' left edge and width) in a pane of that width.
    static QRectF columnRect(double paneWidth, double height, double maxWidth = columnMaxWidth);
    // Where the action pill of `size` lies on a page of `page`.
    static QRectF actionRect(const QRectF& page, const QSizeF& size);
    // A pressed control's label.
    static double pressOpacity(bool pressed) { return pressed ? pressedOpacity : 1.0; }
};

class SectionColumn final : public QScrollArea {
    Q_OBJECT
public:
    explicit SectionColumn(QWidget* parent = nullptr, double maxWidth = SectionMetrics::columnMaxWidth);
    // Appends a widget to the column; it spans the column's width.
    void add(QWidget* widget);
    QWidget* column() const { return m_column; }
    double maxWidth() const { return m_maxWidth; }

private:
    double m_maxWidth;
    QWidget* m_column = nullptr;
    QVBoxLayout* m_layout = nullptr;
};

// The card's plate: `card` filled, `divider` outlined, radius 14; its content padded.
class SectionCard final : public QFrame {
    Q_OBJECT
public:
    explicit SectionCard(double padding = 14, QWidget* parent = nullptr);
    QVBoxLayout* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_content = nullptr;
};

// The floating pill of a page's main action, placed over its page at the bottom-trailing
// corner and kept there as the page resizes.
class SectionActionButton final : public QAbstractButton {
    Q_OBJECT
public:
    SectionActionButton(const QString& title, const QString& systemImage, std::function<void()> action,
                        QWidget* page);
    bool isHovered() const { return m_hover; }
    // The capsule's fill opacity now.
    double fillOpacity() const { return m_hover ? SectionMetrics::hoverOpacity : 1.0; }
    // Where the pill lies in the button, inside the room its shadow takes.
    QRectF capsule() const;
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void place();

    QString m_symbol;
    bool m_hover = false;
};

} // namespace qelt
