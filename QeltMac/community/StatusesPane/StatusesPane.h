#pragma once
// The statuses section: on the left the people whose statuses the user may watch (the
// own row, then those with new statuses and, folded, those all seen), the audience
// switch, refresh, sound and publishing; on the right the viewer of the chosen person
// with the comments of the status on screen beside it. From 720 wide both columns show,
// narrower only one: the viewer while it plays someone, else the list. The pane keeps
// view state only; its section (the port over the account's statuses) loads, pages,
// likes, deletes and publishes, and tells what came of it.

#include "Account/User.h"
#include "Statuses/StatusGroup.h"
#include "Statuses/StatusItem.h"
#include "Statuses/StatusesSection.h"
#include "Camera/CameraCaptureSheet.h"
#include "StatusesPane/StatusCommentsPanel.h"
#include "StatusesPane/StatusPublishSheet.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QButtonGroup;
class QLabel;
class QMenu;
class QMessageBox;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QToolButton;

namespace qelt {

class CameraBackend;
class CameraCaptureSheet;
class IconButton;
class SocialEmptyPane;
class SocialStateView;
class StatusOwnRow;
class StatusRowList;
class StatusRowModel;
class SymbolMark;
struct StatusRow;
class StatusesPane;
class Toast;

// What the pane asks of the viewer it hosts in its right column. The viewer tells the
// pane through `changed` after its people or its status on screen changed.
class StatusPaneViewer {
public:
    virtual ~StatusPaneViewer() = default;
    virtual QWidget* view() = 0;
    // It has people to play.
    virtual bool isOpen() const = 0;
    virtual std::optional<QString> currentAuthorId() const = 0;
    virtual std::optional<StatusItem> currentItem() const = 0;
    // At the author's group; nothing when no group has that author.
    virtual void open(const std::vector<StatusGroup>& groups, const QString& authorId) = 0;
    virtual void close() = 0;
    virtual void removeStatus(const QString& id) = 0;
    virtual void setTabVisible(bool visible) = 0;
    virtual void setCovered(bool covered) = 0;

    std::function<void()> changed;
};

// An entry of the status menu behind the viewer's "…".
enum class StatusMenuEntry { share, report, delete_ };
// Share always; report for another person's status; delete when the store allows it.
std::vector<StatusMenuEntry> statusMenuEntries(bool mine, bool canDelete);

// What the pane reaches outside itself, handed in by the application's wiring.
struct StatusesPaneLinks {
    StatusSafetyLinks safety;
    std::function<std::optional<User>()> user;
    // The name the user knows the person by; the fallback without one.
    std::function<QString(const QString& userId, const QString& fallback)> contactName;
    // The server's status lifetime, "Сутки".
    std::function<QString()> lifetimeLabel;
    std::function<void()> openFeed;
    std::function<void()> openEvents;
    std::function<void(const QString& userId, QWidget* over)> openCard;
    // The chats a status can go to exist; the recipients picker for one status.
    std::function<bool()> hasShareTargets;
    std::function<void(const StatusItem& item, QWidget* over, std::function<void()> closed)> share;
    // The viewer of the right column, made once with the pane whose actions (likeStatus,
    // toggleComments, openAuthor, fillStatusMenu) it offers; none: a row plays its person
    // where `play` shows it.
    std::function<std::unique_ptr<StatusPaneViewer>(StatusesPane& pane)> makeViewer;
    std::function<void(const StatusGroup& group, QWidget* over)> play;
    // The camera the camera sheet drives; none: "Камера" opens nothing.
    std::function<std::unique_ptr<CameraBackend>()> makeCamera;
    std::function<bool()> callInProgress;
    // The picture of a photo status that is not a protected story, for the viewer.
    std::function<void(const QUrl&, QObject* context, std::function<void(const QImage&)> deliver)> loadPhoto;
};

namespace StatusesPaneTexts {
inline const QString title = QStringLiteral("Статус");
inline const QString mutedTooltip = QStringLiteral("Без звука — включить звук статусов");
inline const QString soundTooltip = QStringLiteral("Со звуком — выключить звук статусов");
inline const QString refresh = QStringLiteral("Обновить");
inline const QString publish = QStringLiteral("Выложить статус");
inline const QString photoOrVideo = QStringLiteral("Фото или ролик…");
inline const QString camera = QStringLiteral("Камера");
inline const QString feed = QStringLiteral("Лента");
inline const QString events = QStringLiteral("Мероприятия");
inline const QString stories = QStringLiteral("Истории");
inline const QString contacts = QStringLiteral("Контакты");
inline const QString everyone = QStringLiteral("Все");
inline const QString recent = QStringLiteral("Последние");
inline const QString viewed = QStringLiteral("Просмотренные обновления");
inline const QString detailTitle = QStringLiteral("Статусы родных");
inline const QString protectedShare = QStringLiteral("Новые истории пока нельзя пересылать в чат.");
inline const QString done = QStringLiteral("Готово");
inline const QString shotNotSaved = QStringLiteral("Не удалось сохранить снимок");
// "…Статусы исчезают через: сутки."
QString detailText(const QString& lifetimeLabel);
} // namespace StatusesPaneTexts

class StatusesPane final : public QWidget {
    Q_OBJECT
public:
    static constexpr int wideFrom = 720;
    static constexpr int commentsWidth = 320;
    // The "+" menu's symbol: the system font's 16 points at the text scale, on its box
    // rounded up; the button stays 30 square.
    static constexpr double publishSymbolPoints = 16;
    static int publishIconSide(double textScale);
    // The empty list's symbol: the system font's 40 points at the text scale.
    static constexpr double emptySymbolPoints = 40;

