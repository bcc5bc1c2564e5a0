#include "MainView/SectionRail.h"

#include "MainState/SectionRailRules.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/PaintCache.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace qelt {

namespace {

constexpr double kBadgeSize = 9;

// The plain button round the avatar: no bezel, the picture is the whole label. Reached
// by Tab (the profile has no shortcut), it rings the picture, over it, in the accent.
class AvatarButton final : public QAbstractButton {
public:
    explicit AvatarButton(QWidget* parent) : QAbstractButton(parent), m_ring(new Ring(this))
    {
        setAccessibleName(QStringLiteral("Профиль"));
        setFixedSize(30, 30);
        setLayout(new QVBoxLayout);
        layout()->setContentsMargins(0, 0, 0, 0);
        m_ring->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_ring->resize(size());
    }
    // A new picture goes under the ring.
    void keepRingOnTop() { m_ring->raise(); }

protected:
    void paintEvent(QPaintEvent*) override {}
    void focusInEvent(QFocusEvent* event) override
    {
        QAbstractButton::focusInEvent(event);
        m_ring->update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QAbstractButton::focusOutEvent(event);
        m_ring->update();
    }

private:
    class Ring final : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent*) override
        {
            const QWidget* button = parentWidget();
            if (!button->hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange))
                return;
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(ViewTheme::current().colors().primary, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
    };
    Ring* m_ring;
};

} // namespace

SectionButton::SectionButton(MainState::Section section, QWidget* parent)
    : QAbstractButton(parent), m_section(section)
{
    setFixedSize(kSide, kSide);
    setToolTip(title(section));
    setAccessibleName(title(section));
    // A Tab stop, which a click leaves where it was (the composer keeps the keys).
    setFocusPolicy(Qt::TabFocus);
    setObjectName(QStringLiteral("rail.") + rawValue(section));
}

QString SectionButton::symbolName(MainState::Section section)
{
    switch (section) {
    case MainState::Section::chats: return QStringLiteral("bubble.left.and.bubble.right");
    case MainState::Section::calls: return QStringLiteral("phone");
    case MainState::Section::statuses: return QStringLiteral("circle.dashed");
    case MainState::Section::feed: return QStringLiteral("newspaper");
    case MainState::Section::people: return QStringLiteral("person.2");
    case MainState::Section::families: return QStringLiteral("house");
    case MainState::Section::settings: return QStringLiteral("gearshape");
    }
    return {};
}

void SectionButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void SectionButton::setBadge(const std::optional<QString>& text)
{
    if (!text) {
        delete m_badge;
        m_badge = nullptr;
        return;
    }
    if (!m_badge) {
        // A sibling above the button, so it may stand out of the button's corner
        // without changing the button's size.
        m_badge = new CountBadge(*text, kBadgeSize, std::nullopt, std::nullopt, parentWidget());
        m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_badge->show();
    } else {
        m_badge->setText(*text);
    }
    placeBadge();
}

void SectionButton::placeBadge()
{
    if (!m_badge)
        return;
    m_badge->adjustSize();
    const QRect box = geometry();
    m_badge->move(box.right() + 1 + 3 - m_badge->width(), box.top() - 1);
    m_badge->raise();
}

void SectionButton::moveEvent(QMoveEvent* event)
{
    QAbstractButton::moveEvent(event);
    placeBadge();
}

QRectF SectionButton::iconBox() const
{
    const double side = KitIcons::boxFor(kIconPoints);
    return {(width() - side) / 2, (height() - side) / 2, side, side};
}

KitIcons::Weight SectionButton::iconWeight() const
{
    return m_selected ? KitIcons::Weight::semibold : KitIcons::Weight::regular;
}

QColor SectionButton::ink() const
{
    const KitColors& colors = ViewTheme::current().colors();
    return m_selected ? colors.text : colors.textSecondary;
}

KitIcons::Ahead SectionButton::iconAhead() const
{
    return {symbolName(m_section), iconBox().size(), ink(), devicePixelRatioF(), iconWeight()};
}

void SectionButton::paintFace(QPainter& painter)
{
    const KitColors& colors = ViewTheme::current().colors();
    const QColor ink = this->ink();
    const QRectF icon = iconBox();
    // Drawn once per look: an antialiased fill of this many spans goes through the
    // raster engine's thread pool on every paint, and the icon's key is text to build.
    // Unselected, only the icon's box is kept, so that less is blended.
    const QRectF face = m_selected ? QRectF(rect()) : icon;
    m_face.draw(painter, geometry().topLeft() + face.topLeft(), face.size(),
                Face{m_selected, colors.selection.rgba(), ink.rgba()}, [&](QPainter& p) {
                    p.setRenderHint(QPainter::Antialiasing);
                    p.translate(-face.topLeft());
                    if (m_selected) {
                        QPainterPath path;
                        path.addRoundedRect(QRectF(rect()), 10, 10);
                        p.fillPath(path, colors.selection);
                    }
                    KitIcons::paint(p, symbolName(m_section), icon, ink, iconWeight());
                });
    if (RowKeys::showsFocus(*this))
        RowKeys::paintFocus(painter, QRectF(geometry()), 10);
}

