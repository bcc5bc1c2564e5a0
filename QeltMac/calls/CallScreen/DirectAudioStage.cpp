/*
 * Lays out and paints the avatar, its halo and the muted pill from one Values snapshot. Geometry
 * is computed on demand by avatarRect and pillRect, and arrange applies it to the child widgets
 * after a resize, a new snapshot or a theme change. The pill is painted by the stage itself, while
 * an invisible child of the same rectangle carries its text for screen readers.
 */
#include "CallScreen/DirectAudioStage.h"

#include "CallScreen/CallChrome.h"
#include "CallViews/CallAvatar.h"
#include "CallViews/CallViewColors.h"
#include "CallViews/PendingHalo.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsOpacityEffect>

#include <cmath>

namespace qelt {

namespace {

const CallViewColors& colors() { return CallViewColors::shared(); }

constexpr double pillPadX = 12;
constexpr double pillPadY = 6;
constexpr double pillSpacing = 6;
constexpr double pillSymbol = 17;

// Asked for at each use, so measuring and painting follow the current text scale.
QFont pillFont() { return ViewTheme::current().sizeFont(16); }

} // namespace

DirectAudioStage::DirectAudioStage(Values values, QWidget* parent) : QWidget(parent), m_values(std::move(values))
{
    // The radius of 32 is a placeholder; arrange sets the real one at the end of the constructor.
    m_halo = new PendingHalo(32, haloSpread, haloPeriod, this);
    m_halo->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_avatar = new CallAvatarWidget(CallAvatar{m_values.avatarUrl, m_values.name, 32, colors().avatar, 2});
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_halo->setContent(m_avatar);
    m_halo->setActive(m_values.calling);
    // The effect covers the whole stage, children included. Dimming switches it on and off and
    // leaves its opacity alone.
    m_dim = new QGraphicsOpacityEffect(this);
    m_dim->setOpacity(dimOpacity);
    m_dim->setEnabled(m_values.dim);
    setGraphicsEffect(m_dim);
    m_mutedText = new QWidget(this);
    m_mutedText->setObjectName(QStringLiteral("peerMutedPill"));
    setAccessibleLeaf(m_mutedText, QAccessible::StaticText);
    m_mutedText->setAccessibleName(CallUI::Chrome::peerMutedLine);
    m_mutedText->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The pill's text follows the text scale, and with it the pill and the avatar above it.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        arrange();
        update();
    });
    arrange();
}

void DirectAudioStage::setValues(Values values)
{
    // Equal values cost neither a layout nor a repaint.
    if (values == m_values)
        return;
    m_values = std::move(values);
    m_dim->setEnabled(m_values.dim);
    m_halo->setActive(m_values.calling);
    arrange();
    update();
}

bool DirectAudioStage::dimmed() const { return m_dim->isEnabled(); }

bool DirectAudioStage::haloActive() const { return m_halo->isActive(); }

double DirectAudioStage::avatarSize() const
{
    const double areaHeight = std::max(0.0, height() - m_values.bottomInset);
    return CallUI::Chrome::directAvatarSize(areaHeight, width());
}

QSize DirectAudioStage::pillSize() const
{
    // The default QSize counts as empty, which avatarRect and pillRect take as "no pill".
    if (!m_values.peerMuted)
        return {};
    const QFontMetricsF metrics(pillFont());
    const double box = KitIcons::boxFor(pillSymbol);
    // The taller of icon and text sets the height.
    return {int(std::ceil(2 * pillPadX + box + pillSpacing + metrics.horizontalAdvance(CallUI::Chrome::peerMutedLine))),
            int(std::ceil(2 * pillPadY + std::max(box, metrics.height())))};
}

// Avatar and pill are centred as one column, so the avatar moves up when the pill appears. With
// 600 free, an avatar of 200 and a pill of 32, the column is 250 and the top 175; without the pill
// it is 200.
QRect DirectAudioStage::avatarRect() const
{
    const double areaHeight = std::max(0.0, height() - m_values.bottomInset);
    const double side = avatarSize();
    const QSize pill = pillSize();
    const double column = side + (pill.isEmpty() ? 0 : spacing + pill.height());
    const double top = (areaHeight - column) / 2;
    return QRectF((width() - side) / 2, top, side, side).toRect();
}

QRect DirectAudioStage::pillRect() const
{
    const QSize pill = pillSize();
    if (pill.isEmpty())
        return {};
    const QRect avatar = avatarRect();
    // QRect::bottom is the last row inside the rectangle, so 1 is added to get the edge before the
    // gap.
    return {(width() - pill.width()) / 2, avatar.bottom() + 1 + int(spacing), pill.width(), pill.height()};
}

void DirectAudioStage::resizeEvent(QResizeEvent*) { arrange(); }

void DirectAudioStage::arrange()
{
    const QRect avatar = avatarRect();
    m_avatar->setAvatar(CallAvatar{m_values.avatarUrl, m_values.name, avatar.width() / 2.0, colors().avatar, 2});
    // The halo is larger than the avatar by the rings' reach and centred on it.
    m_halo->setRadius(avatar.width() / 2.0);
    // QRect::center falls one short of the middle for even sizes: a 200 wide avatar at 0 has its
    // centre at 99, and adding 1 gives 100.
    m_halo->move(avatar.center().x() + 1 - m_halo->width() / 2, avatar.center().y() + 1 - m_halo->height() / 2);
    const QRect pill = pillRect();
    m_mutedText->setGeometry(pill);
    m_mutedText->setVisible(!pill.isEmpty());
}

void DirectAudioStage::paintEvent(QPaintEvent*)
{
    const QRect pill = pillRect();
    if (pill.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors().labelScrim);
    painter.drawRoundedRect(QRectF(pill), 14, 14);
    const QFontMetricsF metrics(pillFont());
    const double box = KitIcons::boxFor(pillSymbol);
    const double content = box + pillSpacing + metrics.horizontalAdvance(CallUI::Chrome::peerMutedLine);
    // The half pixel makes up for QRect::center counting in whole pixels: a pill 101 wide at 0
    // gives 50 + 0.5 = 50.5.
    const double x = pill.center().x() + 0.5 - content / 2;
    KitIcons::paint(painter, QStringLiteral("mic.slash.fill"), QRectF(x, pill.center().y() + 0.5 - box / 2, box, box),
                    Qt::white, KitIcons::Weight::semibold);
    painter.setFont(pillFont());
    painter.setPen(Qt::white);
    // The rectangle is one unit wider than the measured text, as slack for rounding.
    painter.drawText(QRectF(x + box + pillSpacing, pill.top(), content - box - pillSpacing + 1, pill.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, CallUI::Chrome::peerMutedLine);
}

} // namespace qelt
