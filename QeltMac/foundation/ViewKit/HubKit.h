#pragma once
// The settings-style look: a scrolling page with a centred column of sections, each a
// header, a rounded card of rows and a note; the divider, the icon tile and its tints;
// and the three rows that fill the cards.

#include "ViewKit/LineLimitedLabel.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPainter;
class QHBoxLayout;
class QVBoxLayout;

namespace qelt {

class CountBadge;

struct HubTint {
    static QColor orange() { return QColor(240, 138, 0); }
    static QColor blue() { return QColor(10, 122, 255); }
    static QColor green() { return QColor(47, 168, 79); }
    static QColor purple() { return QColor(167, 79, 214); }
    static QColor red() { return QColor(240, 68, 58); }
    static QColor gray() { return QColor(125, 125, 133); }
    static QColor indigo() { return QColor(88, 86, 214); }
    static QColor teal() { return QColor(30, 155, 181); }
    static QColor pink() { return QColor(232, 51, 90); }
};

// The cards' plate: a rounded rectangle of 10 filled with `card` and outlined in `divider`;
// `inside` paints between fill and outline, clipped to the rounded shape.
void paintHubCard(QPainter& painter, const QRectF& rect, const std::function<void(QPainter&)>& inside = {});

// The column's width inside a pane: `maxWidth` when the pane is wider, else the pane's.
int hubColumnWidth(int paneWidth, int maxWidth);

class HubPage : public QScrollArea {
    Q_OBJECT
public:
    explicit HubPage(int maxWidth, QWidget* parent = nullptr);

    // Stacks a block under the last one, 22 apart unless told otherwise.
    void addBlock(QWidget* block);
    void setBlockSpacing(int spacing);
    // The column at the page's leading edge, inset 24 on every side (a settings page);
    // otherwise it stands in the middle.
    void alignColumnLeading();
    QWidget* column() const { return m_column; }
    int maxWidth() const { return m_maxWidth; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void restyle();
    void fitColumn();

    int m_maxWidth;
    QWidget* m_canvas;
    QWidget* m_column;
    QVBoxLayout* m_blocks;
    QHBoxLayout* m_centre = nullptr;
};

class HubFooter : public QWidget {
    Q_OBJECT
public:
    explicit HubFooter(const QString& text, QWidget* parent = nullptr);
    QLabel* label() const { return m_label; }

private:
    QLabel* m_label;
};

class HubSection : public QWidget {
    Q_OBJECT
public:
    // A header or footer is left out only when absent; an empty one still takes its place.
    HubSection(std::optional<QString> header, std::optional<QString> footer, QWidget* parent = nullptr);

    // Rows touch: pages put a HubDivider between them.
    void addRow(QWidget* row);
    QWidget* card() const { return m_card; }
    QLabel* header() const { return m_header; }
    HubFooter* footer() const { return m_footer; }

private:
    QLabel* m_header = nullptr;
    QWidget* m_card;
    QVBoxLayout* m_rows;
    HubFooter* m_footer = nullptr;
};

class HubDivider : public QWidget {
    Q_OBJECT
public:
    explicit HubDivider(double inset, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_inset;
};

class HubIcon : public QWidget {
    Q_OBJECT
public:
    HubIcon(const QString& systemImage, const QColor& color, double size, QWidget* parent = nullptr);

    static double cornerRadius(double size) { return 0.24 * size; }
    static double symbolSize(double size) { return 0.52 * size; }
    // The tile as it draws itself, with its top left corner at `at`, for rows that paint theirs.
    static void paint(QPainter& painter, const QString& systemImage, const QColor& color, double size, QPointF at);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_systemImage;
    QColor m_color;
    double m_size;
};

struct HubRowContent {
    QString title;
    std::optional<QString> systemImage;
    QColor color;
    std::optional<QString> value;
    int badge = 0;
    bool chevron = false;
    std::optional<QColor> titleColor;
};

// The accessibility value of a link row: the value and the new-messages phrase of the
// badge, those present and not empty, joined with ", ".
QString hubLinkAccessibleValue(const std::optional<QString>& value, int badge);

class HubRowLabel : public QWidget {
    Q_OBJECT
public:
    explicit HubRowLabel(HubRowContent content, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* valueLabel() const { return m_value; }
    CountBadge* badge() const { return m_badge; }
    QWidget* chevron() const { return m_chevron; }
    QWidget* tile() const { return m_tile; }

private:
    void restyle();

    HubRowContent m_content;
    QWidget* m_tile = nullptr;
    QLabel* m_title;
    QLabel* m_value = nullptr;
    CountBadge* m_badge = nullptr;
    QWidget* m_chevron = nullptr;
};

class HubLinkRow : public QAbstractButton {
    Q_OBJECT
public:
    HubLinkRow(HubRowContent content, std::function<void()> action, QWidget* parent = nullptr);

    bool isHovered() const { return m_hovered; }
    HubRowLabel* label() const { return m_label; }
    QString accessibleValue() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    HubRowContent m_content;
    HubRowLabel* m_label;
    std::function<void()> m_action;
    bool m_hovered = false;
};

// The page owns the Boolean: the row reads it through `isOn` and writes through `setOn`.
struct HubBinding {
    std::function<bool()> get;
    std::function<void(bool)> set;
};

// The small switch of the settings rows; its owner decides what a click does to it.
class HubSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit HubSwitch(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class HubToggleRow : public QWidget {
    Q_OBJECT
public:
    HubToggleRow(const QString& title, std::optional<QString> subtitle, std::optional<QString> systemImage,
                 const QColor& color, HubBinding isOn, QWidget* parent = nullptr);

    QAbstractButton* toggle() const;
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    // Reads the page's value again (after the page changed it).
    void refresh();
    // The switch of a create form rather than a card's row: no padding or least height of
    // its own (the form's column spaces its switches), the subtitle in the secondary colour.
    void useFormLook();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void restyle();

    QLabel* m_title;
    QLabel* m_subtitle = nullptr;
    HubSwitch* m_switch;
    HubBinding m_isOn;
    bool m_formLook = false;
};

} // namespace qelt