void SectionButton::keyPressEvent(QKeyEvent* event)
{
    // Return presses it as Space does, as the rail's other buttons take it.
    if (!clickOnReturn(*this, event))
        QAbstractButton::keyPressEvent(event);
}

SectionRail::SectionRail(MainState& state, QWidget* parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("sectionRail"));
    setFixedWidth(kWidth);
    // Its paint covers it with an opaque fill: no background under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 12);
    column->setSpacing(6);
    for (const MainState::Section section : allCases<MainState::Section>) {
        auto* button = new SectionButton(section, this);
        connect(button, &QAbstractButton::clicked, this, [this, section] { clicked(section); });
        m_buttons[section] = button;
        if (section == MainState::Section::settings)
            column->addStretch(1);
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    m_avatarButton = new AvatarButton(this);
    UserAvatarInput signedOut;
    signedOut.radius = 15;
    m_avatar = new UserAvatar(signedOut, m_avatarButton);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_avatarButton->layout()->addWidget(m_avatar);
    static_cast<AvatarButton*>(m_avatarButton)->keepRingOnTop();
    connect(m_avatarButton, &QAbstractButton::clicked, this, &SectionRail::profileRequested);
    column->addWidget(m_avatarButton, 0, Qt::AlignHCenter);
    setProfileAvailable(false);

    connect(&state, &MainState::sectionChanged, this, &SectionRail::refresh);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] { update(); });
    refresh();
    // The icons are drawn on a worker while the window is made: the first paint finds them.
    std::vector<KitIcons::Ahead> icons;
    for (const auto& [section, button] : m_buttons)
        icons.push_back(button->iconAhead());
    KitIcons::drawAhead(icons);
}

void SectionRail::clicked(MainState::Section section)
{
    // Judged by the selection the rail shows, as the user saw it.
    if (section == MainState::Section::chats && m_buttons[section]->isSelected()) {
        m_state.setShowChatFilters(!m_state.showChatFilters());
        return;
    }
    m_state.setShowChatFilters(false);
    m_state.setSection(section);
}

void SectionRail::setChats(const std::optional<std::vector<ChatSummary>>& chats)
{
    m_chats = chats;
    refresh();
}

void SectionRail::setMissedCalls(qint64 count)
{
    m_missedCalls = count;
    refresh();
}

void SectionRail::setStatuses(qint64 count)
{
    m_statuses = count;
    refresh();
}

void SectionRail::setAvatar(UserAvatarInput avatar)
{
    avatar.radius = 15;
    delete m_avatar;
    m_avatar = new UserAvatar(avatar, m_avatarButton);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_avatarButton->layout()->addWidget(m_avatar);
    static_cast<AvatarButton*>(m_avatarButton)->keepRingOnTop();
}

void SectionRail::setProfileAvailable(bool available)
{
    m_avatarButton->setEnabled(available);
    m_avatarButton->setToolTip(available ? QStringLiteral("Профиль") : QString());
    if (available)
        m_avatarButton->setCursor(Qt::PointingHandCursor);
    else
        m_avatarButton->unsetCursor();
}

void SectionRail::refresh()
{
    for (const auto& [section, button] : m_buttons)
        button->setSelected(m_state.section() == section);
    m_buttons[MainState::Section::chats]->setBadge(SectionRailRules::badgeText(SectionRailRules::unreadChats(m_chats)));
    m_buttons[MainState::Section::calls]->setBadge(SectionRailRules::badgeText(m_missedCalls));
    m_buttons[MainState::Section::statuses]->setBadge(SectionRailRules::badgeText(m_statuses));
}

void SectionRail::paintEvent(QPaintEvent*)
{
    // The surface at 60 % over the window's background, mixed here: an opaque fill
    // is a plain memory fill, a translucent one blends every pixel on a thread pool.
    const KitColors& colors = ViewTheme::current().colors();
    const QColor top = colors.surface;
    const QColor under = colors.background;
    const auto mix = [](double a, double b) { return 0.6 * a + 0.4 * b; };
    const QColor fill = QColor::fromRgbF(float(mix(top.redF(), under.redF())), float(mix(top.greenF(), under.greenF())),
                                         float(mix(top.blueF(), under.blueF())));
    QPainter painter(this);
    painter.fillRect(rect(), fill);
    // The buttons with the same painter: one painter for the strip, not one per button.
    for (const auto& [section, button] : m_buttons)
        if (!button->isHidden())
            button->paintFace(painter);
}

} // namespace qelt
