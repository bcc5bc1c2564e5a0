/*
 * Lays out and paints the bar above an open chat, with its shrinking title, and the wallpaper
 * layer behind the feed. The header takes its decisions from ChatHeaderRules and only applies
 * them: refreshTitle() fills the title, while updateSubtitle() stores the chosen line and then
 * calls restyle(), which picks the ink by the stored kind. Room signals, theme changes and the
 * setters start these updates. Presses leave as signals, except for calls, which go through the
 * call links, and the block and report entries, which go to the safety flows.
 */
#include "ChatHeader.h"
#include "ChatPane/ChatSafetyFlows.h"

#include "ChatListSync/ChatRowColors.h"
#include "ChatListSync/ChatsTabLayout.h"
#include "ChatRoom/ChatPaneRoom.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/NetStatusLine.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QKeySequence>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

// Qt skips a widget with this attribute when it looks for the one under the mouse, so a press on
// the avatar or a text line lands on the title button beneath.
void passClicksThrough(QWidget* widget)
{
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
}

} // namespace

ShrinkingTitle::ShrinkingTitle(QWidget* parent) : QWidget(parent)
{
    // Painted: read as its whole text, also when it shows shrunk or shortened.
    setAccessibleMaker("qelt::ShrinkingTitle",
                       [](QWidget* w) -> QAccessibleInterface* { return new LeafAccessible(w, QAccessible::StaticText); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Measured from the unshrunk font, so the title keeps its height while its text shrinks with
    // the width. A theme change can alter that font, so the handler below measures again.
    setFixedHeight(QFontMetrics(baseFont()).height());
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        setFixedHeight(QFontMetrics(baseFont()).height());
        update();
    });
}

void ShrinkingTitle::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    setAccessibleName(text);
    // sizeHint() depends on the text, so the layout must be told that the wanted width has
    // changed.
    updateGeometry();
    update();
}

QFont ShrinkingTitle::baseFont() const
{
    return ViewTheme::current().styleFont(KitTextStyle::headline);
}

double ShrinkingTitle::shownScale() const
{
    return ChatHeaderRules::titleScale(width(), QFontMetricsF(baseFont()).horizontalAdvance(m_text));
}

// Scales whichever size the font was set by, as pixelSize() is -1 for a font set in points. Pixel
// sizes are whole numbers and are rounded down so that the text doesn't outgrow the width: 17
// pixels at a scale of 0.9 make 15.3, so 15.
QFont ShrinkingTitle::shownFont() const
{
    QFont font = baseFont();
    const double scale = shownScale();
    if (scale < 1.0) {
        if (font.pixelSize() > 0)
            font.setPixelSize(std::max(1, int(std::floor(font.pixelSize() * scale))));
        else
            font.setPointSizeF(font.pointSizeF() * scale);
    }
    return font;
}

// Measured in the shrunk font, not the base one, so dots appear only when shrinking wasn't enough.
// With 100 pixels for a text of 200 the scale stops at 0.8, the text still takes about 160, and
// the rest is elided.
QString ShrinkingTitle::shownText() const
{
    return QFontMetricsF(shownFont()).elidedText(m_text, Qt::ElideRight, width());
}

// Asks for the full width in the unshrunk font. If it used the shown font, the hint would depend
// on the current width and a narrow title would ask to stay narrow.
QSize ShrinkingTitle::sizeHint() const
{
    return {int(std::ceil(QFontMetricsF(baseFont()).horizontalAdvance(m_text))), height()};
}

// A minimum width of zero lets the layout squeeze the title below its text; otherwise a long title
// would hold the whole bar, and so the window, wide.
QSize ShrinkingTitle::minimumSizeHint() const
{
    return {0, height()};
}

void ShrinkingTitle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(shownFont());
    p.setPen(ViewTheme::current().colors().text);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

ChatTitleButton::ChatTitleButton(QWidget* parent) : QAbstractButton(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Tab reaches the info, Space opens it; a click leaves the keys in the composer.
    setFocusPolicy(Qt::TabFocus);
}

// QAbstractButton leaves painting purely virtual, so an override is needed even though there is
// little to draw.
void ChatTitleButton::paintEvent(QPaintEvent*)
{
    // Plain: the children draw everything but the focus mark.
    if (RowKeys::showsFocus(*this)) {
        QPainter painter(this);
        RowKeys::paintFocus(painter, QRectF(rect()), 8);
    }
}

