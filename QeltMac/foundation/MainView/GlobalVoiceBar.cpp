#include "MainView/GlobalVoiceBar.h"

#include "ViewKit/ElidedLabel.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/PlainPushButton.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {
constexpr int kLine = GlobalVoiceBar::kProgressLine;
// The stack's default spacing.
constexpr int kSenderSpacing = 8;
} // namespace

bool GlobalVoiceBar::shows(const std::optional<VoicePlaybackOrigin069>& origin,
                           const std::optional<VoiceNowPlaying>& nowPlaying, const std::optional<ChatRoute>& openChat,
                           MainState::Section section)
{
    if (!origin || !nowPlaying)
        return false;
    if (!openChat || openChat->chatId != origin->identity.chatId)
        return true;
    return section != MainState::Section::chats;
}

QString GlobalVoiceBar::speedTitle(VoicePlaybackSpeed speed) { return title(speed); }

VoicePlaybackSpeed GlobalVoiceBar::nextSpeed(VoicePlaybackSpeed speed) { return qelt::nextSpeed(speed); }

qint64 GlobalVoiceBar::progressTotal(const std::optional<qint64>& durationMs)
{
    return durationMs ? std::max<qint64>(*durationMs, 1) : 1;
}

GlobalVoiceBar::GlobalVoiceBar(GlobalVoicePlayer& player, MainState& state, QWidget* parent)
    : QWidget(parent)
    , m_player(player)
    , m_state(state)
{
    setObjectName(QStringLiteral("globalVoiceBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, kLine);
    row->setSpacing(12);

    // Play and close set their symbols in no font: body text's size, at the text scale,
    // inside their fixed frames.
    const double symbolSize = KitFonts::baseSize(KitTextStyle::body);
    m_play = new IconButton(QStringLiteral("play.fill"), QStringLiteral("Продолжить"), symbolSize, std::nullopt,
                            [this] { togglePlayback(); }, this);
    m_play->setFollowsTextScale(true);
    // Play and pause are named to screen readers only; the close button alone carries a tip.
    m_play->setToolTip(QString());
    m_play->setFixedSize(kButtonSide, kButtonSide);
    row->addWidget(m_play);

    m_sender = new PlainPushButton(this);
    m_sender->setCursor(Qt::PointingHandCursor);
    auto* label = new QHBoxLayout(m_sender);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(kSenderSpacing);
    // One line: a long name is cut with «…» before anything of the row is pushed out.
    m_name = new ElidedLabel(QString(), m_sender);
    // Its whole text where there is room, down to nothing where there is not.
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_mic = new QLabel(m_sender);
    m_mic->setObjectName(QStringLiteral("voiceMic"));
    m_mic->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(m_name);
    label->addWidget(m_mic);
    connect(m_sender, &QPushButton::clicked, this, &GlobalVoiceBar::openChat);
    // Up to its whole width, the rest of the row to the spacer.
    row->addWidget(m_sender, 1);
    row->addStretch(1);

    m_time = new QLabel(this);
    m_time->setTextFormat(Qt::PlainText);
    row->addWidget(m_time);

    // Borderless: the title alone, in the bar's text colour.
    m_speed = new TextButton(QString(), TextButtonLook::plain, this);
    m_speed->setCursor(Qt::PointingHandCursor);
    connect(m_speed, &QPushButton::clicked, this,
            [this] { m_player.setSpeed(nextSpeed(m_player.speed())); });
    row->addWidget(m_speed);

    m_close = new IconButton(QStringLiteral("xmark"), QStringLiteral("Закрыть проигрыватель"), symbolSize,
                             std::nullopt, [this] { close(); }, this);
    m_close->setFollowsTextScale(true);
    m_close->setFixedSize(kButtonSide, kButtonSide);
    row->addWidget(m_close);

    connect(&player, &GlobalVoicePlayer::changed, this, &GlobalVoiceBar::refresh);
    connect(&state, &MainState::openChatChanged, this, &GlobalVoiceBar::refresh);
    connect(&state, &MainState::sectionChanged, this, &GlobalVoiceBar::refresh);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &GlobalVoiceBar::restyle);
    restyle();
    refresh();
}

void GlobalVoiceBar::setNames(NameLookup names)
{
    m_names = std::move(names);
    refresh();
}

void GlobalVoiceBar::refresh()
{
    const std::optional<VoicePlaybackOrigin069> origin = m_player.origin();
    const std::optional<VoiceNowPlaying> now = m_player.nowPlaying();
    const bool shown = shows(origin, now, m_state.openChat(), m_state.section());
    m_shown = shown;
    setVisible(shown);
    if (!shown)
        return;
    if (m_time->font() != m_digits)
        m_time->setFont(m_digits);
    const bool playing = now->isPlaying;
    m_play->setSystemImage(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    const QString playHelp = playing ? QStringLiteral("Пауза") : QStringLiteral("Продолжить");
    m_play->setAccessibleName(playHelp);
    const QString name = m_names ? m_names(origin->senderID, origin->senderName) : origin->senderName;
    m_name->setFullText(name);
    m_sender->setAccessibleName(name);
    // The avatar is made again only for another sender.
    const QString avatarKey = origin->senderID.value_or(QString()) + QLatin1Char('\n')
        + origin->senderAvatarURL.value_or(QString()) + QLatin1Char('\n') + origin->senderName;
    if (m_avatarFor != avatarKey) {
        delete m_avatar;
        m_avatar = new UserAvatar({origin->senderAvatarURL, origin->senderName, std::nullopt, 14, std::nullopt,
                                   std::nullopt, origin->senderID, std::nullopt},
                                  m_sender);
        m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        static_cast<QHBoxLayout*>(m_sender->layout())->insertWidget(0, m_avatar);
        m_avatarFor = avatarKey;
    }
    // The avatar and the symbol always; the name up to its whole width.
    const int fixed = m_avatar->sizeHint().width() + m_mic->sizeHint().width() + 2 * kSenderSpacing;
    m_sender->setMinimumWidth(fixed);
    m_sender->setMaximumWidth(fixed + m_name->sizeHint().width());
    // Cut now, at the width the row gives it, so that what shows is the name set.
    layout()->activate();
    m_sender->layout()->activate();
    m_time->setText(durationText(now->positionMs));
    m_speed->setText(speedTitle(m_player.speed()));
    m_progress = std::clamp(double(now->positionMs) / double(progressTotal(now->durationMs)), 0.0, 1.0);
    fitHeight();
    update();
}

void GlobalVoiceBar::fitHeight()
{
    // No padding above or below: the row is as tall as its tallest item, the progress under it.
    layout()->invalidate();
    setFixedHeight(layout()->sizeHint().height());
}

void GlobalVoiceBar::togglePlayback()
{
    const std::optional<VoiceNowPlaying> now = m_player.nowPlaying();
    if (now && now->isPlaying)
        m_player.pause();
    else if (m_player.hasSource())
        m_player.resume();
}

void GlobalVoiceBar::openChat()
{
    const std::optional<VoicePlaybackOrigin069> origin = m_player.origin();
    if (origin && origin->route)
        m_state.open(*origin->route);
}

void GlobalVoiceBar::close()
{
    m_player.stop();
}

void GlobalVoiceBar::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    QPalette ink = palette();
    ink.setColor(QPalette::WindowText, colors.text);
    ink.setColor(QPalette::ButtonText, colors.text);
    setPalette(ink);
    m_name->setFont(theme.styleFont(KitTextStyle::body));
    // Digits of one width, so that the time does not jitter as it counts.
    m_digits = theme.styleFont(KitTextStyle::caption);
    m_digits.setFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    m_digits.setStyleHint(QFont::Monospace);
    // A hidden bar is still laid out, and its time's metrics would open the fixed face
    // for nothing: the face is set once the bar shows.
    if (m_shown)
        m_time->setFont(m_digits);
    // The symbol is set in the caption font, so it grows with the text scale.
    const double side = KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::caption) * theme.textScale());
    const int pixels = int(std::ceil(side));
    QPixmap mic(QSize(pixels, pixels) * devicePixelRatioF());
    mic.setDevicePixelRatio(devicePixelRatioF());
    mic.fill(Qt::transparent);
    QPainter p(&mic);
    KitIcons::paint(p, QStringLiteral("mic.fill"), QRectF((pixels - side) / 2, (pixels - side) / 2, side, side),
                    colors.text);
    p.end();
    m_mic->setPixmap(mic);
    fitHeight();
    update();
}

void GlobalVoiceBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const KitColors& colors = ViewTheme::current().colors();
    p.fillRect(rect(), withOpacity(colors.surface, 0.85));
    const QRectF track(0, height() - kLine, width(), kLine);
    p.fillRect(track, withOpacity(colors.text, 0.12));
    p.fillRect(QRectF(track.left(), track.top(), track.width() * m_progress, kLine), colors.primary);
}

} // namespace qelt
