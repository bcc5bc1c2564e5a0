/*
 * Shows a person or chat as a circle holding a photo, initials or a symbol, with an online mark
 * and a story ring where a decoration source is found. followSource() picks the source and sizes
 * the widget, readDecoration() takes the state from it, and paintEvent() draws from both. Mouse,
 * keyboard and screen reader all end in ringActivated, which opens the statuses or asks first.
 * While on screen, a decorated avatar is entered in the shared viewport registry under its token,
 * and it listens to the shared clock only while it has sparkles to move.
 */
#include "ViewKit/UserAvatar.h"

#include "Appearance/ChatAccents.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/PaintCache.h"
#include "ViewKit/ProfilePhotoSheet.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QBuffer>
#include <QtCore/QPointer>
#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QImageReader>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace qelt {

// Keeps the proportions and does not enlarge: with maxSide 512, a 4000 by 2000 picture becomes 512
// by 256 and a 100 by 80 one stays as it is. Data that cannot be decoded gives a null image.
QImage decodeBoundedImage(const QByteArray& data, int maxSide)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize stored = reader.size();
    // Scaled while decoding, so a huge picture never takes its full size in memory.
    if (stored.isValid() && (stored.width() > maxSide || stored.height() > maxSide))
        reader.setScaledSize(stored.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    // The reader may not know the size before decoding, in which case nothing was scaled above and
    // the bound is applied here.
    if (!image.isNull() && (image.width() > maxSide || image.height() > maxSide))
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

namespace {
// A plain pointer that nothing here deletes: whoever sets it keeps the source alive, or sets null
// before it goes.
KitImageSource* g_source = nullptr;

// Takes a whole visible character, so an emoji of two code units or a letter with a combining
// accent is not cut in half. Absent and empty names both give an empty string.
QString firstGrapheme(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, *text);
    const qsizetype end = finder.toNextBoundary();
    return text->left(end > 0 ? end : 1);
}
} // namespace

KitImageSource* KitImageSource::current()
{
    return g_source;
}

void KitImageSource::setCurrent(KitImageSource* source)
{
    g_source = source;
}

// The last name's letter comes first: first name Anna and last name Berg give BA. With one name
// missing the other stands alone, and with both missing a question mark does.
QString UserAvatar::initials(const std::optional<QString>& firstName, const std::optional<QString>& lastName)
{
    const QString joined = (firstGrapheme(lastName) + firstGrapheme(firstName)).toUpper();
    return joined.isEmpty() ? QStringLiteral("?") : joined;
}

// With a source set, the source turns the stored text into an address and may give none; without
// one the text must be a full address itself. A relative path such as photos/1.jpg has no scheme
// and is refused, so the avatar falls back to its initials or symbol.
std::optional<QUrl> UserAvatar::photoURL(const std::optional<QString>& url)
{
    if (!url || url->isEmpty())
        return std::nullopt;
    const KitImageSource* source = KitImageSource::current();
    const std::optional<QString> resolved = source ? source->address(*url) : url;
    if (!resolved)
        return std::nullopt;
    const QUrl parsed(*resolved, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return std::nullopt;
    return parsed;
}

// A colour id of its own goes before the user id, and a given background replaces the whole
// resolved pair, glyph colour included. A symbol rules out initials. For a radius of 20 the symbol
// size is 18 and the initials size 14.
AvatarLook UserAvatar::look(const UserAvatarInput& input, const Palette& palette)
{
    AvatarLook look;
    const bool isNonUser = input.fallbackSystemImage.has_value();
    const std::optional<QString> colorID = input.colorUserID ? input.colorUserID : input.userID;
    const UserAvatarColor121::Colors pair =
        UserAvatarColor121::resolve(colorID, palette, isNonUser, std::nullopt, std::nullopt);
    if (input.background) {
        look.disc = *input.background;
        look.glyph = kitColor(palette.chatAccents().onAvatar);
    } else {
        look.disc = kitColor(pair.background);
        look.glyph = kitColor(pair.foreground);
    }
    if (input.fallbackSystemImage) {
        look.symbol = input.fallbackSystemImage;
        look.glyphSize = 0.9 * input.radius;
    } else {
        look.initials = initials(input.firstName, input.lastName);
        look.glyphSize = 0.7 * input.radius;
    }
    return look;
}

namespace {

// A picture beside a name a screen reader already reads: hidden, unless it wears a story
// ring, when it is the button that opens the stories.
class AvatarAccessible final : public LeafAccessible {
public:
    explicit AvatarAccessible(UserAvatar* avatar) : LeafAccessible(avatar, QAccessible::Button) {}
    QAccessible::Role role() const override { return ringed() ? QAccessible::Button : QAccessible::NoRole; }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Without a ring the avatar is reported invisible although it is on screen, which keeps a
        // screen reader from stopping at it.
        if (!ringed()) {
            s.invisible = true;
            s.focusable = false;
        }
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return ringed() ? UserAvatar::ringHelp : QString();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override
    {
        return ringed() ? QAccessibleWidget::actionNames() << pressAction() : QStringList();
    }
    void doAction(const QString& name) override
    {
        // The ring is checked again here, because it may have gone since the reader asked for the
        // actions.
        if (name == pressAction() && ringed())
            Q_EMIT avatar()->ringActivated(avatar()->decoration().ring);
        else
            QAccessibleWidget::doAction(name);
    }

private:
    UserAvatar* avatar() const { return static_cast<UserAvatar*>(widget()); }
    bool ringed() const { return avatar()->decoration().ring != AvatarStoryState115::none; }
};

} // namespace

UserAvatar::UserAvatar(UserAvatarInput input, QWidget* parent)
    : QWidget(parent)
    , m_input(std::move(input))
{
    setAccessibleMaker("qelt::UserAvatar",
                       [](QWidget* w) -> QAccessibleInterface* { return new AvatarAccessible(static_cast<UserAvatar*>(w)); });
    // An unseen ring opens its person's statuses where the source sends them; a viewed one
    // asks first whether the photo or the statuses.
    connect(this, &UserAvatar::ringActivated, this, [this](AvatarStoryState115 ring) {
        if (!m_source || !m_input.userID)
            return;
        if (ring == AvatarStoryState115::viewed)
            chooseOpening();
        else
            openStatuses();
    });
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));
    if (const auto url = photoURL(m_input.url); url && KitImageSource::current()) {
        QPointer<UserAvatar> self(this);
        // The callback checks that the avatar still exists before touching it. A failed load
        // brings a null image, and the initials or symbol stay.
        KitImageSource::current()->load(*url, this, [self](const QImage& image) {
            if (!self || image.isNull())
                return;
            self->m_photo = image;
            self->update();
        });
    }
    followSource();
}

