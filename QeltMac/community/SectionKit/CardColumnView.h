#pragma once
// The section pages' long lists as one painted column of cards: the model lays out and
// paints each card and names its hit zones (buttons, menus, option rows); the column
// scrolls, tracks the hovered, pressed and focused zone, and reports activations. Tab and
// Shift+Tab walk the enabled zones, Space or Return activate, the Menu key or Shift+F10
// asks for the card's context menu. Layouts are kept per card key, width and revision, so
// a scroll or a repaint lays out nothing again.

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtWidgets/QAbstractScrollArea>

#include <optional>
#include <vector>

namespace qelt {

struct CardZone {
    enum class Kind { button, menu, option, text };
    QString id;
    // Within the card, its top-left at (0, 0).
    QRect rect;
    Kind kind = Kind::button;
    bool enabled = true;
    bool selected = false;
    QString accessibleName;
    QString tooltip;
    // What the zone measures, read after its name (a poll option's share and votes).
    QString accessibleValue;
};

struct CardLayout {
    int height = 0;
    std::vector<CardZone> zones;
    const CardZone* zone(const QString& id) const;
};

struct CardPaintState {
    std::optional<QString> hovered;
    std::optional<QString> pressed;
    std::optional<QString> focused;
    bool isHovered(const QString& id) const { return hovered == id; }
    bool isPressed(const QString& id) const { return pressed == id; }
    bool isFocused(const QString& id) const { return focused == id; }
};

class CardColumnModel {
public:
    virtual ~CardColumnModel() = default;
    virtual int count() const = 0;
    virtual QString key(int index) const = 0;
    // Moves whenever what the card shows changes; the layout is made again then.
    virtual quint64 revision(int index) const = 0;
    virtual CardLayout layout(int index, int width) const = 0;
    virtual void paint(int index, QPainter& painter, const QRect& card, const CardLayout& layout,
                       const CardPaintState& state) const = 0;
    // What a screen reader says of the card.
    virtual QString summary(int index) const = 0;
};

class CardColumnView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CardColumnView(double maxWidth = 760, QWidget* parent = nullptr);

    // The model outlives the column or is replaced before it goes.
    void setModel(const CardColumnModel* model);
    // The model's list changed: the cards are placed again (unchanged layouts kept).
    void reload();
    // The padding around the cards: sides, top and bottom.
    void setPadding(int side, int top, int bottom);
    // Grows to show every card instead of scrolling (a column inside another scroll area).
    void setFitsContent(bool fits);
    // Cards narrower than the column stand at its leading edge instead of its middle.
    void setLeading(bool leading);

    int contentHeight() const { return m_contentHeight; }
    int cardCount() const { return int(m_cards.size()); }
    // In the viewport's coordinates; empty when the card or the zone is not there.
    QRect cardRect(const QString& key) const;
    QRect zoneRect(const QString& key, const QString& zoneId) const;
    // The card's layout now, none for a key not shown.
    const CardLayout* cardLayout(const QString& key) const;
    const std::optional<std::pair<QString, QString>>& focusedZone() const { return m_focus; }
    // The number of layouts made so far (a scroll makes none).
    quint64 layoutsMade() const { return m_layoutsMade; }
    // The shown cards in order, and what a screen reader says of one (empty for a key not shown).
    QString cardKey(int index) const;
    QString cardSummary(const QString& key) const;
    // As a click on the zone would: only an enabled button, menu or option of a shown card.
    bool activateZone(const QString& key, const QString& zoneId);
    QSize sizeHint() const override;

Q_SIGNALS:
    void zoneActivated(const QString& key, const QString& zoneId);
    void contextMenuRequested(const QString& key, const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Placed {
        QString key;
        int top = 0;
        const CardLayout* layout = nullptr;
    };
    struct Cached {
        quint64 revision = 0;
        int width = -1;
        CardLayout layout;
    };
    using Hit = std::pair<QString, QString>;

    void place();
    int availableWidth() const;
    int cardWidth() const;
    int cardLeft() const;
    int indexOf(const QString& key) const;
    std::optional<Hit> hitAt(const QPoint& viewportPos, bool enabledOnly) const;
    std::optional<QString> cardAt(const QPoint& viewportPos) const;
    std::vector<Hit> focusOrder() const;
    bool moveFocus(bool next);
    void updateZone(const std::optional<Hit>& hit);
    void ensureVisible(const Hit& hit);
    CardPaintState stateFor(const QString& key) const;

    const CardColumnModel* m_model = nullptr;
    double m_maxWidth;
    int m_side = 20, m_top = 14, m_bottom = 72, m_spacing = 10;
    bool m_fits = false;
    bool m_leading = false;
    std::vector<Placed> m_cards;
    QHash<QString, Cached> m_cache;
    int m_contentHeight = 0;
    std::optional<Hit> m_hover;
    std::optional<Hit> m_press;
    std::optional<Hit> m_focus;
    quint64 m_layoutsMade = 0;
};

} // namespace qelt
