#pragma once
// One post of the family feed drawn as a row of a painted list: the author's avatar,
// name and the post's age, the text with its links, the photo collage, and the like
// and comments buttons with their counts. The card decides nothing: its owner reads
// what was hit and which menu entries apply, and acts through the feed's store.

#include "Feed/FeedPresentation.h"
#include "Feed/FeedReaction.h"
#include "Feed/Post.h"
#include "FeedParts/MacPostText.h"
#include "Text/TextLink.h"

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtGui/QTextLayout>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QPainter;
class QTimeZone;

namespace qelt {

struct KitColors;

struct FeedPostCardInput {
    Post post;
    bool selected = false;
    bool likeInFlight = false;
    bool canDelete = false;
    bool canReport = false;
    // The avatar and the name take clicks; the reactions menu is offered.
    bool hasAuthorAction = false;
    bool hasReactions = false;

    friend bool operator==(const FeedPostCardInput&, const FeedPostCardInput&) = default;
};

enum class FeedCardEntry { saveMedia, copyText, comments, report, delete_ };

namespace FeedCardTexts {
inline const QString saveMedia = QStringLiteral("Сохранить фото и видео…");
inline const QString copyText = QStringLiteral("Скопировать текст");
inline const QString report = QStringLiteral("Пожаловаться");
inline const QString openCard = QStringLiteral("Открыть карточку");
inline const QString actions = QStringLiteral("Действия с записью");
inline const QString like = QStringLiteral("Нравится");
} // namespace FeedCardTexts

// The card's context menu and its ellipsis menu, in their order.
std::vector<FeedCardEntry> feedCardContextEntries(const FeedPostCardInput& input);
std::vector<FeedCardEntry> feedCardActionEntries(const FeedPostCardInput& input);
QString title(FeedCardEntry entry);
// A menu of the entries; each action carries its entry as an int.
void fillMenu(QMenu& menu, const std::vector<FeedCardEntry>& entries);
// The nine reactions by their emoji; each action carries the reaction's index.
void fillReactionsMenu(QMenu& menu);

class FeedPostCardLayout {
public:
    static constexpr double padX = 16, padTop = 14, padBottom = 8, avatarSide = 44, rowSpacing = 12,
                            contentSpacing = 10, menuSide = 28, buttonMinWidth = 52, buttonHeight = 30,
                            collageRadius = 14;

    enum class Part { none, author, menu, like, comments, link, photo };
    struct Hit {
        Part part = Part::none;
        QUrl url;
        int photoIndex = -1;
    };
    using ImageFor = std::function<QImage(const QUrl&)>;
    // Draws the picture of an address (none: it does not resolve) into a tile; the card clips.
    // `covered`: the «+N» plate lies over the tile, so nothing under it turns.
    using TileFor =
        std::function<void(QPainter& painter, const QRectF& frame, const std::optional<QUrl>& url, bool covered)>;

    // `previous`, a layout of the same post, lends its text when neither text nor width changed.
    FeedPostCardLayout(const FeedPostCardInput& input, double width, const FeedPostCardLayout* previous = nullptr);

    double height() const { return m_height; }
    const FeedPostCardInput& input() const { return m_input; }
    const FeedCollage& collage() const { return m_collage; }
    const std::vector<PostPhoto>& photos() const { return m_photos; }
    QRectF avatarRect() const { return m_avatar; }
    QRectF nameRect() const { return m_name; }
    QRectF menuRect() const { return m_menu; }
    QRectF textRect() const { return m_textRect; }
    QRectF collageRect() const { return m_collageRect; }
    QRectF likeRect() const { return m_like; }
    QRectF commentsRect() const { return m_comments; }
    bool hasText() const { return m_postText && !m_postText->isEmpty(); }
    // The text with its service link cards and source rows, placed at textRect().
    const MacPostText* postText() const { return m_postText.get(); }
    // The text shown: the post's less its source lines and service links.
    QString shownText() const { return m_postText ? m_postText->shownText() : QString(); }
    QString toolTipAt(QPointF point) const
    {
        return m_postText && m_textRect.contains(point) ? m_postText->toolTipAt(point - m_textRect.topLeft())
                                                          : QString();
    }
    // A point in the card's own coordinates.
    Hit hit(QPointF point) const;
    // The name's tooltip: empty without an author action.
    QString nameTooltip() const { return m_input.hasAuthorAction ? FeedCardTexts::openCard : QString(); }
    // What a screen reader says of the card: "Анна Смирнова, 2 ч назад, Текст, фото: 2,
    // нравится: 3, вам нравится, комментарии: 1" (counts only when there are any).
    QString accessibleName(Date now, const QTimeZone& zone) const;
    // `image` gives the author's avatar and, without `photo`, the collage's pictures; the
    // collage is clipped as one rounded rectangle, its tiles each to their own frame.
    // `selection` is the part of the shown text selected.
    void paint(QPainter& painter, QPointF origin, const KitColors& colors, const ImageFor& image, Date now,
               const TileFor& photo = {}, std::optional<std::pair<int, int>> selection = std::nullopt) const;
    // The gap of the shown text nearest to a point of the card over its text; none elsewhere.
    std::optional<int> textCursorAt(QPointF point) const
    {
        return m_postText ? m_postText->cursorAt(point - m_textRect.topLeft()) : std::nullopt;
    }
    int textCursorNear(QPointF point) const { return m_postText ? m_postText->cursorNear(point - m_textRect.topLeft()) : 0; }

private:
    FeedPostCardInput m_input;
    double m_height = 0;
    double m_width = 0;
    QRectF m_avatar, m_name, m_menu, m_textRect, m_collageRect, m_like, m_comments;
    std::shared_ptr<const MacPostText> m_postText;
    std::shared_ptr<QTextLayout> m_nameLayout;
    double m_nameHeight = 0;
    std::vector<PostPhoto> m_photos;
    FeedCollage m_collage;
};

// A person's avatar at a circle: the photo when `image` has it, else the disc with
// initials. Shared by the post card and the comment row.
void paintFeedAvatar(QPainter& painter, const QRectF& circle, const FeedAuthor& author, const KitColors& colors,
                     const FeedPostCardLayout::ImageFor& image);
// A text laid out at a width, links underlined in `linkColor` at paint time.
std::shared_ptr<QTextLayout> layoutFeedText(const QString& text, const QFont& font, double width, double lineSpacing);
void paintFeedText(QPainter& painter, const QTextLayout& layout, QPointF origin, const QColor& color,
                   const QList<TextLink>& links, const QColor& linkColor);
// The link under a point of a laid-out text, if any.
std::optional<QUrl> feedTextLinkAt(const QTextLayout& layout, const QList<TextLink>& links, QPointF point);

} // namespace qelt
