#pragma once
// The browser of what a conversation shared: its photos and videos by month, the links
// of its texts and its documents, or, in the favourites mode, its starred photos and
// videos. A view over one chat-info store: it loads nothing and keeps no list of its
// own; every publication of the store redraws it. Grid and lists are painted rows of one
// scroll area, never a widget per item.

#include "ChatInfo/ChatGallery.h"
#include "ChatInfo/ChatInfoValues.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QWidget>

#include <array>
#include <functional>
#include <optional>

class QButtonGroup;
class QAbstractButton;

namespace qelt {

class ChatInfoPort;
class ChatMediaCanvas;
struct ChatMediaContext;
struct MediaPictures;

class ChatMediaPanel : public QWidget {
    Q_OBJECT

public:
    enum class Tab { media, links, docs };
    static constexpr std::array<Tab, 3> allTabs{Tab::media, Tab::links, Tab::docs};
    static QString rawValue(Tab tab);
    static std::optional<Tab> tabFromRawValue(QStringView raw);

    static inline const QString pickerLabel = QStringLiteral("Раздел");
    static inline const QString mediaEmptyText = QStringLiteral("Фото и видео из этой переписки появятся здесь.");
    static inline const QString favoritesEmptyText = QStringLiteral(
        "Здесь будут фото и видео, добавленные в избранное. Добавить можно в просмотре фото: «В избранное».");
    static inline const QString linksEmptyText = QStringLiteral("Ссылки из этой переписки появятся здесь.");
    static inline const QString docsEmptyText = QStringLiteral("Файлы из этой переписки появятся здесь.");
    static inline const QString copyLinkText = QStringLiteral("Скопировать ссылку");
    static inline const QString fileFallbackText = QStringLiteral("Файл");
    static inline const QString memberFallbackText = QStringLiteral("Участник");

    using ShowInChat = std::function<void(const ChatGalleryItem&)>;
    using OpenURL = std::function<void(const QUrl&)>;

    // The media context (the container's, which outlives the panel) gives the viewer, the
    // starred notice and the pictures; without one the panel keeps to itself.
    ChatMediaPanel(ChatInfoPort* info, bool starred, ShowInChat showInChat, const ChatMediaContext* media = nullptr,
                   QWidget* parent = nullptr);
    ~ChatMediaPanel() override;

    bool starred() const { return m_starred; }
    Tab tab() const { return m_tab; }
    // The picker's choice; also what a click on its segment does.
    void setTab(Tab tab);
    // None in the favourites mode.
    QWidget* picker() const { return m_picker; }
    QAbstractButton* segment(Tab tab) const;
    ChatMediaCanvas* canvas() const { return m_canvas; }
    ChatInfoPort* info() const { return m_info; }
    const ChatMediaContext* media() const { return m_media; }

    // What the panel shows now: the favourites mode always shows the media.
    Tab shownTab() const { return m_starred ? Tab::media : m_tab; }
    ChatMediaIndex currentIndex() const;

    // Where links and documents open; the system's handler by default.
    void setOpenURL(OpenURL open) { m_open = std::move(open); }

    // The actions of clicks and menu entries.
    void openMedia(const ChatGalleryItem& item);
    void toggleFavorite(const QString& messageId);
    void openLink(const LinkEntry& entry);
    void copyLink(const LinkEntry& entry);
    void openDocument(const DocEntry& entry);
    void showInChat(const ChatGalleryItem& item);
    // A link's or document's message, with its first file or a placeholder.
    void showMessageInChat(const ChatMessage& message);