bool UserAvatar::event(QEvent* event)
{
    // Moved into another window, or shown for the first time in the one it was put in.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish)
        followSource();
    return QWidget::event(event);
}

// Looks up the decoration source again and moves every tie from the old one to the new. An avatar
// without a user id gets no source and stays a bare circle. It can be called repeatedly, as
// nothing happens when the source is the same.
void UserAvatar::followSource()
{
    AvatarDecorationSource* source =
        m_input.userID && !m_input.userID->isEmpty() ? AvatarDecorationSource::of(this) : nullptr;
    // Both parts must match. A null m_source with m_decorated still true counts as a change, so
    // the room kept for the decoration is given back.
    if (source == m_source && m_decorated == (source != nullptr))
        return;
    // Drops the old source's signals, or its changes would still make this avatar read its
    // decoration.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    const bool wasDecorated = m_decorated;
    m_decorated = source != nullptr;
    if (m_decorated != wasDecorated)
        setFixedSize(sizeHint());
    if (source) {
        connect(source, &AvatarDecorationSource::changed, this, &UserAvatar::readDecoration);
        // The clock is shared and does not change with the source, so it is connected once.
        // Connecting at each new source would repeat the repaints for each tick.
        if (!m_followsClock) {
            m_followsClock = true;
            SparkleClock& clock = SparkleClock::shared();
            connect(&clock, &SparkleClock::ticked, this, [this] {
                // Only the sparkles' band changes.
                if (m_decorated)
                    update();
            });
            connect(&clock, &SparkleClock::motionChanged, this, [this] {
                followSparkles();
                update();
            });
        }
    }
    // Shown already: the registry hears of the person under the new source, or of nobody.
    const bool shown = m_decorated && isVisible();
    // Also runs when the avatar was registered but has just lost its source: it then passes no
    // user, which takes the old entry back.
    if (shown || m_onScreen)
        AvatarViewportRegistry::shared().setVisible(m_token, shown ? m_input.userID : std::nullopt, source);
    m_onScreen = shown;
    readDecoration();
    // Needed even when readDecoration() found the same state and returned early, because
    // m_onScreen may have changed just above.
    followSparkles();
}

// The clock and the registry are shared, so the avatar takes back its own entries in both before
// it goes.
UserAvatar::~UserAvatar()
{
    SparkleClock::shared().listen(this, false);
    if (m_onScreen)
        AvatarViewportRegistry::shared().setVisible(m_token, std::nullopt);
}

// The outset is added on both sides, and the sum is rounded up so that the circle is not cut: a
// bare radius of 20.25 gives a side of 41.
QSize UserAvatar::sizeHint() const
{
    const double outset = m_decorated ? AvatarDecorationPainter::outset : 0;
    const int side = int(std::ceil(2 * m_input.radius + 2 * outset));
    return {side, side};
}