ChatHeader::ChatHeader(ChatRoute route, ChatPaneRoom* room, QWidget* parent)
    : QWidget(parent), m_route(std::move(route)), m_room(room)
{
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding, 0, padding, 0);
    row->setSpacing(spacing);

    m_back = new IconButton(QStringLiteral("chevron.left"), QStringLiteral("К списку чатов (Esc)"), 16, std::nullopt,
                            [this] { Q_EMIT backRequested(); }, this);
    // setGraphicsEffect() hands the effect to the button, which deletes it along with itself.
    auto* backFade = new QGraphicsOpacityEffect(m_back);
    backFade->setOpacity(0.9);
    m_back->setGraphicsEffect(backFade);
    m_back->setVisible(false);
    row->addWidget(m_back);

    m_titleButton = new ChatTitleButton(this);
    const QString info = ChatHeaderRules::infoLabel(ChatHeaderRules::kindOf(m_route));
    m_titleButton->setToolTip(info);
    m_titleButton->setAccessibleName(info);
    connect(m_titleButton, &QAbstractButton::clicked, this, &ChatHeader::infoToggleRequested);
    auto* label = new QHBoxLayout(m_titleButton);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(spacing);
    const AvatarNames names = AvatarNames::from(m_route.title);
    m_avatar = new ChatAvatar({names.lastName, names.firstName, m_route.avatarURL, ChatHeaderRules::isDirect(m_route), 18,
                               m_route.peerId},
                              m_titleButton);
    passClicksThrough(m_avatar);
    label->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(1);
    m_title = new ShrinkingTitle(m_titleButton);
    passClicksThrough(m_title);
    lines->addWidget(m_title);
    m_subtitle = new QLabel;
    // Plain text, so that characters such as < in the line show as typed instead of being read as
    // markup.
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(false);
    m_subtitleHost = new NetTitle(KitTextStyle::footnote, std::nullopt, m_subtitle, m_titleButton);
    passClicksThrough(m_subtitleHost);
    lines->addWidget(m_subtitleHost);
    label->addLayout(lines, 1);
    // The two lines are one block, centred as the avatar is; unaligned, the subtitle's host
    // took the bar's rest and left the title at its top.
    label->setAlignment(lines, Qt::AlignVCenter);
    // The only stretched item of the row: the title button takes all the spare width and pushes
    // the call buttons and the extras to the right edge.
    row->addWidget(m_titleButton, 1);

    m_calls = new ChatCallButtons(m_route, this);
    row->addWidget(m_calls);

    // The search button and the "Ещё" menu, 2 apart.
    auto* extras = new QHBoxLayout;
    extras->setContentsMargins(0, 0, 0, 0);
    extras->setSpacing(2);
    m_search = new IconButton(QStringLiteral("magnifyingglass"), searchHelp(), 15, std::nullopt,
                              [this] { Q_EMIT searchRequested(); }, this);
    m_search->setVisible(false);
    extras->addWidget(m_search);
    m_moreButton = new IconButton(QStringLiteral("ellipsis"), QStringLiteral("Ещё"), 15, std::nullopt, [this] {
        // Must run before the position is worked out: it makes the menu on first use, and the
        // entries decide its width. The x offset lines up the right edges: a button 30 wide and a
        // menu 200 wide give -170.
        rebuildMoreMenu();
        m_more->popup(m_moreButton->mapToGlobal(QPoint(m_moreButton->width() - m_more->sizeHint().width(),
                                                       m_moreButton->height())));
    }, this);
    // The menu's label is a 15-point symbol of the system font: it grows with the text.
    m_moreButton->setFollowsTextScale(true);
    extras->addWidget(m_moreButton);
    row->addLayout(extras);

    if (m_room) {
        connect(m_room, &ChatPaneRoom::typersChanged, this, &ChatHeader::updateSubtitle);
        // Whether the chat can be called is asked again whenever the chat changes: the chat
        // list it also reads may have come or changed meanwhile.
        connect(m_room, &ChatPaneRoom::messagesChanged, m_calls, &ChatCallButtons::refresh);
    }
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &ChatHeader::restyle);
    // These two come last because they write to the title and subtitle made above.
    // updateSubtitle() also runs restyle(), so the first look needs no call of its own.
    refreshTitle();
    updateSubtitle();
}

QString ChatHeader::searchHelp()
{
    // On macOS Qt::CTRL stands for the Command key, and NativeText writes the shortcut in the
    // platform's own signs.
    return QStringLiteral("Поиск в чате (")
        + QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F).toString(QKeySequence::NativeText) + QStringLiteral(")");
}

