/*
 * Draws a stage tile as a rounded card with the participant's name, outlined while they speak. The
 * factory makes the widget and the update function gives it a new tile value, from which the next
 * paint takes all it shows.
 */
#include "CallScreen/StageTileView.h"

#include "CallScreen/CallColors.h"
#include "CallViews/CallViewColors.h"
#include "ViewKit/ViewTheme.h"

#include "api/media_stream_interface.h"

#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

namespace qelt {

namespace {

class PlainTile final : public QWidget {
public:
    // Mouse events pass through to the widget beneath, so the tile never takes a click.
    explicit PlainTile(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    CallUI::ScreenModel::Tile tile;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(tile.speaking ? QPen(CallViewColors::shared().speaking, 2.5) : Qt::NoPen);
        painter.setBrush(CallViewColors::shared().tile);
        // Half of the 2.5 pen width, so the outline is not clipped at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.25, 1.25, -1.25, -1.25), 14, 14);
        painter.setPen(tile.isLocal() ? QColor(Qt::white) : kitColor(CallUI::CallColors::nameColor(tile.id)));
        painter.setFont(ViewTheme::current().sizeFont(15, QFont::DemiBold));
        painter.drawText(QRectF(rect()).adjusted(10, 8, -10, 0), Qt::AlignLeft | Qt::AlignTop, tile.name);
    }
};

} // namespace

QWidget* makeStageTileView(rtc::Thread*, QWidget* parent) { return new PlainTile(parent); }

void updateStageTileView(QWidget& view, const CallUI::ScreenModel::Tile& tile, const CallVideoTrack&, bool, bool, bool,
                         std::function<void()>, std::function<void(const InvitedPeer&)>)
{
    // Unchecked cast: the view must be one that makeStageTileView() returned.
    auto& plain = static_cast<PlainTile&>(view);
    // Updates with an equal tile end here without a repaint.
    if (plain.tile == tile)
        return;
    plain.tile = tile;
    plain.update();
}

} // namespace qelt