    // The section outlives the pane or goes first (it then shows nothing more).
    StatusesPane(StatusesSection& section, StatusesPaneLinks links, std::optional<QString> initialAuthorID = std::nullopt,
                 QWidget* parent = nullptr);
    ~StatusesPane() override;

    StatusesSection* section() const { return m_section.data(); }
    const StatusesPaneLinks& links() const { return m_links; }
    // Worked out again from the section's items on every call.
    StatusGroups statusGroups() const;
    QSet<QString> seenIDs() const;
    std::optional<QString> myId() const;

    // The rows' and the viewer's actions.
    void openViewer(const QString& authorId);
    void openCard(const QString& userId);
    void likeStatus(const StatusItem& item);
    void toggleComments(const StatusItem& item);
    void closeComments();
    void openAuthor(const StatusAuthor& author);
    // The entries of the viewer's "…" menu for the status, filled into `menu`.
    void fillStatusMenu(QMenu& menu, const StatusItem& item);
    void shareStatus(const StatusItem& item);
    void reportStatus(const StatusItem& item);
    void statusReported(const ReportTarget& target);
    void confirmDelete(const StatusItem& item);
    void deleteStatus(const StatusItem& item);
    void startRefresh();
    void selectPublicFeed(bool isPublic);
    void setToast(std::optional<QString> text);
    // A ring clicked on an avatar: that person's stories, fetched and played here.
    void showAuthor(const QString& authorId);
    // The viewer of the right column (replaces the one the links made).
    void hostViewer(std::unique_ptr<StatusPaneViewer> viewer);
    StatusPaneViewer* viewer() const { return m_viewer.get(); }

    // Anything over the viewer: sheets, the confirmation, the comments panel.
    bool isCovered() const;
    void setSheetOpen(bool open);
    int openSheets() const { return m_openSheets; }