    // --- rules ---
    // The picture a cell shows: a video's preview (none without one: the video itself is
    // never loaded), else the file itself.
    static std::optional<Attachment> thumbnailAttachment(const Attachment& attachment);
    // Its full address, unless the application's pictures answer for it.
    static std::optional<QUrl> thumbnailURL(const Attachment& attachment, const MediaPictures* pictures = nullptr);
    // A document's full address; none unless it is a web address.
    static std::optional<QUrl> documentURL(const Attachment& attachment);
    // The sender (spaces and tabs trimmed; "Участник" when blank), " · " and the time in the zone.
    static QString senderLine(const ChatMessage& message, const QTimeZone& timeZone);
    static QString dateText(const ChatMessage& message, const QTimeZone& timeZone);
    // The byte count in the file style: decimal units, "байт", "КБ", "МБ", "ГБ".
    static QString sizeText(qint64 bytes);
    static QString documentTitle(const DocEntry& entry);
    static QString documentSubtitle(const DocEntry& entry, const QTimeZone& timeZone);
    // The message's first file, or a placeholder file with an empty address.
    static ChatGalleryItem itemForMessage(const ChatMessage& message);

private:
    QPointer<ChatInfoPort> m_info;
    // The stars flipped here, whose ends the app-wide notice tells.
    QStringList m_flipping;
    bool m_starred;
    ShowInChat m_showInChat;
    const ChatMediaContext* m_media;
    OpenURL m_open;
    Tab m_tab = Tab::media;
    QWidget* m_picker = nullptr;
    QButtonGroup* m_segments = nullptr;
    ChatMediaCanvas* m_canvas = nullptr;
};

// The painted content of the panel's scroll view.
class ChatMediaCanvas : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr double minColumn = 100, gap = 2;
    static constexpr double headerPaddingX = 12, headerPaddingY = 6;
    static constexpr double rowPaddingX = 12, rowPaddingY = 6, tileSide = 34, rowSpacing = 12;
    static constexpr double dividerInset = 56;
    static constexpr double notePadding = 28;
    static constexpr int thumbnailCacheSize = 300;

    struct Header {
        QRectF rect;
        double sectionEnd = 0; // where the section's grid ends
        QString title;
    };
    struct Cell {
        QRectF rect;
        qsizetype item = 0; // into the current media
    };
    struct Row {
        QRectF rect; // the row, without the divider below it
        qsizetype item = 0;
    };
    struct Layout {
        double width = 0;
        int columns = 0;
        std::vector<Header> headers;
        std::vector<Cell> cells;
        std::vector<Row> rows;
        std::optional<QString> note;
        QRectF noteRect;
        double height = 0;
    };
    struct Hit {
        enum class Kind { none, media, link, doc } kind = Kind::none;
        qsizetype item = -1;
        friend bool operator==(const Hit&, const Hit&) = default;
    };
    struct MenuEntry {
        QString title;
        std::function<void()> run;
    };

    // Adaptive columns of at least minColumn with gap between them; at least one.
    static int columnsFor(double width);

    explicit ChatMediaCanvas(ChatMediaPanel* panel);

    const Layout& layout() const { return m_layout; }
    const ChatMediaIndex& shown() const { return m_shown; }
    // In viewport coordinates; a pinned header covers what lies under it.
    Hit hitAt(QPointF viewportPoint) const;
    std::vector<MenuEntry> menuFor(const Hit& hit) const;
    std::optional<QString> toolTipFor(const Hit& hit) const;
    void activate(const Hit& hit);
    // The header drawn pinned at the top, if any.
    std::optional<Header> pinnedHeader() const;
    qsizetype hoveredRow() const { return m_hovered; }
    // Reads the store again and lays the section out.
    void refresh();
    int thumbnailRequests() const { return m_thumbRequests; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Whether the hit still names an item of what is shown.
    bool holds(const Hit& hit) const;
    void relayout();
    double rowHeight(const QString& title, const QString& subtitle, double width) const;
    void paintCell(QPainter& painter, const Cell& cell);
    void paintRow(QPainter& painter, const Row& row, const QString& symbol, const QString& title,
                  const QString& subtitle);
    void paintHeader(QPainter& painter, const QRectF& rect, const QString& title);
    void setHovered(qsizetype row);

    ChatMediaPanel* m_panel;
    ChatMediaIndex m_shown;
    ChatMediaPanel::Tab m_shownTab = ChatMediaPanel::Tab::media;
    Layout m_layout;
    QHash<QString, QImage> m_thumbs;
    QSet<QString> m_asked;
    int m_thumbRequests = 0;
    qsizetype m_hovered = -1;
};

} // namespace qelt
