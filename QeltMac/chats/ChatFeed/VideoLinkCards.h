#pragma once
// Cards for video links in a message's text: at most three distinct videos, in the order
// found. The feed paints each card (thumbnail, play mark, title, "YouTube"); pressing it
// opens the player sheet the container registers, or the browser without one (no web
// engine per row). Titles and thumbnails come from one process-wide source, empty until
// a card cache gives it answers.

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace qelt {

struct VideoLink {
    QString videoID;
    // "https://www.youtube.com/watch?v=" + videoID.
    QUrl canonicalURL() const;
    friend bool operator==(const VideoLink&, const VideoLink&) = default;
};

// What a card shows of its video; the title is never empty.
struct VideoCard {
    QString title;
    QByteArray thumbnailData;
};

namespace VideoLinks {
inline constexpr qsizetype maxTextBytes = 65536;
inline constexpr int maxLinks = 3;
inline constexpr double maxCardWidth = 280, thumbnailHeight = 150, spacing = 6, textPadding = 8, cornerRadius = 12,
                        playSymbolSize = 38;
inline constexpr int maxTitleLines = 2;
inline const QString caption = QStringLiteral("YouTube");
inline const QString playSymbol = QStringLiteral("play.rectangle.fill");
inline const QString placeholderTitle = QStringLiteral("Видео YouTube");
// The videos the core's link rule finds in the text (YouTubeLink113::extract): whole
// https links of the site's known shapes, without repeats, at most three.
std::vector<VideoLink> extract(const QString& text);
} // namespace VideoLinks

// The cards' titles and thumbnails of a container's chat feeds. An unknown video is asked
// of the source when its card is laid out, one load at a time; an empty answer leaves it
// unknown, to be asked again, and an answer that comes after forget() (a sign-out, another
// account) is dropped. Main thread only.
class MacYouTubeMetadata final : public QObject {
    Q_OBJECT
public:
    using Source = std::function<QCoro::Task<std::optional<VideoCard>>(VideoLink)>;

    // None: every card keeps its placeholder.
    void setSource(Source source);
    // The known card, or none; asking for an unknown video starts its one load.
    const VideoCard* card(const VideoLink& link);
    // The thumbnail decoded once per video; null when there are no bytes or they are no picture.
    QImage thumbnail(const QString& videoID);
    // Drops what is known and every load under way.
    void forget();

Q_SIGNALS:
    void cardArrived(const QString& videoID);

private:
    static QCoro::Task<void> load(QPointer<MacYouTubeMetadata> self, Source source, VideoLink link, quint64 generation);

    Source m_source;
    QHash<QString, VideoCard> m_cards;
    QHash<QString, QImage> m_thumbnails;
    QSet<QString> m_asked;
    // Moves with every forget: a card asked for before it is dropped.
    quint64 m_resetRevision = 0;
};

// How a pressed card opens its video where the application gives no player: its canonical
// address in the browser.
namespace VideoPlayer {
void openInBrowser(const VideoLink& link);
} // namespace VideoPlayer

} // namespace qelt
