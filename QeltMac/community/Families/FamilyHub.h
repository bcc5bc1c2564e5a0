#pragma once
// A family's hub: the strip of its sections, tree and subgroups with their badges (the
// chat's hub above its messages, and the family page's), what each entry opens (a page in
// a pane sheet or the pane's stack, or the subgroup's chat), the subgroups list with its
// search and the prompt for a new subgroup's name, and a chat message published as an
// announcement.

#include "ChatListSync/FamilyHub.h"
#include "Events/EventDraft.h"
#include "Families/FamiliesContext.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QDialog>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStyledItemDelegate>

#include <memory>

class QHBoxLayout;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace qelt {

class CenteredNote;
class PaneNavigator;
class SearchField;
class Toast;

// "сегодня", "завтра", "послезавтра", the window's count, or none.
std::optional<QString> soonLabel(const EventDayCounts& counts);
QString hubSymbol(FamilyHubItem::Icon icon);

class HubItemButton final : public QAbstractButton {
    Q_OBJECT
public:
    // The column's width; a longer title is cut to one line ending in «…» (the tooltip has it whole).
    static constexpr int kWidth = 76;
    // The badge sits over the circle's top-right corner, 3 above it, inside the button.
    static constexpr int kBadgeRise = 3;
    explicit HubItemButton(FamilyHubItem item, QWidget* parent = nullptr);
    const FamilyHubItem& item() const { return m_item; }
    void setItem(FamilyHubItem item);
    void setSoon(std::optional<QString> soon);
    const std::optional<QString>& soon() const { return m_soon; }
    std::optional<QString> badgeText() const;
    bool isHovered() const { return m_hover; }
    // The circle's fill opacity now.
    double circleOpacity() const { return m_hover ? 0.25 : 0.15; }
    QSize sizeHint() const override;
    // Where the unread badge is painted; empty without one.
    QRectF badgeRect() const;
    // The title as painted: whole when it fits the column, else cut with «…».
    QString shownTitle() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void describe();
    FamilyHubItem m_item;
    std::optional<QString> m_soon;
    bool m_hover = false;
};

class FamilyHubStrip final : public QScrollArea {
    Q_OBJECT
public:
    using Open = std::function<void(const FamilyHubDestination&)>;
    FamilyHubStrip(std::shared_ptr<FamiliesContext> context, QString familyId, QString familyName, bool background,
                   Open onOpen, QWidget* parent = nullptr);
    const std::vector<FamilyHubItem>& items() const { return m_items; }
    QList<HubItemButton*> buttons() const;
    bool hasBackground() const { return m_background; }
    // Asks the chat list and the counters again.
    void rebuild();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void fitHeight();

    std::shared_ptr<FamiliesContext> m_context;
    QString m_familyId, m_familyName;
    bool m_background;
    Open m_onOpen;
    std::vector<FamilyHubItem> m_items;
    std::optional<QString> m_soon;
    QWidget* m_row = nullptr;
    QHBoxLayout* m_layout = nullptr;
};

// The page and title of a hub entry; none for a chat.
struct HubPage {
    QString title;
    std::function<QWidget*(PaneNavigator&)> make;
};
std::optional<HubPage> familyHubPage(const std::shared_ptr<FamiliesContext>& context,
                                     const FamilyHubDestination& destination);
// In a side pane: a chat closes the pane (when it can close) and opens; a page is pushed.
void openFamilyHubDestination(const std::shared_ptr<FamiliesContext>& context, const FamilyHubDestination& destination,
                              PaneNavigator* navigator);
// A page shown as a sheet with a stack of its own, at least 720 x 600, over the window of `over`.
QDialog* presentPaneSheet(QWidget* over, const QString& title, std::function<QWidget*(PaneNavigator&)> page);

// The hub above a family chat's messages: the strip on its surface; pages open as sheets.
class ChatFamilyHub final : public QWidget {
    Q_OBJECT
public:
    ChatFamilyHub(std::shared_ptr<FamiliesContext> context, QString familyId, QString familyName,
                  QWidget* parent = nullptr);
    FamilyHubStrip* strip() const { return m_strip; }
    QDialog* sheet() const { return m_sheet; }
    void open(const FamilyHubDestination& destination);

private:
    std::shared_ptr<FamiliesContext> m_context;
    FamilyHubStrip* m_strip = nullptr;
    QPointer<QDialog> m_sheet;
};

// Publishes the text as an announcement through the context, which tells `toast` how it
// went: "Объявление опубликовано", nothing when there was nothing to publish, "Ошибка: "
// and the failure's text otherwise.
void publishAnnouncement(const std::shared_ptr<FamiliesContext>& context, QString text,
                         std::function<void(QString)> toast);

// One line of text, cut to `maxLength` graphemes; `done` once with the trimmed text or none.
class TextPromptSheet final : public QDialog {
    Q_OBJECT
public:
    TextPromptSheet(const QString& title, const QString& placeholder, int maxLength, const QString& confirm,
                    std::function<void(std::optional<QString>)> done, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    QPushButton* confirmButton() const { return m_confirm; }
    // The text cut to its first `maxLength` user-perceived characters.
    static QString cut(const QString& text, int maxLength);

private:
    void finish(std::optional<QString> text);
    QLineEdit* m_field = nullptr;
    QPushButton* m_confirm = nullptr;
    std::function<void(std::optional<QString>)> m_done;
    bool m_finished = false;
};

class SubgroupsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setChats(std::vector<ChatSummary> chats);
    const std::vector<ChatSummary>& chats() const { return m_chats; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<ChatSummary> m_chats;
};

class SubgroupRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class SubgroupsView final : public QWidget {
    Q_OBJECT
public:
    SubgroupsView(std::shared_ptr<FamiliesContext> context, QString familyId, QString familyName, bool canCreate,
                  PaneNavigator* navigator, QWidget* parent = nullptr);
    static QString title(const QString& familyName) { return QStringLiteral("Подгруппы · ") + familyName; }
    SearchField* search() const { return m_search; }
    QListView* list() const { return m_list; }
    CenteredNote* note() const { return m_note; }
    QToolButton* createButton() const { return m_create; }
    Toast* toast() const { return m_toast; }
    bool isCreating() const { return m_creating; }
    const SubgroupsModel& model() const { return *m_model; }
    void openRow(int row);
    // The prompt's answer: a name creates the subgroup.
    void created(std::optional<QString> name);

private:
    void refresh();
    void askTitle();
    void creationEnded(const std::optional<ChatActionResult>& result);

    std::shared_ptr<FamiliesContext> m_context;
    QString m_familyId, m_familyName;
    QPointer<PaneNavigator> m_navigator;
    SearchField* m_search = nullptr;
    QStackedWidget* m_content = nullptr;
    CenteredNote* m_note = nullptr;
    QListView* m_list = nullptr;
    SubgroupsModel* m_model = nullptr;
    QToolButton* m_create = nullptr;
    Toast* m_toast = nullptr;
    bool m_creating = false;
    QPointer<TextPromptSheet> m_prompt;
};

} // namespace qelt