QPointF UserAvatar::circleOrigin() const
{
    const double outset = m_decorated ? AvatarDecorationPainter::outset : 0;
    return {outset, outset};
}

void UserAvatar::readDecoration()
{
    // The user id can be read without a check, because followSource() sets a source only for a
    // user id that is present and not empty. Without a source the state falls back to the default
    // one.
    const AvatarDecorationState state = m_source ? m_source->state(*m_input.userID) : AvatarDecorationState{};
    if (state == m_decoration)
        return;
    const bool ringChanged = state.ring != m_decoration.ring;
    m_decoration = state;
    // Tooltip, cursor, focus and description depend on the ring alone, so a change of the online
    // mark only repaints.
    if (ringChanged) {
        const bool ring = state.ring != AvatarStoryState115::none;
        setToolTip(ring ? ringHelp : QString());
        setCursor(ring ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setFocusPolicy(ring ? Qt::TabFocus : Qt::NoFocus);
        setAccessibleDescription(state.ring == AvatarStoryState115::unseen   ? QStringLiteral("Есть новые истории")
                                 : state.ring == AvatarStoryState115::viewed ? QStringLiteral("Истории просмотрены")
                                                                             : QString());
        // The statuses are gone: so is whatever the ring opened.
        if (!ring) {
            if (m_choice)
                m_choice->close();
            if (m_photoSheet)
                m_photoSheet->close();
            if (m_statusesSheet)
                m_statusesSheet->close();
        }
        followSparkles();
    }
    update();
}

void UserAvatar::chooseOpening()
{
    if (m_choice)
        return;
    // The choice may be answered after the avatar is gone. Both callbacks hold it weakly and then
    // do nothing.
    QPointer<UserAvatar> self(this);
    m_choice = new AvatarOpenChoice(
        [self] {
            if (self)
                self->openPhoto();
        },
        [self] {
            if (self)
                self->openStatuses();
        },
        window());
    m_choice->open();
}

// An open photo sheet is closed and replaced, unlike the statuses sheet, which is brought forward.
// The sheet gets the stored address, not the picture already loaded here.
void UserAvatar::openPhoto()
{
    if (m_photoSheet)
        m_photoSheet->close();
    m_photoSheet = new ProfilePhotoSheet(m_input.url, window());
    m_photoSheet->open();
}

// One sheet of the person's statuses at a time: asked again, the open one comes forward.
void UserAvatar::openStatuses()
{
    if (!m_source || !m_input.userID)
        return;
    if (m_statusesSheet) {
        m_statusesSheet->raise();
        m_statusesSheet->activateWindow();
        return;
    }
    m_statusesSheet = m_source->openStatuses(*m_input.userID, this);
}

// Recomputes from scratch whether the clock is needed, so it has to be called after any change of
// m_onScreen, the ring or the reduced-motion setting. A hidden avatar does not listen.
void UserAvatar::followSparkles()
{
    const bool sparkling =
        m_onScreen && AvatarDecorationLook::of(m_decoration, SparkleClock::shared().reduceMotion()).sparkles;
    SparkleClock::shared().listen(this, sparkling);
}

void UserAvatar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, as when a window is minimised or restored,
    // and leave the registration alone. The m_onScreen check avoids a second entry when
    // followSource() has already made one.
    if (!m_decorated || event->spontaneous() || m_onScreen)
        return;
    m_onScreen = true;
    AvatarViewportRegistry::shared().setVisible(m_token, m_input.userID, m_source);
    followSparkles();
}

void UserAvatar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!m_decorated || event->spontaneous() || !m_onScreen)
        return;
    // Cleared before followSparkles(), which reads it to decide that the clock is no longer
    // needed.
    m_onScreen = false;
    AvatarViewportRegistry::shared().setVisible(m_token, std::nullopt);
    followSparkles();
}