void ChatHeader::rebuildMoreMenu()
{
    using Item = ChatHeaderRules::MoreItem;
    // Made at its first filling: until then the window's every render walks one window less.
    if (!m_more)
        m_more = new QMenu(this);
    // Deletes the menu's own actions and, with them, their connections, so repeated fillings don't
    // pile up handlers.
    m_more->clear();
    // A group gives an empty id here, which skips the block test; moreItems() then leaves out the
    // person entries that would use the id.
    const QString peer = m_route.peerId.value_or(QString());
    const std::optional<QString> me = m_room ? m_room->myId() : std::nullopt;
    const bool blocked = m_safety && !peer.isEmpty() && m_safety->isBlocked(peer);
    for (Item item : ChatHeaderRules::moreItems(m_route, me, blocked, m_safety != nullptr)) {
        if (item == Item::divider) {
            m_more->addSeparator();
            continue;
        }
        QAction* action = m_more->addAction(ChatHeaderRules::title(item, m_route));
        QPointer<ChatHeader> self(this);
        // The peer id is captured when the menu is filled, while the title, the avatar and the
        // safety flows are read at the press. The flows are tested again there because setSafety()
        // may have taken them away while the menu was open.
        connect(action, &QAction::triggered, this, [self, item, peer] {
            if (!self)
                return;
            const ChatRoute& route = self->m_route;
            switch (item) {
            case Item::info: Q_EMIT self->infoToggleRequested(); break;
            case Item::search: Q_EMIT self->searchRequested(); break;
            case Item::block:
                if (self->m_safety)
                    self->m_safety->confirmBlock(BlockedUser{peer, route.title, route.avatarURL});
                break;
            case Item::unblock:
                if (self->m_safety)
                    self->m_safety->unblock(peer, route.title);
                break;
            case Item::report:
                if (self->m_safety)
                    self->m_safety->report(ReportTarget{ReportTargetType::user, peer, peer, route.title});
                break;
            case Item::divider: break;
            }
        });
    }
}

void ChatHeader::setSinglePane(bool singlePane)
{
    m_singlePane = singlePane;
    m_back->setVisible(singlePane);
}

void ChatHeader::setCallLinks(ChatCallLinks links)
{
    m_calls->setLinks(std::move(links));
}

// The menu and the call buttons get the same flows, so both judge a block by one list. The menu
// reads them at its next filling, whereas the buttons refresh at once.
void ChatHeader::setSafety(ChatSafetyFlows* safety)
{
    m_safety = safety;
    m_calls->setSafety(safety);
}

void ChatHeader::setSearchAvailable(bool available)
{
    m_search->setVisible(available);
}

void ChatHeader::setPresenceText(const std::optional<QString>& presence)
{
    // Stored even while someone is typing, when it isn't shown: once the typing ends,
    // updateSubtitle() falls back to it.
    m_presence = presence;
    updateSubtitle();
}

void ChatHeader::setNames(ChatHeaderRules::NameLookup names)
{
    m_names = std::move(names);
    refreshTitle();
}

void ChatHeader::refreshTitle()
{
    m_title->setText(ChatHeaderRules::displayTitle(m_route, m_names));
}

// The stored subtitle must be set before restyle(), which reads its kind to choose between the
// typing colour and the secondary one. Without a room there is no typing text, and presence alone
// decides.
void ChatHeader::updateSubtitle()
{
    const std::optional<QString> typing =
        m_room ? ChatHeaderRules::typingText(m_route, m_room->typers()) : std::optional<QString>();
    m_shownSubtitle = ChatHeaderRules::subtitle(typing, m_presence);
    m_subtitle->setText(m_shownSubtitle.text);
    restyle();
}

void ChatHeader::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    const QColor ink = m_shownSubtitle.kind == ChatHeaderRules::SubtitleKind::typing
        ? kitColor(ChatRowColors::of(colors.palette).typing)
        : colors.textSecondary;
    QPalette palette = m_subtitle->palette();
    palette.setColor(QPalette::WindowText, ink);
    m_subtitle->setPalette(palette);
    m_subtitle->setFont(theme.styleFont(KitTextStyle::footnote));
    // An empty line keeps its height, so the header never moves.
    m_subtitle->setMinimumHeight(QFontMetrics(m_subtitle->font()).height());
    update();
}

QSize ChatHeader::sizeHint() const
{
    return {QWidget::sizeHint().width(), barHeight};
}

void ChatHeader::paintEvent(QPaintEvent*)
{
    const KitColors& colors = ViewTheme::current().colors();
    QPainter p(this);
    p.fillRect(rect(), withOpacity(colors.surface, 0.7));
    // Painted after the surface so that it covers the bar's last pixel row, y = 55 at a height of
    // 56.
    p.fillRect(QRectF(0, height() - 1, width(), 1), colors.divider);
}

ChatBackground::ChatBackground(const WallpaperMaker& wallpaper, QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (wallpaper)
        setWallpaper(wallpaper());
}

void ChatBackground::setWallpaper(QWidget* wallpaper)
{
    // Passing the current view again must stop here, or the delete below would destroy the very
    // widget that is about to be shown.
    if (m_wallpaper == wallpaper)
        return;
    // The layer owns its wallpaper. The QPointer is null if the view was already destroyed
    // elsewhere, and deleting null does nothing.
    delete m_wallpaper;
    m_wallpaper = wallpaper;
    if (wallpaper) {
        wallpaper->setParent(this);
        wallpaper->setAttribute(Qt::WA_TransparentForMouseEvents);
        wallpaper->setGeometry(rect());
        // setParent() hides a widget, so it has to be shown again even if it was visible before.
        wallpaper->show();
    }
}

// No layout holds the wallpaper, so it is stretched by hand at each change of size.
void ChatBackground::resizeEvent(QResizeEvent*)
{
    if (m_wallpaper)
        m_wallpaper->setGeometry(rect());
}

} // namespace qelt
