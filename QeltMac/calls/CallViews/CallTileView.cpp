#include "CallViews/CallTileView.h"

#include "CallScreen/CallColors.h"
#include "CallViews/CallAvatar.h"
#include "CallViews/CallViewColors.h"
#include "CallViews/CallAnimationClock.h"
#include "CallViews/CallVideoSurface.h"
#include "CallViews/PendingHalo.h"
#include "CallViews/RoundSymbolButton.h"
#include "CallViews/VoiceWave.h"
#include "ViewKit/TextShadow.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

namespace qelt {

namespace {

constexpr double bigAvatarRadius = 32;
constexpr double smallAvatarRadius = 14;
constexpr double haloSpread = 0.4;
constexpr double haloPeriod = 1.8;
constexpr double buttonSquare = 44;
constexpr double statusPadding = 6;
constexpr double statusMinScale = 0.6;
constexpr double nameShadowRadius = 3;

} // namespace

// The name, the speaking border and the focus ring, above the media and the row; clicks
// pass through it to the buttons beneath.
class CallTileOverlay final : public QWidget {
public:
    explicit CallTileOverlay(CallTileView& tile) : QWidget(&tile), m_tile(tile)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // A wave's or a halo's frame inside the tile meets none of it: no painter for nothing.
        if (!m_tile.overlayMeets(event->rect()))
            return;
        QPainter painter(this);
        m_tile.paintOverlay(painter, event->rect());
    }

private:
    CallTileView& m_tile;
};

CallTileView::PendingLayout CallTileView::pendingLayout(QSizeF tile, bool big, bool reinvite, QSizeF status)
{
    PendingLayout out;
    out.compact = isCompact(tile.height());
    out.radius = big ? 28 : out.compact ? 16 : 20;
    const double d = 2 * out.radius;
    const double spacing = out.compact ? 0 : 4;
    const double top = out.compact ? 28 : 22;
    const double cx = tile.width() / 2;
    double stack = 0;
    if (out.compact) {
        const double rowWidth = d + (reinvite ? 8 + buttonSquare : 0);
        const double rowHeight = std::max(d, reinvite ? buttonSquare : 0.0);
        stack = rowHeight + spacing + status.height();
        const double y = (tile.height() - (stack + top)) / 2 + top;
        const double left = cx - rowWidth / 2;
        out.avatar = QRectF(left, y + (rowHeight - d) / 2, d, d);
        if (reinvite)
            out.button = QRectF(left + d + 8, y + (rowHeight - buttonSquare) / 2, buttonSquare, buttonSquare);
        out.status = QRectF(cx - status.width() / 2, y + rowHeight + spacing, status.width(), status.height());
        return out;
    }
    stack = d + spacing + status.height() + (reinvite ? spacing + buttonSquare : 0);
    const double y = (tile.height() - (stack + top)) / 2 + top;
    out.avatar = QRectF(cx - out.radius, y, d, d);
    out.status = QRectF(cx - status.width() / 2, y + d + spacing, status.width(), status.height());
    if (reinvite)
        out.button = QRectF(cx - buttonSquare / 2, out.status.bottom() + spacing, buttonSquare, buttonSquare);
    return out;
}

CallTileView::BottomRow CallTileView::bottomRow(QSizeF tile, bool smallAvatar, bool muted, bool camera)
{
    BottomRow row;
    const double trailing = camera ? 2 : 10;
    const double bottom = camera ? 2 : 8;
    double height = 20;
    if (smallAvatar || muted)
        height = std::max(height, 2 * smallAvatarRadius);
    if (camera)
        height = std::max(height, buttonSquare);
    const double cy = tile.height() - bottom - height / 2;
    double x = 8;
    if (smallAvatar) {
        row.avatar = QRectF(x, cy - smallAvatarRadius, 2 * smallAvatarRadius, 2 * smallAvatarRadius);
        x += 2 * smallAvatarRadius + 8;
    }
    double right = tile.width() - trailing;
    if (camera) {
        row.camera = QRectF(right - buttonSquare, cy - buttonSquare / 2, buttonSquare, buttonSquare);
        right -= buttonSquare + 8;
    }
    if (muted) {
        row.muted = QRectF(right - MutedIcon::side, cy - MutedIcon::side / 2.0, MutedIcon::side, MutedIcon::side);
        right -= MutedIcon::side + 8;
    }
    row.indicator = QRectF(x, cy - 10, std::max(0.0, right - x), 20);
    return row;
}

QString CallTileView::pendingText(const InvitedPeer& peer)
{
    if (peer.declined)
        return declinedText;
    if (peer.noAnswer)
        return noAnswerText;
    return waitingText;
}

