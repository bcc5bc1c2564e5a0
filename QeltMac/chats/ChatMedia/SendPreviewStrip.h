#pragma once
// The send preview's strip of items, painted in one widget (never a widget per tile): a
// 56-point square per item, its picture filling the square with rounded corners, a play
// mark on a video, a white outline on the selected one, and, while the pointer is over a
// tile, a remove button on its top-right corner; then the add-more tile. It decides
// nothing about the draft: clicks go to `onSelect`, `onRemove` and `onAddMore`.
// Main thread.

#include "ChatMedia/SendDraft.h"
#include "Media/PhotoEditorTexts.h"
#include "ViewKit/PaintedListAccessible.h"

#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

// One item as the strip shows it; set anew by the sheet on every change.
struct StripTile {
    SendDraft::Item item;
    bool selected = false;
    // Null: a faint square.
    QPixmap image;
};

class SendPreviewStrip final : public QWidget, private PaintedListRows {
    Q_OBJECT
public:
    static constexpr int side = 56;
    static constexpr int spacing = 8;
    static constexpr int padX = 2;
    static constexpr int padY = 6;
    static constexpr double radius = 8;
    // The remove button: its side at text scale 1 (a 16-point symbol, so it grows with the
    // scale) and how far it stands out of the tile's corner.
    static constexpr int removeSide = 18;
    static constexpr int removeOut = 5;
    static inline const QString& removeTip = PhotoEditorTexts::removePhoto;
    static inline const QString addMoreTip = QStringLiteral("Добавить ещё фото");
    // A photo tile's name to a reader: the chat's word for a photo.
    static inline const QString photoName = QStringLiteral("Фото");

    explicit SendPreviewStrip(QWidget* parent = nullptr);

    void setTiles(std::vector<StripTile> tiles);
    const std::vector<StripTile>& tiles() const { return m_tiles; }
    // The tile the pointer is over, if any.
    std::optional<int> hovered() const { return m_hover; }
    int paints() const { return m_paints; }

    // Where things are, in this widget's coordinates (also for tests).
    QRect tileRect(int index) const;
    QRect removeRect(int index) const;
    QRect addMoreRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    std::function<void(int)> onSelect;
    std::function<void(int)> onRemove;
    std::function<void()> onAddMore;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    // To a reader each tile is a button that selects, holding its remove button while the
    // pointer shows it; the add-more tile is a button too.
    std::vector<PaintedListRow> accessibleRows() const override;
    void pressRow(const QString& id) override;
    void pressPart(const QString& rowId, const QString& partId) override;
    void showRowMenu(const QString&) override {}
    int indexOf(const QString& id) const;
    void setHover(std::optional<int> index);
    std::optional<int> tileAt(const QPoint& point) const;

    std::vector<StripTile> m_tiles;
    std::optional<int> m_hover;
    int m_paints = 0;
};

} // namespace qelt