void UserAvatar::mousePressEvent(QMouseEvent* event)
{
    if (m_decorated && m_decoration.ring != AvatarStoryState115::none && event->button() == Qt::LeftButton) {
        const QPointF centre = circleOrigin() + QPointF(m_input.radius, m_input.radius);
        // The test takes the position relative to the circle's centre. A press off the ring goes
        // on to QWidget, which ignores it, so a parent such as a clickable row can still receive
        // it.
        if (AvatarDecorationPainter::hitsRing(event->position() - centre, m_input.radius)) {
            event->accept();
            Q_EMIT ringActivated(m_decoration.ring);
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void UserAvatar::keyPressEvent(QKeyEvent* event)
{
    const bool activates = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return
                           || event->key() == Qt::Key_Enter;
    if (m_decorated && m_decoration.ring != AvatarStoryState115::none && activates) {
        event->accept();
        Q_EMIT ringActivated(m_decoration.ring);
        return;
    }
    QWidget::keyPressEvent(event);
}

void UserAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double d = 2 * m_input.radius;
    std::optional<AvatarLook> look;
    if (m_photo.isNull()) {
        // The look is kept together with the palette it was made from and resolved again only when
        // the palette differs. With a photo it is not needed, and its empty value tells
        // paintCircle() to draw the photo.
        const Palette& palette = ViewTheme::current().colors().palette;
        if (!m_look || m_look->first != palette)
            m_look.emplace(palette, UserAvatar::look(m_input, palette));
        look = m_look->second;
    }
    // This is the key of the kept picture. Anything that can change what is drawn into it must be
    // part of the key, or an outdated picture could stay on screen.
    Face face{m_photo.isNull() ? 0 : m_photo.cacheKey(), look ? look->disc.rgba() : 0, look ? look->glyph.rgba() : 0, 0};
    if (!m_decorated) {
        // Cut by the circle once per photo and look: a clip path costs more than the rest.
        m_face.draw(painter, QPointF(0, 0), QSizeF(d, d), face, [&](QPainter& p) { paintCircle(p, look); });
        return;
    }
    // The glow, the circle and the ring in one kept picture; only the sparkles are live.
    const SparkleClock& clock = SparkleClock::shared();
    const AvatarDecorationLook wears = AvatarDecorationLook::of(m_decoration, clock.reduceMotion());
    const double r = m_input.radius;
    const QPointF centre = circleOrigin() + QPointF(r, r);
    // Packs the decoration into one number without overlaps: online adds 1, the ring up to 6,
    // reduced motion 8. Online with a ring value of 2 and full motion gives 1 + 1 + 4 = 6. The
    // leading 1 keeps it apart from the 0 of a bare avatar.
    face.decoration = 1 + int(m_decoration.online) + 2 * int(m_decoration.ring) + 8 * int(clock.reduceMotion());
    m_face.draw(painter, QPointF(0, 0), QSizeF(width(), height()), face, [&](QPainter& p) {
        AvatarDecorationPainter::paintBehind(p, centre, r, wears);
        p.save();
        // paintCircle() draws from the origin, so the painter is moved past the room left for the
        // ring and glow.
        p.translate(circleOrigin());
        paintCircle(p, look);
        p.restore();
        AvatarDecorationPainter::paintFront(p, centre, r, wears, std::nullopt);
    });
    if (wears.sparkles)
        AvatarDecorationPainter::paintSparkles(painter, centre, r, clock.phase());
    // Its ring opens the stories by the keyboard too: the focused avatar says so.
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ViewTheme::current().colors().primary, 2));
        painter.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on its line, so an inset of 1 keeps the whole stroke
        // inside the widget.
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void UserAvatar::paintCircle(QPainter& p, const std::optional<AvatarLook>& look) const
{
    const double d = 2 * m_input.radius;
    const QRectF box(0, 0, d, d);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(box);
    if (!look) {
        p.save();
        p.setClipPath(circle);
        // Scaled to fill, the overflow cut by the circle.
        const QSizeF fitted = QSizeF(m_photo.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        // A 200 by 100 photo in a circle 40 across is drawn 80 by 40 from x = -20, which shows its
        // middle half.
        p.drawImage(QRectF((d - fitted.width()) / 2, (d - fitted.height()) / 2, fitted.width(), fitted.height()),
                    m_photo);
        p.restore();
        return;
    }
    paintLook(p, box, *look);
}

void UserAvatar::paintLook(QPainter& p, const QRectF& box, const AvatarLook& look)
{
    QPainterPath circle;
    circle.addEllipse(box);
    p.fillPath(circle, look.disc);
    if (look.symbol) {
        const double side = KitIcons::boxFor(look.glyphSize);
        KitIcons::paint(p, *look.symbol,
                        QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side), look.glyph);
        return;
    }
    p.save();
    // Wide initials may reach past the disc, and the clip cuts them at its edge.
    p.setClipPath(circle);
    // Fixed sizes: the text scale does not reach avatar glyphs.
    p.setFont(KitFonts::font(look.glyphSize, QFont::Bold));
    p.setPen(look.glyph);
    p.drawText(box, Qt::AlignCenter, look.initials);
    p.restore();
}

// Only a direct chat passes its user id, so a group gets neither a ring nor an online mark from
// followSource(). The group symbol also takes the place of initials, although the names are copied
// for both.
UserAvatarInput chatAvatarInput(const ChatAvatarInput& chat)
{
    UserAvatarInput input;
    input.url = chat.url;
    input.lastName = chat.lastName;
    input.firstName = chat.firstName;
    input.radius = chat.radius;
    if (chat.isDirect) {
        input.userID = chat.userID;
    } else {
        input.fallbackSystemImage = QStringLiteral("person.2.fill");
    }
    return input;
}

} // namespace qelt