CallTileView::CallTileView(QWidget* parent) : QWidget(parent)
{
    const CallViewColors& colors = CallViewColors::shared();
    setAttribute(Qt::WA_NoSystemBackground);
    m_video = new CallVideoSurface(this);
    m_video->setCornerRadius(cornerRadius);
    m_bigAvatar = new CallAvatarWidget({std::nullopt, QString(), bigAvatarRadius, colors.avatar, 2}, this);
    m_halo = new PendingHalo(20, haloSpread, haloPeriod, this);
    m_pendingAvatar = new CallAvatarWidget({std::nullopt, QString(), 20, colors.avatarPending, 2});
    m_halo->setContent(m_pendingAvatar);
    m_reinvite = new RoundSymbolButton(QStringLiteral("arrow.clockwise"), 18, 36, colors.reinviteFill,
                                       int(buttonSquare), this);
    m_reinvite->setAccessibleName(CallUI::CallScreen::reinviteLabel);
    connect(m_reinvite, &QAbstractButton::clicked, this, [this] {
        if (m_onReinvite && m_tile.pending) {
            const auto action = m_onReinvite;
            const InvitedPeer peer = *m_tile.pending;
            action(peer);
        }
    });
    m_smallAvatar = new CallAvatarWidget({std::nullopt, QString(), smallAvatarRadius, colors.avatar, 1}, this);
    m_wave = new VoiceWave(0, Qt::white, this);
    m_quiet = new QuietLine(this);
    m_muted = new MutedIcon(this);
    m_camera = new RoundSymbolButton(QStringLiteral("camera.rotate"), 17, 34, colors.labelScrim, int(buttonSquare),
                                     this);
    m_camera->setAccessibleName(CallUI::CallScreen::switchCameraLabel);
    connect(m_camera, &QAbstractButton::clicked, this, [this] {
        if (m_onSwitchCamera) {
            const auto action = m_onSwitchCamera;
            action();
        }
    });
    m_overlay = new CallTileOverlay(*this);
    m_borderFade = new QVariantAnimation(this);
    m_borderFade->setDuration(borderFadeMs);
    m_borderFade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_borderFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_borderOpacity = value.toDouble();
        // Only the border's band is repainted.
        const QRect all = rect();
        m_overlay->update(QRegion(all) - QRegion(all.adjusted(4, 4, -4, -4)));
    });
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        arrange();
        update();
        m_overlay->update();
    });
    refresh();
}

CallTileView::~CallTileView() = default;

void CallTileView::setTile(const Tile& tile)
{
    Tile same = tile;
    same.level = m_tile.level;
    const bool levelOnly = same == m_tile;
    m_tile = tile;
    if (levelOnly) {
        if (m_waving)
            m_wave->setLevel(tile.level);
        return;
    }
    refresh();
}

void CallTileView::setShowsVideo(bool shows)
{
    if (std::exchange(m_showsVideo, shows) != shows)
        refresh();
}

void CallTileView::setBig(bool big)
{
    if (std::exchange(m_big, big) != big)
        refresh();
}

void CallTileView::setMini(bool mini)
{
    if (std::exchange(m_mini, mini) != mini)
        refresh();
}

void CallTileView::setOnSwitchCamera(std::function<void()> action)
{
    const bool had = bool(m_onSwitchCamera);
    m_onSwitchCamera = std::move(action);
    if (had != bool(m_onSwitchCamera))
        refresh();
}

void CallTileView::setOnReinvite(std::function<void(const InvitedPeer&)> action)
{
    const bool had = bool(m_onReinvite);
    m_onReinvite = std::move(action);
    if (had != bool(m_onReinvite))
        refresh();
}

bool CallTileView::cameraCondition() const
{
    return m_tile.isLocal() && m_showsVideo && bool(m_onSwitchCamera);
}

QString CallTileView::statusText() const
{
    return !m_showsVideo && m_tile.pending ? pendingText(*m_tile.pending) : QString();
}

QColor CallTileView::nameColor() const
{
    return m_tile.isLocal() ? QColor(Qt::white) : kitColor(CallUI::CallColors::nameColor(m_tile.id));
}

QFont CallTileView::nameFont() const
{
    return ViewTheme::current().sizeFont(m_mini ? 13 : 15, QFont::DemiBold);
}

QFont CallTileView::statusFont() const
{
    return ViewTheme::current().sizeFont(14, QFont::Medium);
}

QSizeF CallTileView::statusSize() const
{
    const QFontMetricsF metrics(statusFont());
    const double text = metrics.horizontalAdvance(statusText()) + 2 * statusPadding;
    return {std::min(text, double(width())), metrics.height()};
}

