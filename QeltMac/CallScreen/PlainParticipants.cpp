/*
 * Paints the people of a call as a centred grid of rounded tiles, each with an avatar and a name.
 * Nothing is cached: every paint fetches the tiles and lays out the grid again, and the signals
 * connected in the constructor only schedule that paint. Bursts of signals are cheap, as Qt merges
 * pending updates.
 */
#include "CallScreen/PlainParticipants.h"

#include "CallMedia/CallScreenState.h"
#include "CallScreen/CallScreenControls.h"
#include "CallScreen/CallScreenPaint.h"
#include "CallScreen/CallScreenView.h"
#include "CallScreen/StageArea.h"
#include "CallViews/CallAvatar.h"
#include "CallViews/CallViewColors.h"

#include <QtGui/QPainter>

namespace qelt {

PlainParticipants::PlainParticipants(CallScreenControls& controls, StageArea& area)
    : m_controls(&controls), m_area(&area)
{
    setObjectName(QStringLiteral("callPeople"));
    connect(&controls, &CallScreenControls::changed, this, qOverload<>(&QWidget::update));
    connect(&controls.call(), &CallScreenState::objectWillChange, this, qOverload<>(&QWidget::update));
    connect(&area, &StageArea::geometryChanged, this, qOverload<>(&QWidget::update));
}

void PlainParticipants::paintEvent(QPaintEvent*)
{
    // A one-to-one video call shows its picture under the stage instead.
    if (!m_controls || !m_area || m_controls->directShowsVideo())
        return;
    const auto tiles = screenTiles(*m_controls);
    if (tiles.empty())
        return;
    constexpr double gap = 8;
    // The grid keeps clear of the reserved panel height; when the panel takes everything, the free
    // height is 0 and not negative.
    const double free = std::max(0.0, height() - m_area->shares().panelReserve - gap);
    const auto grid = CallUI::ScreenModel::gridLayout(int(tiles.size()), width(), free);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const CallViewColors& colors = CallViewColors::shared();
    // Halves what the tiles and gaps leave over: two columns of 300 in a width of 800 give (800 -
    // 600 - 8) / 2 = 96 on the left.
    const double left = (width() - grid.columns * grid.tileWidth - (grid.columns - 1) * gap) / 2;
    const double top = std::max(gap, (free - grid.rows * grid.tileHeight - (grid.rows - 1) * gap) / 2);
    for (size_t i = 0; i < tiles.size(); ++i) {
        // Fills row by row: with three columns, tile 4 lands in column 1 of row 1, counting from
        // 0.
        const int column = int(i) % grid.columns, row = int(i) / grid.columns;
        const QRectF cell(left + column * (grid.tileWidth + gap), top + row * (grid.tileHeight + gap), grid.tileWidth,
                          grid.tileHeight);
        painter.setPen(tiles[i].speaking ? QPen(colors.speaking, 3) : Qt::NoPen);
        painter.setBrush(colors.tile);
        // The inset is half the 3-wide outline, which Qt strokes centred on the edge, so the
        // outline stays inside the cell.
        painter.drawRoundedRect(cell.adjusted(1.5, 1.5, -1.5, -1.5), 14, 14);
        const double side = std::min(cell.width(), cell.height()) * 0.42;
        const CallAvatar avatar{tiles[i].avatarUrl, tiles[i].name, side / 2,
                                tiles[i].pending ? colors.avatarPending : colors.avatar, 2};
        // Raised by 12 from the centre to make room for the name below.
        paintCallAvatar(painter, QRectF(cell.center().x() - side / 2, cell.center().y() - side / 2 - 12, side, side),
                        QImage(), avatar);
        painter.setPen(colors.text);
        painter.setFont(callFont(14, QFont::Medium));
        const QString name = tiles[i].isLocal() ? QStringLiteral("Вы") : tiles[i].name;
        const QRectF label(cell.left() + 8, cell.bottom() - 34, cell.width() - 16, 24);
        // The painter's font must be set before this, since the name is cut to the width measured
        // with it.
        painter.drawText(label, Qt::AlignCenter, QFontMetricsF(painter.font()).elidedText(name, Qt::ElideRight, label.width()));
    }
}

} // namespace qelt