    bool isWide() const;
    QWidget* listColumn() const { return m_listColumn; }
    QWidget* detailColumn() const { return m_detail; }
    StatusOwnRow* ownRow() const { return m_ownRow; }
    StatusRowList* list() const { return m_list; }
    StatusRowModel* rows() const { return m_rows; }
    QStackedWidget* listContent() const { return m_listContent; }
    SocialStateView* stateView() const { return m_state; }
    QWidget* emptyList() const { return m_emptyList; }
    SymbolMark* emptyGlyph() const { return m_emptyGlyph; }
    SocialEmptyPane* emptyDetail() const { return m_emptyDetail; }
    StatusCommentsPanel* commentsPanel() const { return m_commentsPanel; }
    StatusThread* comments() const { return m_comments.get(); }
    IconButton* soundButton() const { return m_sound; }
    IconButton* refreshButton() const { return m_refresh; }
    QToolButton* publishMenuButton() const { return m_publishMenu; }
    QPushButton* contactsButton() const { return m_contactsButton; }
    QPushButton* everyoneButton() const { return m_everyoneButton; }
    QPushButton* feedButton() const { return m_feedButton; }
    QPushButton* eventsButton() const { return m_eventsButton; }
    Toast* toast() const { return m_toast; }
    QMessageBox* confirm() const { return m_confirm; }
    bool viewedExpanded() const { return m_viewedExpanded; }
    void setViewedExpanded(bool expanded);

    // The publish sheet, with a file the pane has (a drop, a camera shot) or none.
    void openPublish(std::optional<QString> file);
    // What the sheet handed over: published through the section, its file removed after.
    void publishRequest(const StatusPublishRequest& request);
    void openCamera();
    // A drop on the list: always taken; its first local file opens the publish sheet.
    void acceptDroppedFiles(const QMimeData* data);
    // The camera's take: copied into the temporary media folder, the camera sheet closed and
    // the publish sheet opened 0.2 s later; a failed copy keeps the camera and says so.
    void acceptCameraShot(const QString& take);
    CameraCaptureSheet* cameraSheet() const { return m_camera; }
    StatusPublishSheet* publishSheet() const { return m_publishSheet; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeListColumn();
    void refresh();
    void drawPublishSymbol();
    void refreshRows(const StatusGroups& groups);
    void setRowsIfChanged(std::vector<StatusRow> rows);
    void refreshDetail();
    void place();
    void viewerChanged();
    void coveredChanged();
    void openInitialAuthor();
    void authorFetched(const QString& authorId, const std::vector<StatusItem>& items);
    std::optional<StatusItem> itemOf(const QString& id) const;

    QPointer<StatusesSection> m_section;
    StatusesPaneLinks m_links;
    std::optional<QString> m_initialAuthorID;
    std::unique_ptr<StatusPaneViewer> m_viewer;
    std::unique_ptr<StatusThread> m_comments;

    QSplitter* m_splitter = nullptr;
    QWidget* m_listColumn = nullptr;
    QWidget* m_detail = nullptr;
    QStackedWidget* m_detailStack = nullptr;
    QWidget* m_viewerRow = nullptr;
    QWidget* m_commentsRule = nullptr;
    QPointer<StatusCommentsPanel> m_commentsPanel;
    SocialEmptyPane* m_emptyDetail = nullptr;
    IconButton* m_sound = nullptr;
    IconButton* m_refresh = nullptr;
    QToolButton* m_publishMenu = nullptr;
    QPushButton* m_feedButton = nullptr;
    QPushButton* m_eventsButton = nullptr;
    QPushButton* m_contactsButton = nullptr;
    QPushButton* m_everyoneButton = nullptr;
    QButtonGroup* m_audience = nullptr;
    StatusOwnRow* m_ownRow = nullptr;
    QStackedWidget* m_listContent = nullptr;
    SocialStateView* m_state = nullptr;
    QWidget* m_emptyList = nullptr;
    SymbolMark* m_emptyGlyph = nullptr;
    StatusRowModel* m_rows = nullptr;
    StatusRowList* m_list = nullptr;
    Toast* m_toast = nullptr;
    QPointer<QMessageBox> m_confirm;
    QPointer<StatusPublishSheet> m_publishSheet;
    QPointer<CameraCaptureSheet> m_camera;
    // The camera's copy behind the open sheet, removed when the sheet goes.
    std::optional<QString> m_stagedShot;
    bool m_dropTargeted = false;
    QWidget* m_dropHighlight = nullptr;
    bool m_viewedExpanded = false;
    int m_openSheets = 0;
    bool m_wasCovered = false;
    bool m_visible = false;
    // The keys were in the list when the viewer took its place: they go back to it after.
    bool m_keysBackToList = false;
    bool m_initialRan = false;
};

} // namespace qelt