void CallTileView::refresh()
{
    const bool pending = m_tile.pending.has_value();
    const bool media = m_showsVideo;
    m_video->setVisible(media);
    m_video->setMirror(m_tile.mirror);
    m_video->setFill(true);

    const bool placeholder = !media && pending;
    m_halo->setVisible(placeholder);
    m_halo->setActive(placeholder && m_tile.pendingActive());
    m_reinvite->setVisible(placeholder && m_onReinvite);
    if (pending)
        m_reinvite->setAccessibleDescription(m_tile.pending->name);

    const bool bigAvatar = !media && !pending && m_big;
    m_bigAvatar->setVisible(bigAvatar);
    m_bigAvatar->setAvatar({m_tile.avatarUrl, m_tile.name, bigAvatarRadius, CallViewColors::shared().avatar, 2});

    const bool row = !pending && !m_mini;
    const bool small = row && !media && !m_big;
    m_smallAvatar->setVisible(small);
    m_smallAvatar->setAvatar({m_tile.avatarUrl, m_tile.name, smallAvatarRadius, CallViewColors::shared().avatar, 1});
    const bool waving = row && m_tile.speaking && !m_tile.muted;
    if (waving && !m_waving)
        m_wave->restart(m_tile.level);
    else if (waving)
        m_wave->setLevel(m_tile.level);
    m_waving = waving;
    m_wave->setVisible(waving);
    // Without video the wave stands on the tile's plain fill, well inside its rounded corners.
    m_wave->setBackdrop(media ? std::nullopt : std::optional<QColor>(CallViewColors::shared().tile));
    m_quiet->setVisible(row && !waving);
    m_muted->setVisible(!pending && m_tile.muted);
    m_camera->setVisible(row && cameraCondition());
    followBorder();
    arrange();
    update();
    m_overlay->update();
}

void CallTileView::followBorder()
{
    const double target = m_tile.speaking ? 1.0 : 0.0;
    if (CallAnimationClock::current().reduceMotion() || !isVisible()) {
        m_borderFade->stop();
        m_borderOpacity = target;
        return;
    }
    if (m_borderFade->state() == QAbstractAnimation::Running && m_borderFade->endValue().toDouble() == target)
        return;
    if (m_borderFade->state() != QAbstractAnimation::Running && m_borderOpacity == target)
        return;
    m_borderFade->stop();
    m_borderFade->setStartValue(m_borderOpacity);
    m_borderFade->setEndValue(target);
    m_borderFade->start();
}

void CallTileView::arrange()
{
    const QSizeF size(this->size());
    m_nameBox = QRectF(10, 8, std::max(0, width() - 20), QFontMetricsF(nameFont()).height() + 2);
    m_statusRect = QRectF();
    m_video->setGeometry(rect());
    m_overlay->setGeometry(rect());
    m_overlay->raise();
    // The layer draws only in the outer band and on the name with its shadow's reach: a
    // repaint elsewhere (a wave's, a halo's frame) passes it by without a paint event.
    const int reach = int(std::ceil(2 * nameShadowRadius + 1));
    m_overlay->setMask(QRegion(rect()) - QRegion(rect().adjusted(6, 6, -6, -6)) +
                       QRegion(m_nameBox.toAlignedRect().adjusted(-reach, -reach, reach, reach)));
    m_bigAvatar->move(int((size.width() - m_bigAvatar->width()) / 2), int((size.height() - m_bigAvatar->height()) / 2));

    if (m_halo->isVisibleTo(this)) {
        const PendingLayout layout = pendingLayout(size, m_big, m_reinvite->isVisibleTo(this), statusSize());
        m_halo->setRadius(layout.radius);
        m_pendingAvatar->setAvatar(
            {m_tile.avatarUrl, m_tile.name, layout.radius, CallViewColors::shared().avatarPending, 2});
        const QPointF centre = layout.avatar.center();
        m_halo->move(int(std::round(centre.x() - m_halo->width() / 2.0)),
                     int(std::round(centre.y() - m_halo->height() / 2.0)));
        if (layout.button)
            m_reinvite->move(layout.button->topLeft().toPoint());
        m_statusRect = layout.status;
    }

    if (m_mini) {
        m_muted->move(width() - 6 - MutedIcon::side, height() - 6 - MutedIcon::side);
        return;
    }
    const BottomRow row = bottomRow(size, m_smallAvatar->isVisibleTo(this), m_tile.muted,
                                    m_camera->isVisibleTo(this));
    if (row.avatar)
        m_smallAvatar->move(row.avatar->topLeft().toPoint());
    if (row.muted)
        m_muted->move(row.muted->topLeft().toPoint());
    if (row.camera)
        m_camera->move(row.camera->topLeft().toPoint());
    m_wave->move(int(row.indicator.x()), int(row.indicator.y()));
    m_quiet->setGeometry(int(row.indicator.x()), int(row.indicator.center().y()) - 1, int(row.indicator.width()), 2);
}

void CallTileView::resizeEvent(QResizeEvent*)
{
    arrange();
}

void CallTileView::focusInEvent(QFocusEvent*)
{
    m_overlay->update();
}

void CallTileView::focusOutEvent(QFocusEvent*)
{
    m_overlay->update();
}

void CallTileView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    // A wave's or a halo's repaint away from the corners needs no rounded shape.
    const int r = int(std::ceil(cornerRadius));
    const QRect inner = rect().adjusted(r, 0, -r, 0), middle = rect().adjusted(0, r, 0, -r);
    if (inner.contains(dirty) || middle.contains(dirty)) {
        painter.fillRect(dirty, CallViewColors::shared().tile);
    } else {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        painter.fillPath(shape, CallViewColors::shared().tile);
    }

    const QString status = statusText();
    if (status.isEmpty() || !m_halo->isVisibleTo(this) || !m_statusRect.toAlignedRect().intersects(dirty))
        return;
    // Kept drawn: a halo beside it repaints this part on every frame.
    const bool alert = m_tile.pending->declined || m_tile.pending->noAnswer;
    const QRectF at = m_statusRect;
    const double scale = ViewTheme::current().textScale();
    m_statusDrawing.draw(painter, at.topLeft(), at.size(), StatusFacts{status, alert, at.size(), scale},
                         [this, status, alert, at](QPainter& p) {
                             p.setRenderHint(QPainter::Antialiasing);
                             QFont font = statusFont();
                             const double room = at.width() - 2 * statusPadding;
                             const double natural = QFontMetricsF(font).horizontalAdvance(status);
                             if (natural > room && natural > 0)
                                 font.setPointSizeF(font.pointSizeF() * std::max(statusMinScale, room / natural));
                             p.setFont(font);
                             const CallViewColors& colors = CallViewColors::shared();
                             p.setPen(alert ? colors.pendingAlert : colors.textSecondary);
                             const QRectF box(statusPadding, 0, at.width() - 2 * statusPadding, at.height());
                             p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
                                        QFontMetricsF(font).elidedText(status, Qt::ElideRight, box.width()));
                         });
}

void CallTileView::paintOverlay(QPainter& painter, const QRect& dirty)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF inset = QRectF(rect()).adjusted(borderInset, borderInset, -borderInset, -borderInset);
    // The border and the focus ring lie in the outer band; a wave's repaint inside it
    // touches neither, nor the name.
    const bool band = inBand(dirty);
    if (m_nameBox.toAlignedRect().intersects(dirty))
        paintName(painter);
    if (band && m_borderOpacity > 0) {
        QColor border = CallViewColors::shared().speaking;
        border.setAlphaF(float(border.alphaF() * m_borderOpacity));
        painter.setPen(QPen(border, borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(inset, cornerRadius - borderInset, cornerRadius - borderInset);
    }
    if (band && hasFocus()) {
        QColor ring(Qt::white);
        ring.setAlphaF(0.8f);
        painter.setPen(QPen(ring, 2, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(inset.adjusted(3, 3, -3, -3), cornerRadius - 4, cornerRadius - 4);
    }
}

bool CallTileView::overlayMeets(const QRect& dirty) const
{
    return m_nameBox.toAlignedRect().intersects(dirty) || (inBand(dirty) && (m_borderOpacity > 0 || hasFocus()));
}

void CallTileView::paintName(QPainter& painter)
{
    const QFont font = nameFont();
    const QFontMetricsF metrics(font);
    const QRectF box = m_nameBox;
    const QString name = metrics.elidedText(m_tile.name, Qt::ElideRight, box.width());
    painter.setFont(font);
    if (nameShadow()) {
        // Over video a black shadow of radius 3, one point down, so the name reads over any picture.
        paintTextShadow(painter, box, nameShadowRadius, Qt::black, QPointF(0, 1),
                        [&font, &name](QPainter& inner, const QRectF& at, const QColor& color) {
                            inner.setFont(font);
                            inner.setPen(color);
                            inner.drawText(at, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, name);
                        });
    }
    painter.setPen(nameColor());
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, name);
}

} // namespace qelt
