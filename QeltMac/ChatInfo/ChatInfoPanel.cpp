/*
 * Builds the side panel about a chat and keeps it in step with ChatInfoStore. The constructor
 * creates the widgets, connects the store's signals to refresh and rebuild methods, then runs
 * those methods once for the starting state. Clicks go the other way: a tile or row calls a method
 * that checks its conditions, then asks the store, opens a sheet or calls a function handed in
 * from outside. Store work that takes time runs in coroutines that hold QPointers and report
 * through toasts. Sheets tell their end to a method here, which takes them down.
 */
#include "ChatInfo/ChatInfoPanel.h"

#include "ChatInfo/ChatInfoRules.h"
#include "ChatInfo/ChatPickerSheet.h"
#include "ChatInfo/ImagePreviewSheet.h"
#include "ChatSearch/AddMembersSheet.h"
#include "ChatSearch/NewChatSheet.h"
#include "ChatSearch/NewChatStore.h"
#include "ChatsApi/ChatMembershipAPI093.h"
#include "PaneNavigation/PaneSheet.h"
#include "Text/RussianPlural.h"
#include "ChatInfo/InfoRowLabels.h"
#include "ChatInfo/InfoRows.h"
#include "ChatInfo/ChatSafetyRows.h"
#include "ChatInfo/MemberListView.h"
#include "ChatInfoStore/AddMembersStore.h"
#include "Chats/ChatRecordText.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/SearchField.h"
#include "ChatPane/ChatPanels.h"
#include "ChatPane/ChatSafetyFlows.h"
#include "ChatRoom/ChatPaneRoom.h"
#include "ViewKit/FilePanels.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include <QCoro/QCoroTask>

namespace qelt {

namespace {

// Plain text format keeps names and profile texts literal: a "<b>" in a chat title is shown as
// typed.
QLabel* cardLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

// The 56-high bar: the surface at 0.7 with a hairline along its bottom.
class TopBar : public QWidget {
public:
    explicit TopBar(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(ChatInfoPanel::topBarHeight);
        // QWidget has several update() overloads; qOverload<>() picks the one without arguments,
        // as the connect could not choose by itself.
        connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const KitColors& colors = ViewTheme::current().colors();
        QPainter p(this);
        p.fillRect(rect(), withOpacity(colors.surface, 0.7));
        // The last pixel row is height() - 1, which is 55 for a bar 56 high. It is painted after
        // the surface so that it lies on top.
        p.fillRect(QRect(0, height() - 1, width(), 1), colors.divider);
    }
};

// The large avatar is a plain button around the avatar view.
class AvatarButton : public QAbstractButton {
public:
    explicit AvatarButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // Takes ownership of a non-null avatar and deletes the one before it, so a caller must not use
    // the old pointer afterwards. A deleted widget leaves its layout by itself, which keeps a
    // single avatar there.
    void setAvatar(UserAvatar* avatar)
    {
        delete m_avatar;
        m_avatar = avatar;
        avatar->setParent(this);
        // Mouse events pass through to the button, whatever the avatar itself would do with them.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout()->addWidget(avatar);
        avatar->show();
        updateGeometry();
    }
    QSize sizeHint() const override { return m_avatar ? m_avatar->sizeHint() : QSize(112, 112); }

protected:
    // QAbstractButton leaves paintEvent() pure virtual. The avatar child draws the picture, so the
    // body is empty.
    void paintEvent(QPaintEvent*) override {}

private:
    UserAvatar* m_avatar = nullptr;
};

// One quick action: a rounded plate with a symbol in primary, the title below, at most 80
// wide inside an equal share of the row. Dimming only fades it; it still takes clicks.
class QuickTile : public QAbstractButton {
public:
    QuickTile(QString systemImage, const QString& title, QWidget* parent)
        : QAbstractButton(parent)
        , m_systemImage(std::move(systemImage))
    {
        setText(title);
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A theme change can alter the footnote font and with it the height in sizeHint().
        // update() alone would repaint at the old size; updateGeometry() makes the row ask again.
        connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
            updateGeometry();
            update();
        });
    }
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity)
    {
        if (m_opacity == opacity)
            return;
        m_opacity = opacity;
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(ViewTheme::current().styleFont(KitTextStyle::footnote));
        // Plate, gap and one line of text, the same measures that paintEvent() uses; change them
        // together, or the title is cut off. With a font 16 high the hint is 60 by 65.
        return {60, 44 + 5 + metrics.height()};
    }
    QSize minimumSizeHint() const override { return {44, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const KitColors& colors = ViewTheme::current().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_opacity);
        const double w = std::min(80.0, double(width()));
        // The plate is centred: a tile 100 wide gets w = 80 at x = 10, one 60 wide gets w = 60 at
        // x = 0. The half pixels here and in the path put the one-pixel outline on pixel centres,
        // at 10.5 in the first case, so it stays sharp.
        const QRectF plate((width() - w) / 2, 0.5, w, 44);
        QPainterPath shape;
        shape.addRoundedRect(plate.adjusted(0.5, 0, -0.5, 0), 10, 10);
        p.fillPath(shape, colors.card);
        p.setPen(QPen(colors.divider, 1));
        p.drawPath(shape);
        const double g = KitIcons::boxFor(17);
        KitIcons::paint(p, m_systemImage, QRectF(plate.center().x() - g / 2, plate.center().y() - g / 2, g, g),
                        colors.primary);
        const QFont font = ViewTheme::current().styleFont(KitTextStyle::footnote);
        p.setFont(font);
        p.setPen(colors.text);
        const QFontMetrics metrics(font);
        const QRectF line(plate.left(), plate.bottom() + 5, w, metrics.height());
        // Elided to the plate's width, so that a long title does not run into the next tile.
        p.drawText(line, Qt::AlignHCenter | Qt::AlignTop, metrics.elidedText(text(), Qt::ElideRight, int(w)));
    }

private:
    QString m_systemImage;
    double m_opacity = 1;
};

QString countOrNone(qsizetype count)
{
    return count == 0 ? ChatInfoPanel::noneValue : QString::number(count);
}

// Runs a switch's store write and shows its failure text as the pane's toast; the switch
// follows the store, not the click.
QCoro::Task<void> switchAndReport(QPointer<ChatInfoStore> store, QPointer<ChatPanels> panels, bool mute, bool value)
{
    // The parameters are copied into the coroutine's frame and outlive the click that started it.
    // A QPointer turns null when its object goes, which is why store is tested before the call and
    // panels after the wait.
    if (!store)
        co_return;
    // mute chooses which setting value goes to: (true, false) unmutes the chat, (false, true) pins
    // it.
    auto writing = mute ? store->setMuted(value) : store->setPinned(value);
    const std::optional<QString> failure = co_await std::move(writing);
    if (failure && panels)
        panels->setToast(*failure);
}

// A text that comes back is shown as a toast, and no text means nothing to tell. The button and
// bar on the card are not touched here; they follow the store's avatarUploadChanged signal.
QCoro::Task<void> uploadAndReport(QPointer<ChatInfoStore> store, QPointer<ChatPanels> panels, QString path)
{
    if (!store)
        co_return;
    auto uploading = store->uploadGroupAvatar(std::move(path));
    const std::optional<QString> said = co_await std::move(uploading);
    if (said && panels)
        panels->setToast(*said);
}

} // namespace

ChatInfoPanel::ChatInfoPanel(ChatInfoStore* store, ChatPanels* panels, ChatPaneRoom* room,
                             ChatMediaPanel::ShowInChat showInChat, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_panels(panels)
    , m_room(room)
    , m_showInChat(std::move(showInChat))
{
    setObjectName(QStringLiteral("chatInfoPanel"));
    setFixedWidth(panelWidth);
    fillWithBackground(*this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeTopBar());

    m_pages = new QStackedWidget(this);
    m_main = plainScrollArea(m_pages);
    m_main->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget;
    auto* blocks = new QVBoxLayout(content);
    blocks->setContentsMargins(0, 0, 0, 24);
    blocks->setSpacing(0);
    blocks->addWidget(makeCard());
    blocks->addWidget(makeTiles());
    blocks->addWidget(makeRows());
    blocks->addStretch(1);
    m_main->setWidget(content);
    m_pages->addWidget(m_main);
    column->addWidget(m_pages, 1);

    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        fillWithBackground(*this);
        refreshCard();
    });
    // Without a store the connections are left out. The calls at the end still run, and those that
    // need store data return at once.
    if (m_store) {
        connect(m_store, &ChatInfoStore::avatarChanged, this, &ChatInfoPanel::refreshAvatar);
        // The card carries names, the phone and blockedByMe, so the avatar, the text lines, the
        // call tiles and the contact rows all depend on it.
        connect(m_store, &ChatInfoStore::cardChanged, this, [this] {
            refreshAvatar();
            refreshCard();
            refreshTiles();
            rebuildContact();
        });
        connect(m_store, &ChatInfoStore::commonChanged, this, &ChatInfoPanel::rebuildCommon);
        connect(m_store, &ChatInfoStore::presenceChanged, this, &ChatInfoPanel::refreshCard);
        connect(m_store, &ChatInfoStore::membersChanged, this, [this] {
            // Set before refreshMembers() runs, which clears it and builds the search index anew.
            // A summary change leaves it alone, since the index is made from the member list.
            m_memberIndexStale = true;
            refreshCard();
            refreshTiles();
            refreshRows();
            refreshMembers();
        });
        connect(m_store, &ChatInfoStore::summaryChanged, this, [this] {
            refreshCard();
            refreshTiles();
            refreshRows();
            refreshMembers();
        });
        connect(m_store, &ChatInfoStore::favoriteChanged, this, &ChatInfoPanel::refreshRows);
        connect(m_store, &ChatInfoStore::indexChanged, this, &ChatInfoPanel::refreshRows);
        connect(m_store, &ChatInfoStore::starredIdsChanged, this, &ChatInfoPanel::refreshRows);
        connect(m_store, &ChatInfoStore::avatarUploadChanged, this, &ChatInfoPanel::refreshCard);
    }
    // Signals tell of later changes, so the present state has to be drawn by direct calls. They
    // come after the make methods because they write through widget pointers set there.
    refreshTopBar();
    refreshAvatar();
    refreshCard();
    refreshTiles();
    refreshRows();
    rebuildContact();
    rebuildCommon();
    refreshMembers();
}

ChatInfoPanel::~ChatInfoPanel() = default;

QWidget* ChatInfoPanel::makeTopBar()
{
    auto* bar = new TopBar(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);
    // One button serves both pages and decides at the click from m_page: from a media page it goes
    // back to the main one, otherwise it asks to be closed. The panel does not close itself;
    // whoever receives closeRequested() has to.
    m_topButton = new IconButton(QStringLiteral("xmark"), closeHelp, 13, std::nullopt, [this] {
        if (m_page.media)
            setPage(Page::main());
        else
            Q_EMIT closeRequested();
    }, bar);
    row->addWidget(m_topButton);
    m_title = new QLabel(bar);
    m_title->setTextFormat(Qt::PlainText);
    row->addWidget(m_title, 1);
    return bar;
}

// Reads m_page, so setPage() calls it after storing the new page. Without a store the title falls
// back to the group's.
void ChatInfoPanel::refreshTopBar()
{
    const ViewTheme& theme = ViewTheme::current();
    m_title->setFont(theme.styleFont(KitTextStyle::headline));
    setTextColor(m_title, theme.colors().text);
    const QString help = m_page.media ? backHelp : closeHelp;
    m_topButton->setSystemImage(m_page.media ? QStringLiteral("chevron.left") : QStringLiteral("xmark"));
    m_topButton->setToolTip(help);
    m_topButton->setAccessibleName(help);
    if (m_page.media) {
        m_title->setWordWrap(false);
        m_title->setText(m_page.starred ? favoritesTitle : mediaTitle);
        return;
    }
    // Switched on again here because the media branch turned wrapping off on the same label.
    m_title->setWordWrap(true);
    const InfoKind kind = m_store ? InfoMenu::kindOf(m_store->route()) : InfoKind::group;
    m_title->setText(kind == InfoKind::contact ? contactTitle : kind == InfoKind::section ? sectionTitle : groupTitle);
}

void ChatInfoPanel::setPage(Page page)
{
    // Choosing the page already shown does nothing, so a media page keeps the tab it is on.
    if (page == m_page)
        return;
    m_page = page;
    // A new media page for every visit, so that it starts on its first tab.
    if (m_media) {
        // removeWidget() takes the page out of the stack at once, while deleteLater() waits for
        // the event loop, in case code of that page is still on the call stack.
        m_pages->removeWidget(m_media);
        m_media->deleteLater();
        m_media = nullptr;
    }
    if (page.media && m_store) {
        m_media = new ChatMediaPanel(m_store, page.starred, m_showInChat, m_pages);
        m_pages->addWidget(m_media);
        m_pages->setCurrentWidget(m_media);
    } else {
        m_pages->setCurrentWidget(m_main);
    }
    refreshTopBar();
}

// Takes effect once: a second call or a null argument is ignored, so the rows and the subscription
// are not doubled. The rows go to the end of m_rowsColumn, below the share card. From then on
// isPeerBlocked() asks these flows, which is why the tiles are refreshed at once.
void ChatInfoPanel::setSafety(ChatSafetyFlows* safety)
{
    if (m_safety || !safety)
        return;
    m_safety = safety;
    m_safetyRows = new ChatSafetyRows(m_store, m_panels, safety, this);
    m_rowsColumn->addWidget(m_safetyRows);
    safety->subscribeChanges(this, [this] { refreshTiles(); });
    refreshTiles();
}

// Once set, the flows outrank the loaded card, whose blockedByMe may be older than a block made
// meanwhile. No store or no peerId counts as not blocked, and so does a card that is missing or
// leaves blockedByMe unset.
bool ChatInfoPanel::isPeerBlocked() const
{
    if (!m_store || !m_store->route().peerId)
        return false;
    if (m_safety)
        return m_safety->isBlocked(*m_store->route().peerId);
    const std::optional<PublicProfile>& card = m_store->card();
    return card && card->blockedByMe.value_or(false);
}

// Creates the lines in reading order and leaves their texts, fonts and visibility to
// refreshCard(), so a new line needs a place in both methods, and in cardLines() if it can be
// hidden.
QWidget* ChatInfoPanel::makeCard()
{
    auto* block = new QWidget(this);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(20, 20, 20, 0);
    column->setSpacing(0);
    auto* avatar = new AvatarButton(block);
    m_avatarButton = avatar;
    connect(avatar, &QAbstractButton::clicked, this, &ChatInfoPanel::showAvatar);
    column->addWidget(avatar, 0, Qt::AlignHCenter);

    m_photoButton = new QPushButton(changePhotoTitle, block);
    // In a dialog an auto-default button can answer the Return key; this keeps Return from opening
    // the photo picker.
    m_photoButton->setAutoDefault(false);
    connect(m_photoButton, &QPushButton::clicked, this, &ChatInfoPanel::changeGroupPhoto);
    column->addSpacing(8);
    column->addWidget(m_photoButton, 0, Qt::AlignHCenter);
    m_photoProgress = new QProgressBar(block);
    m_photoProgress->setTextVisible(false);
    m_photoProgress->setFixedHeight(6);
    column->addWidget(m_photoProgress);

    m_name = cardLabel(block);
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addSpacing(12);
    column->addWidget(m_name);
    m_subtitle = cardLabel(block);
    // The gap above an optional line is a margin of the label, not spacing in the layout, so it
    // disappears with the label when refreshCard() hides it.
    m_subtitle->setContentsMargins(0, 3, 0, 0);
    column->addWidget(m_subtitle);
    m_hint = cardLabel(block);
    m_hint->setContentsMargins(0, 6, 0, 0);
    column->addWidget(m_hint);
    m_phone = cardLabel(block);
    m_phone->setContentsMargins(0, 3, 0, 0);
    m_phone->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_phone);
    m_presence = cardLabel(block);
    m_presence->setContentsMargins(0, 2, 0, 0);
    column->addWidget(m_presence);
    return block;
}

void ChatInfoPanel::refreshAvatar()
{
    if (!m_store)
        return;
    const InfoKind kind = m_store->kind();
    const ChatRoute& route = m_store->route();
    UserAvatarInput input;
    input.url = m_store->avatarURL();
    input.firstName = m_store->avatarFirstName();
    if (kind == InfoKind::contact && m_store->card())
        input.lastName = m_store->card()->lastName;
    input.radius = 56;
    // Groups, family hubs and sections get a symbol to fall back on; a contact gets peerId as the
    // source of its colour instead.
    switch (kind) {
    case InfoKind::group: input.fallbackSystemImage = QStringLiteral("person.2.fill"); break;
    case InfoKind::familyHub: input.fallbackSystemImage = QStringLiteral("figure.2.and.child.holdinghands"); break;
    case InfoKind::section: input.fallbackSystemImage = QStringLiteral("number"); break;
    case InfoKind::contact: input.colorUserID = route.peerId; break;
    }
    // Several store signals lead here, often with nothing new for the picture. An equal address
    // and equal names keep the present avatar, so it is not built again.
    if (m_avatar && m_avatar->input().url == input.url && m_avatar->input().firstName == input.firstName &&
        m_avatar->input().lastName == input.lastName)
        return;
    // m_avatar points to the new view before setAvatar() deletes the old one, so the member does
    // not keep a dead address. The cast below holds because makeCard() creates the button as an
    // AvatarButton.
    m_avatar = new UserAvatar(input);
    static_cast<AvatarButton*>(m_avatarButton)->setAvatar(m_avatar);
    m_avatarButton->setEnabled(input.url.has_value());
    const bool ownPicture = route.avatarURL && !route.avatarURL->isEmpty();
    m_avatarButton->setToolTip(ownPicture ? openPhotoHelp : QString());
    m_avatarButton->setAccessibleName(ownPicture ? openPhotoHelp : route.title);
}

void ChatInfoPanel::refreshCard()
{
    if (!m_store)
        return;
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    const InfoKind kind = m_store->kind();
    const ChatRoute& route = m_store->route();

    const bool canChange = m_store->canChangeGroupAvatar();
    const bool uploading = m_store->avatarUploading();
    m_photoButton->setVisible(canChange);
    m_photoButton->setText(uploading ? uploadingPhotoTitle : changePhotoTitle);
    m_photoButton->setEnabled(!uploading);
    m_photoProgress->setVisible(canChange && uploading);
    if (const std::optional<double>& progress = m_store->avatarProgress()) {
        m_photoProgress->setRange(0, 1000);
        // A range of 1000 gives steps of a tenth of a percent: 0.425 is shown as 425. The fraction
        // is clamped first, because QProgressBar ignores a value outside its range and would stay
        // where it was.
        m_photoProgress->setValue(int(std::clamp(*progress, 0.0, 1.0) * 1000));
    } else {
        // Not known yet: the bar that only says work is going on.
        m_photoProgress->setRange(0, 0);
    }

    // A person's chat is named as the user's contacts know them.
    const bool direct = route.type == u"direct" && route.peerId && m_names;
    // Falls back to the route's title until setNames() has given a lookup; that setter calls
    // refreshCard() so that the name changes then.
    m_name->setText(direct ? m_names(*route.peerId, route.title) : route.title);
    m_name->setFont(theme.sizeFont(20, QFont::Bold));
    setTextColor(m_name, colors.text);

    // A line without text is hidden as well as emptied, so it takes no room and cardLines() leaves
    // it out.
    const auto show = [](QLabel* label, const std::optional<QString>& text) {
        label->setVisible(text.has_value());
        label->setText(text.value_or(QString()));
    };
    // All four start empty, and a branch fills what fits its kind of chat. Whatever stays empty is
    // hidden by show(), which also clears lines left from an earlier state.
    std::optional<QString> subtitle, hint, phone, presence;
    if (kind != InfoKind::contact) {
        subtitle = ChatInfoRules::subtitle(kind, m_store->membersCount());
        if (kind == InfoKind::section) {
            const std::optional<User> me = m_store->me();
            hint = ChatInfoRules::sectionHint(route, me && me->isAdmin);
        }
    } else {
        const std::optional<PublicProfile>& card = m_store->card();
        // A phone made of spaces alone counts as none and leaves the line hidden.
        if (card && card->phone && !card->phone->trimmed().isEmpty())
            phone = ChatInfoRules::readablePhone(*card->phone);
        presence = m_store->presenceText();
    }
    show(m_subtitle, subtitle);
    show(m_hint, hint);
    show(m_phone, phone);
    show(m_presence, presence);
    m_subtitle->setFont(theme.styleFont(KitTextStyle::subheadline));
    setTextColor(m_subtitle, colors.textSecondary);
    m_hint->setFont(theme.styleFont(KitTextStyle::footnote));
    setTextColor(m_hint, colors.primary);
    m_phone->setFont(theme.styleFont(KitTextStyle::body));
    setTextColor(m_phone, colors.textSecondary);
    m_presence->setFont(theme.styleFont(KitTextStyle::subheadline));
    setTextColor(m_presence, colors.textSecondary);
}

QList<QLabel*> ChatInfoPanel::cardLines() const
{
    QList<QLabel*> lines;
    for (QLabel* label : {m_subtitle, m_hint, m_phone, m_presence}) {
        // isHidden() tells whether the label itself was hidden. isVisible() would be false for all
        // of them while the panel is not on screen.
        if (!label->isHidden())
            lines << label;
    }
    return lines;
}

QWidget* ChatInfoPanel::makeTiles()
{
    auto* block = new QWidget(this);
    auto* row = new QHBoxLayout(block);
    row->setContentsMargins(16, 16, 16, 0);
    row->setSpacing(8);
    // The order of the add() calls is the order of m_tiles, which tile() indexes with int(Tile). A
    // tile put in between shifts the ones after it, so the enumerators have to change along with
    // the calls.
    const auto add = [&](const QString& symbol, const QString& title, std::function<void()> action) {
        auto* tile = new QuickTile(symbol, title, block);
        connect(tile, &QAbstractButton::clicked, this, std::move(action));
        row->addWidget(tile, 1, Qt::AlignTop);
        m_tiles << tile;
    };
    add(QStringLiteral("phone"), QStringLiteral("Звонок"), [this] { startCall(false); });
    add(QStringLiteral("video"), QStringLiteral("Видео"), [this] { startCall(true); });
    add(QStringLiteral("person.badge.plus"), QStringLiteral("Добавить"), [this] { openAddMembers(); });
    add(QStringLiteral("magnifyingglass"), QStringLiteral("Поиск"), [this] {
        if (m_panels && m_store)
            m_panels->searchModel(m_store->route(), m_room);
    });
    return block;
}

QAbstractButton* ChatInfoPanel::tile(Tile tile) const
{
    // value() answers null for an index out of range, where operator[] would be undefined;
    // tileOpacity() tests for that null and answers 1.
    return m_tiles.value(int(tile));
}

double ChatInfoPanel::tileOpacity(Tile which) const
{
    auto* t = static_cast<QuickTile*>(tile(which));
    return t ? t->opacity() : 1;
}

void ChatInfoPanel::refreshTiles()
{
    if (!m_store)
        return;
    const InfoMenu menu = m_store->menu();
    // Two separate answers: the menu says whether this chat has call tiles at all, a block sets
    // them to 0.4. That is why this method also runs when the card or the safety flows change.
    const double dim = isPeerBlocked() ? 0.4 : 1;
    tile(Tile::call)->setVisible(menu.call);
    tile(Tile::video)->setVisible(menu.video);
    tile(Tile::add)->setVisible(menu.addMembers);
    static_cast<QuickTile*>(tile(Tile::call))->setOpacity(dim);
    static_cast<QuickTile*>(tile(Tile::video))->setOpacity(dim);
    tile(Tile::search)->setVisible(m_panels && m_panels->searchAvailable());
}

void ChatInfoPanel::startCall(bool video)
{
    if (!m_store)
        return;
    // Dimmed tiles still answer: a blocked person is not called, and the user is told why.
    if (isPeerBlocked()) {
        toast(callsBlockedText);
        return;
    }
    // Comes after the test for a block, so a blocked person's chat gives the block text even while
    // there is no function to start calls with.
    if (!m_startCall) {
        toast(callsLaterText);
        return;
    }
    // A copy, so that the call goes to this route even if the store changes while the two
    // functions below run.
    const ChatRoute route = m_store->route();
    // No peerId means a group call. The room is told before m_startCall() runs, so it can get
    // ready for what the call brings.
    if (!route.peerId && m_room)
        m_room->willStartGroupCall();
    m_startCall(route, video);
}

void ChatInfoPanel::toast(const std::optional<QString>& text)
{
    if (m_panels && text)
        m_panels->setToast(*text);
}

void ChatInfoPanel::changeGroupPhoto()
{
    // The button is hidden or disabled in these cases too; the test here covers a store that
    // changed between the last refresh and the click.
    if (!m_store || !m_store->canChangeGroupAvatar() || m_store->avatarUploading())
        return;
    QPointer<ChatInfoStore> store(m_store);
    QPointer<ChatPanels> panels(m_panels);
    // Holds the store and the panels, not this, so a file is uploaded even if the panel goes
    // before m_pickPhoto answers. An empty path is taken as nothing chosen.
    const auto chosen = [store, panels](QString path) {
        if (!path.isEmpty())
            uploadAndReport(store, panels, std::move(path));
    };
    if (m_pickPhoto) {
        m_pickPhoto(this, chosen);
        return;
    }
    QFileDialog* dialog = makeOpenPanel(window(), changePhotoTitle, FileFolder::pictures);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(pictureNameFilter());
    // With this as the context the connection ends with the panel. open() below returns at once,
    // so the choice arrives later through this signal.
    connect(dialog, &QFileDialog::fileSelected, this, chosen);
    dialog->open();
}

QWidget* ChatInfoPanel::makeRows()
{
    auto* block = new QWidget(this);
    auto* column = new QVBoxLayout(block);
    // Kept for setSafety(), which appends its rows to this column later.
    m_rowsColumn = column;
    column->setContentsMargins(14, 20, 14, 0);
    column->setSpacing(18);

    auto* media = new InfoCard(std::nullopt, std::nullopt, block);
    m_mediaEntry = new InfoNavigationRow(QStringLiteral("photo.on.rectangle"), mediaTitle, noneValue);
    m_favoritesEntry = new InfoNavigationRow(QStringLiteral("star"), favoritesTitle, noneValue);
    m_mediaRow = new HoverRow(m_mediaEntry, [this] { setPage(Page::mediaOf(false)); });
    m_favoritesRow = new HoverRow(m_favoritesEntry, [this] { setPage(Page::mediaOf(true)); });
    m_mediaRow->setAccessibleName(mediaTitle);
    m_favoritesRow->setAccessibleName(favoritesTitle);
    media->addRow(m_mediaRow);
    media->addRow(new InfoDivider(44));
    media->addRow(m_favoritesRow);
    column->addWidget(media);

    m_settings = new InfoCard(std::nullopt, settingsFooter, block);
    QPointer<ChatInfoStore> store(m_store);
    QPointer<ChatPanels> panels(m_panels);
    // The row speaks of notifications and the store of muting, so both directions are inverted.
    // Switching it on calls switchAndReport() with mute = true and value = !on = false, which
    // unmutes; the getter shows it on while muted() is false. A store that has gone reads as off.
    m_notifications = new InfoToggleRow(QStringLiteral("bell"), notificationsTitle,
                                        {[store] { return store && !store->muted(); },
                                         [store, panels](bool on) { switchAndReport(store, panels, true, !on); }});
    // The same helper with mute = false, so on reaches setPinned() unchanged.
    m_pin = new InfoToggleRow(QStringLiteral("pin"), pinTitle,
                              {[store] { return store && store->pinned(); },
                               [store, panels](bool on) { switchAndReport(store, panels, false, on); }});
    m_favoriteSwitch = new InfoToggleRow(QStringLiteral("heart"), favoriteTitle,
                                         {[store] { return store && store->favorite(); },
                                          [store](bool on) {
                                              if (store)
                                                  store->setFavorite(on);
                                          }});
    m_settings->addRow(m_notifications);
    m_settings->addRow(new InfoDivider(44));
    m_settings->addRow(m_pin);
    m_settings->addRow(new InfoDivider(44));
    m_settings->addRow(m_favoriteSwitch);
    column->addWidget(m_settings);

    // A family chat's screens, each shown as a sheet.
    m_familyCard = new InfoCard(std::nullopt, std::nullopt, block);
    const std::pair<FamilyScreen, const char*> family[] = {
        {FamilyScreen::settings, "gearshape"},
        {FamilyScreen::tree, "point.3.connected.trianglepath.dotted"},
        {FamilyScreen::subgroups, "bubble.left.and.bubble.right"}};
    for (const auto& [screen, symbol] : family) {
        // m_familyRows is still empty at the first screen, so three rows get two dividers and none
        // stands at the top.
        if (!m_familyRows.isEmpty())
            m_familyCard->addRow(new InfoDivider(44));
        auto* row = new HoverRow(new InfoNavigationRow(QString::fromLatin1(symbol), familyTitle(screen), std::nullopt),
                                 [this, screen = screen] { openFamilyScreen(screen); });
        row->setAccessibleName(familyTitle(screen));
        m_familyCard->addRow(row);
        m_familyRows << row;
    }
    column->addWidget(m_familyCard);

    // Gives a card one plain widget with a column of its own, which clearRows() can empty and a
    // rebuild can fill without touching the card around it. rebuildContact() and rebuildCommon()
    // cast that layout to QVBoxLayout, so it has to stay one.
    const auto cardColumn = [](InfoCard* card) {
        auto* rows = new QWidget;
        auto* layout = new QVBoxLayout(rows);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        card->addRow(rows);
        return rows;
    };
    m_contact = new InfoCard(contactDataHeader, std::nullopt, block);
    m_contactRows = cardColumn(m_contact);
    column->addWidget(m_contact);
    m_common = new InfoCard(QString(), std::nullopt, block);
    m_commonRows = cardColumn(m_common);
    column->addWidget(m_common);
    m_membersCard = new InfoCard(QString(), std::nullopt, block);
    m_membersCard->addRow(makeMembers(m_membersCard));
    column->addWidget(m_membersCard);

    m_leaveCard = new InfoCard(std::nullopt, std::nullopt, block);
    m_leaveLabel = new InfoTintedRow(QStringLiteral("rectangle.portrait.and.arrow.right"), leaveTitle,
                                     [](const KitColors& c) { return c.danger; });
    m_leaveRow = new HoverRow(m_leaveLabel, [this] { confirmLeave(); });
    m_leaveRow->setAccessibleName(leaveTitle);
    m_leaveCard->addRow(m_leaveRow);
    column->addWidget(m_leaveCard);

    m_shareCard = new InfoCard(std::nullopt, std::nullopt, block);
    m_shareRow = new HoverRow(new InfoActionRow(QStringLiteral("square.and.arrow.up"), shareTitle),
                              [this] { openSharing(); });
    m_shareRow->setAccessibleName(shareTitle);
    m_shareCard->addRow(m_shareRow);
    column->addWidget(m_shareCard);

    // Kept from top to bottom for shownCards(). A new card has to be added here too, or that list
    // misses it; the rows from setSafety() are not part of it.
    m_cards = {media, m_settings, m_familyCard, m_contact, m_common, m_membersCard, m_leaveCard, m_shareCard};
    return block;
}

// Works from its arguments alone and touches no widget. Members not loaded yet give loaded = false
// and no rows, which refreshMembers() tells apart from a loaded list without matches. An index,
// when given, has to belong to the same member list; without one the filter works on the list
// itself.
ChatInfoPanel::MemberRows ChatInfoPanel::memberRows(const std::optional<ChatMembers>& members, const QString& query,
                                                    bool expanded, const ChatInfoRules::MemberSearchIndex* index)
{
    MemberRows rows;
    rows.searching = !ChatRecordText::trimmedWhiteSpaceAndLineBreaks(query).isEmpty();
    if (!members)
        return rows;
    rows.loaded = true;
    rows.allCount = members->members.size();
    rows.shown = index ? ChatInfoRules::filterMembers(members->members, *index, query)
                       : ChatInfoRules::filterMembers(members->members, query);
    // Counted before the cut, so that the expand row can name the full number. If membersPreview
    // were 10 and 40 members matched, ten rows would be shown and filteredCount would stay 40.
    rows.filteredCount = rows.shown.size();
    const std::size_t preview = ChatInfoRules::membersPreview;
    // A search shows all its matches, since one left below the cut would look as if it had not
    // been found.
    if (!expanded && !rows.searching && rows.shown.size() > preview)
        rows.shown.resize(preview);
    return rows;
}

QString ChatInfoPanel::memberTitle(const ChatMember& member)
{
    return member.isChatAdmin() ? member.name + QStringLiteral(" · Админ группы") : member.name;
}

QString ChatInfoPanel::writeButtonTitle(const ChatMember& member)
{
    // Without a first name this is "Написать " with its space at the end, which the loops below
    // cut to "Написать". The start < end tests keep the two positions from crossing when there is
    // nothing but blanks.
    QString title = QStringLiteral("Написать ") + member.firstName.value_or(QString());
    // Spaces and tabs only: a line break in a name stays.
    qsizetype start = 0, end = title.size();
    while (start < end && (title[start] == u' ' || title[start] == u'\t'))
        ++start;
    while (end > start && (title[end - 1] == u' ' || title[end - 1] == u'\t'))
        --end;
    return title.mid(start, end - start);
}

QWidget* ChatInfoPanel::makeMembers(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_memberSearch = new SearchField(memberSearchPlaceholder, {}, box);
    // The padded wrapper has to vanish along with the field, or its margins would stay as an empty
    // strip 20 high. The qeltPad property set below leads from the field to it; the spinner
    // further down is wrapped the same way.
    auto* searchPad = new QWidget(box);
    auto* pad = new QVBoxLayout(searchPad);
    pad->setContentsMargins(10, 10, 10, 10);
    pad->addWidget(m_memberSearch);
    column->addWidget(searchPad);
    m_searchDivider = new InfoDivider(14, box);
    column->addWidget(m_searchDivider);
    // The field and its divider go together.
    m_memberSearch->setProperty("qeltPad", QVariant::fromValue<QObject*>(searchPad));
    connect(m_memberSearch, &SearchField::textChanged, this, [this](const QString& text) {
        // Kept in a member because refreshMembers() also runs on store signals and must filter by
        // the same text then.
        m_memberQuery = text;
        refreshMembers();
    });

    m_addMembersRow = new HoverRow(new InfoAddRow(QStringLiteral("plus"), addMembersTitle), [this] { openAddMembers(); },
                                   box);
    m_addMembersRow->setAccessibleName(addMembersTitle);
    column->addWidget(m_addMembersRow);
    m_addDivider = new InfoDivider(14, box);
    column->addWidget(m_addDivider);

    m_memberList = new MemberListView(box);
    connect(m_memberList, &MemberListView::memberChosen, this, &ChatInfoPanel::showMemberDialog);
    connect(m_memberList, &MemberListView::memberMenuRequested, this, &ChatInfoPanel::showMemberMenu);
    column->addWidget(m_memberList);

    m_expandDivider = new InfoDivider(14, box);
    column->addWidget(m_expandDivider);
    m_expandLabel = new InfoNavigationRow(std::nullopt, QString(), std::nullopt);
    m_expandRow = new HoverRow(m_expandLabel, [this] {
        // Goes one way: no method here collapses the list again, so later refreshes keep it open.
        m_membersExpanded = true;
        refreshMembers();
    }, box);
    column->addWidget(m_expandRow);

    const auto note = [box](const QString& text) {
        auto* label = new QLabel(text, box);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setContentsMargins(12, 12, 12, 12);
        return label;
    };
    m_nobody = note(nobodyFoundText);
    column->addWidget(m_nobody);
    m_unavailable = note(membersUnavailableText);
    column->addWidget(m_unavailable);
    m_membersSpinner = new KitSpinner(13, box);
    auto* spin = new QWidget(box);
    auto* spinRow = new QHBoxLayout(spin);
    spinRow->setContentsMargins(14, 14, 14, 14);
    spinRow->addStretch(1);
    spinRow->addWidget(m_membersSpinner);
    spinRow->addStretch(1);
    m_membersSpinner->setProperty("qeltPad", QVariant::fromValue<QObject*>(spin));
    column->addWidget(spin);
    return box;
}

void ChatInfoPanel::refreshMembers()
{
    if (!m_store || !m_membersCard)
        return;
    const InfoMenu menu = m_store->menu();
    m_membersCard->setVisible(menu.members);
    // A hidden card skips everything below, the index included, so m_memberIndexStale stays set
    // until the card is shown again.
    if (!menu.members)
        return;
    const ViewTheme& theme = ViewTheme::current();
    m_membersCard->header()->setText(ChatInfoRules::membersHeader(m_store->membersCount()));
    // The list is named as its card's caption reads.
    m_memberList->setAccessibleName(m_membersCard->header()->text());
    // exchange() reads the flag and clears it in one step. Typing in the search field thus reuses
    // the index, and a new member list has it rebuilt once. Members not loaded give an empty
    // index.
    if (std::exchange(m_memberIndexStale, false)) {
        m_memberIndex = ChatInfoRules::MemberSearchIndex::of(
            m_store->members() ? m_store->members()->members : std::vector<ChatMember>{});
    }
    MemberRows rows = memberRows(m_store->members(), m_memberQuery, m_membersExpanded, &m_memberIndex);
    const auto setShown = [](QWidget* w, bool shown) {
        // The property holds the padded wrapper, which is shown or hidden with the widget. Without
        // the property the cast gives null and the widget is switched alone.
        if (auto* pad = qobject_cast<QWidget*>(w->property("qeltPad").value<QObject*>()))
            pad->setVisible(shown);
        w->setVisible(shown);
    };
    const bool search = showsMemberSearch(rows.allCount, m_memberQuery);
    setShown(m_memberSearch, search);
    m_searchDivider->setVisible(search);
    const bool add = menu.addMembers;
    m_addMembersRow->setVisible(add);
    // This and the tests for emptiness have to come before setMembers(), which gets rows.shown by
    // move. The counts in rows stay usable afterwards.
    const bool cut = rows.cut();
    // Needs a query as well as an empty result, so a loaded list that is simply empty does not
    // claim that a search failed.
    const bool nobody = rows.loaded && rows.searching && rows.shown.empty();
    const std::optional<User> me = m_store->me();
    m_memberList->setVisible(!rows.shown.empty());
    m_memberList->setMembers(std::move(rows.shown), me ? std::optional<QString>(me->id) : std::nullopt, add);
    m_expandDivider->setVisible(cut);
    m_expandRow->setVisible(cut);
    m_expandLabel->titleLabel()->setText(QStringLiteral("Все участники (%1)").arg(rows.filteredCount));
    m_nobody->setVisible(nobody);
    // Parts the add row from the spinner or the note below it, so it needs an add row and members
    // that are not loaded.
    m_addDivider->setVisible(!rows.loaded && add);
    // The states exclude one another: loaded members show neither the spinner nor the note,
    // missing ones show the spinner while loading and the note otherwise. During a reload with
    // members at hand the list simply stays.
    setShown(m_membersSpinner, !rows.loaded && m_store->membersLoading());
    m_unavailable->setVisible(!rows.loaded && !m_store->membersLoading());
    for (QLabel* label : {m_nobody, m_unavailable}) {
        label->setFont(theme.styleFont(KitTextStyle::subheadline));
        setTextColor(label, theme.colors().textSecondary);
    }
}

QMessageBox* ChatInfoPanel::memberDialog() const
{
    return m_memberDialog;
}

void ChatInfoPanel::showMemberDialog(const ChatMember& member)
{
    // One dialog at a time: choosing another member closes the dialog of the one before.
    if (m_memberDialog)
        m_memberDialog->close();
    auto* dialog = new QMessageBox(this);
    dialog->setWindowTitle(memberTitle(member));
    dialog->setText(memberTitle(member));
    dialog->setTextFormat(Qt::PlainText);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    QPushButton* write = dialog->addButton(writeButtonTitle(member), QMessageBox::AcceptRole);
    QPushButton* profile = dialog->addButton(openProfileTitle, QMessageBox::ActionRole);
    dialog->addButton(cancelTitle, QMessageBox::RejectRole);
    // member is copied, because the reference belongs to whoever sent the signal. The answer comes
    // long after this method has returned, as open() does not wait for it.
    connect(write, &QPushButton::clicked, this, [this, member] { openDirect(member); });
    connect(profile, &QPushButton::clicked, this, [this, id = member.id] { openProfile(id); });
    m_memberDialog = dialog;
    dialog->open();
}

void ChatInfoPanel::showMemberMenu(const ChatMember& member, const QPoint& globalPos)
{
    // popup() returns at once, so the menu cannot live on the stack. It is created on the heap and
    // deletes itself when it closes; its actions carry copies for the same reason as the dialog's
    // buttons.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(writeButtonTitle(member), this, [this, member] { openDirect(member); });
    menu->addAction(openProfileTitle, this, [this, id = member.id] { openProfile(id); });
    menu->popup(globalPos);
}

namespace {

// Finishes even when the panel has gone: the chat opens, or the failure is the pane's toast.
QCoro::Task<void> openDirectAndReport(QPointer<ChatInfoStore> store, QPointer<ChatPanels> panels,
                                      ChatInfoPanel::OpenChat open, ChatMember member)
{
    // The arguments are values or QPointers, so nothing below needs the panel. store is tested
    // once and not used after the wait; panels is tested when there is something to show.
    if (!store)
        co_return;
    auto opening = store->openDirect(std::move(member), std::nullopt);
    const ChatActionResult result = co_await std::move(opening);
    // An opened chat goes to the function given by the owner, if there is one, and a failure to
    // the toast. An outcome of another kind would pass without a word.
    if (const auto* opened = std::get_if<ChatActionResult::Opened>(&result.value)) {
        if (open)
            open(opened->route);
    } else if (const auto* failed = std::get_if<ChatActionResult::Failed>(&result.value)) {
        if (panels)
            panels->setToast(failed->text);
    }
}

} // namespace

void ChatInfoPanel::openDirect(const ChatMember& member)
{
    openDirectAndReport(m_store, m_panels, m_openChat, member);
}

void ChatInfoPanel::openProfile(const QString& userId)
{
    if (userId.isEmpty() || !m_panels)
        return;
    m_panels->setUserCard(ChatPanels::UserCardRequest{userId});
}

QString ChatInfoPanel::fieldLabel(PublicProfileRow::Kind kind)
{
    // No default branch, so a compiler can warn when Kind gains an enumerator; the return after
    // the switch covers values outside them. fieldSymbol() follows the same pattern and needs the
    // same new case.
    switch (kind) {
    case PublicProfileRow::Kind::secondName: return QStringLiteral("Второе имя");
    case PublicProfileRow::Kind::phone: return QStringLiteral("Телефон");
    case PublicProfileRow::Kind::birthDate: return QStringLiteral("Дата рождения");
    case PublicProfileRow::Kind::gender: return QStringLiteral("Пол");
    case PublicProfileRow::Kind::maritalStatus: return QStringLiteral("Семейный статус");
    case PublicProfileRow::Kind::bio: return QStringLiteral("О себе");
    }
    return {};
}

QString ChatInfoPanel::fieldSymbol(PublicProfileRow::Kind kind)
{
    switch (kind) {
    case PublicProfileRow::Kind::secondName: return QStringLiteral("person");
    case PublicProfileRow::Kind::phone: return QStringLiteral("phone");
    case PublicProfileRow::Kind::birthDate: return QStringLiteral("gift");
    case PublicProfileRow::Kind::gender: return QStringLiteral("person.crop.square");
    case PublicProfileRow::Kind::maritalStatus: return QStringLiteral("heart");
    case PublicProfileRow::Kind::bio: return QStringLiteral("info.circle");
    }
    return {};
}

// Turns what the panel knows about the peer into a search result for NewChatStore::preselect().
// The card wins field by field: without its firstName the whole chat title stands in, and without
// its avatarUrl the route's picture does. No peerId gives an empty id, which
// createGroupWithContact() rules out beforehand.
UserSearchResult ChatInfoPanel::contactPerson(const ChatRoute& route, const std::optional<PublicProfile>& card)
{
    UserSearchResult person;
    person.id = route.peerId.value_or(QString());
    if (card) {
        person.login = card->login;
        person.lastName = card->lastName;
        person.middleName = card->middleName;
        person.maidenName = card->maidenName;
    }
    person.firstName = card && card->firstName ? card->firstName : std::optional<QString>(route.title);
    person.avatarURL = card && card->avatarUrl ? card->avatarUrl : route.avatarURL;
    return person;
}

void ChatInfoPanel::setNewChatMaker(MakeNewChat make, RefreshChatList refresh)
{
    m_makeNewChat = std::move(make);
    m_refreshChatList = std::move(refresh);
    // The row for creating a group is there only when a maker is set, so the rows are built again
    // after both functions are stored.
    rebuildCommon();
}

namespace {

// One field of the person's card: symbol, a small label and the selectable value.
QWidget* fieldRow(const QString& symbol, const QString& label, const QString& value)
{
    // Made without a parent; adding it to the column in rebuildContact() gives it one, and the
    // card's rows own it from then on.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 7, 12, 7);
    layout->setSpacing(12);
    layout->addWidget(new InfoIcon(symbol, [](const KitColors& c) { return c.textSecondary; }), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    auto* caption = new QLabel(label, row);
    caption->setTextFormat(Qt::PlainText);
    auto* shown = new QLabel(value, row);
    shown->setTextFormat(Qt::PlainText);
    shown->setWordWrap(true);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    shown->setObjectName(QStringLiteral("infoFieldValue"));
    texts->addWidget(caption);
    texts->addWidget(shown);
    layout->addLayout(texts, 1);
    // Run once now and again at each theme change. row is the context of the connection, so it
    // ends when the row is deleted, and the two labels, which go with the row, are not used after
    // that.
    const auto restyle = [caption, shown] {
        const ViewTheme& theme = ViewTheme::current();
        caption->setFont(theme.styleFont(KitTextStyle::caption));
        setTextColor(caption, theme.colors().textSecondary);
        shown->setFont(theme.styleFont(KitTextStyle::body));
        setTextColor(shown, theme.colors().text);
    };
    restyle();
    QObject::connect(&ViewTheme::current(), &ViewTheme::changed, row, restyle);
    return row;
}

// Empties a column for refilling. takeAt(0) shortens the layout each time and hands over the item,
// which has to be deleted here.
void clearRows(QWidget* rows)
{
    QLayout* layout = rows->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // A widget taken from its layout is still a child of rows until the event loop deletes
            // it, and without hide() it would be drawn among the new ones. deleteLater() lets a
            // row finish its own click handler when that click led here.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace

void ChatInfoPanel::rebuildContact()
{
    if (!m_store)
        return;
    const bool shown = m_store->menu().contactData;
    m_contact->setVisible(shown);
    if (!shown)
        return;
    clearRows(m_contactRows);
    auto* rows = static_cast<QVBoxLayout*>(m_contactRows->layout());
    const std::optional<PublicProfile>& card = m_store->card();
    const std::vector<PublicProfileRow> fields = card ? card->rows(m_store->timeZone()) : std::vector<PublicProfileRow>{};
    if (card && card->login && !card->login->isEmpty()) {
        rows->addWidget(fieldRow(QStringLiteral("at"), loginLabel, QStringLiteral("@") + *card->login));
        // The login row brings its divider along only if a field follows; the loop puts one before
        // the second and later fields. A login and two fields give login, divider, field, divider,
        // field.
        if (!fields.empty())
            rows->addWidget(new InfoDivider(44));
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const PublicProfileRow& field = fields[i];
        if (i > 0)
            rows->addWidget(new InfoDivider(44));
        // The value is reformatted for display alone; the phone keeps its stored form in the card.
        const QString value =
            field.kind == PublicProfileRow::Kind::phone ? ChatInfoRules::readablePhone(field.value) : field.value;
        rows->addWidget(fieldRow(fieldSymbol(field.kind), fieldLabel(field.kind), value));
    }
    // Depends on the fields alone, so a login row may stand above this note. The same empty list
    // means "loading" or "hidden", and cardLoading() tells which.
    if (fields.empty()) {
        auto* line = new QLabel(m_store->cardLoading() ? cardLoadingText : cardHiddenText);
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        line->setContentsMargins(12, 12, 12, 12);
        line->setObjectName(QStringLiteral("infoCardNote"));
        line->setFont(ViewTheme::current().styleFont(KitTextStyle::subheadline));
        setTextColor(line, ViewTheme::current().colors().textSecondary);
        rows->addWidget(line);
    }
}

QList<HoverRow*> ChatInfoPanel::commonRows() const
{
    QList<HoverRow*> rows;
    QLayout* layout = m_commonRows->layout();
    for (int i = 0; i < layout->count(); ++i) {
        // Goes through the layout, not the children, because rows dropped by clearRows() live on
        // as children until the event loop runs. The cast leaves out the dividers.
        if (auto* row = qobject_cast<HoverRow*>(layout->itemAt(i)->widget()))
            rows << row;
    }
    return rows;
}

void ChatInfoPanel::rebuildCommon()
{
    if (!m_store)
        return;
    const InfoMenu menu = m_store->menu();
    m_common->setVisible(menu.commonGroups);
    if (!menu.commonGroups)
        return;
    const std::optional<std::vector<CommonGroup>> common = m_store->common();
    m_common->header()->setText(ChatInfoRules::commonHeader(common));
    clearRows(m_commonRows);
    auto* rows = static_cast<QVBoxLayout*>(m_commonRows->layout());
    // The menu has to allow it and a maker has to be set; otherwise the row would lead to a click
    // that createGroupWithContact() ignores.
    if (menu.createGroupWith && m_makeNewChat) {
        auto* add = new HoverRow(new InfoAddRow(QStringLiteral("plus"), createGroupTitle),
                                 [this] { createGroupWithContact(); });
        add->setAccessibleName(createGroupTitle);
        rows->addWidget(add);
    }
    // Groups that are not loaded yet give no rows, just like an empty list. The header above gets
    // the optional itself, so it can tell the two apart.
    for (const CommonGroup& group : common.value_or(std::vector<CommonGroup>{})) {
        // A divider above every group, the first one included.
        rows->addWidget(new InfoDivider(56));
        InfoListRow::Content content;
        content.avatar.url = group.avatarUrl;
        content.avatar.firstName = group.title;
        content.avatar.radius = 17;
        content.avatar.fallbackSystemImage = group.type == u"family" ? QStringLiteral("figure.2.and.child.holdinghands")
                                                                      : QStringLiteral("person.2.fill");
        content.title = group.title;
        // A count below 1 gives no subtitle, so the row does not speak of zero members.
        if (group.membersCount >= 1)
            content.subtitle = RussianPlural::count(group.membersCount, ChatInfoRules::membersWord);
        content.chevron = true;
        // Copied for the click handler, because group refers to a list that ends with this loop.
        // m_openChat is looked up at the click, so a function set after the rows were built is
        // used too.
        const ChatRoute route = group.route();
        auto* row = new HoverRow(new InfoListRow(content), [this, route] {
            if (m_openChat)
                m_openChat(route);
        });
        row->setAccessibleName(group.title);
        rows->addWidget(row);
    }
}

void ChatInfoPanel::refreshRows()
{
    if (!m_store)
        return;
    m_mediaEntry->setValue(countOrNone(m_store->mediaCount()));
    m_favoritesEntry->setValue(countOrNone(qsizetype(m_store->starred().media.size())));
    m_settings->setVisible(m_store->menu().chatSettings);
    m_notifications->setIcon(m_store->muted() ? QStringLiteral("bell.slash") : QStringLiteral("bell"));
    // The switches get their state through the getters given in makeRows(), so it is enough to
    // have them refreshed here.
    m_notifications->refresh();
    m_pin->refresh();
    m_favoriteSwitch->refresh();
    const InfoMenu menu = m_store->menu();
    // Three things are needed: the menu's consent, a familyId to pass on and a function that
    // builds the screens. openFamilyScreen() tests the last two again.
    m_familyCard->setVisible(menu.familyRows && m_store->route().familyId && bool(m_familyPage));
    m_shareCard->setVisible(menu.shareContact);
    refreshLeave();
}

QList<InfoCard*> ChatInfoPanel::shownCards() const
{
    QList<InfoCard*> shown;
    for (InfoCard* card : m_cards)
        if (!card->isHidden())
            shown << card;
    return shown;
}

void ChatInfoPanel::refreshLeave()
{
    // Called from refreshRows() for changes in the store and from setLeaving() for the start and
    // end of a request, so eligibility and the busy state are always applied together.
    m_leaveCard->setVisible(m_store && ChatLeaveRules093::eligible(m_store->route()));
    m_leaveLabel->titleLabel()->setText(m_leaving ? leavingTitle : leaveTitle);
    m_leaveLabel->setBusy(m_leaving);
    m_leaveRow->setEnabled(!m_leaving);
}

void ChatInfoPanel::setLeaving(bool leaving)
{
    if (m_leaving == leaving)
        return;
    m_leaving = leaving;
    refreshLeave();
}

namespace {

// Presented over the panel's window, never closing itself: its end tells the panel.
void present(QDialog* sheet)
{
    sheet->setWindowModality(Qt::WindowModal);
    // open() shows the sheet and returns at once, so the callers run on and learn of the sheet's
    // end through the callback or signal they set up.
    sheet->open();
}

void dismiss(QPointer<QDialog>& sheet)
{
    // hide() does not emit QDialog::finished, so a sheet taken down here does not report its end a
    // second time. deleteLater() is needed because the call can come from the sheet's own
    // callback. The pointer is cleared right away, not at deletion, so the next sheet can open at
    // once; an empty pointer is accepted.
    if (QDialog* shown = sheet.data()) {
        shown->hide();
        shown->deleteLater();
    }
    sheet = nullptr;
}

QCoro::Task<void> shareAndReport(QPointer<ChatInfoStore> store, QPointer<ChatPanels> panels, ChatSummary target)
{
    // shareContact() answers with a text in every case, so a success is told as well, unlike in
    // uploadAndReport(), where the text is optional.
    if (!store)
        co_return;
    auto sharing = store->shareContact(std::move(target));
    const QString said = co_await std::move(sharing);
    if (panels)
        panels->setToast(said);
}

} // namespace

void ChatInfoPanel::openAddMembers()
{
    // A sheet that is already up blocks a second one until finishAddMembers() clears the pointer.
    // The menu is asked again because the tile and the row were drawn from an earlier state.
    if (!m_store || m_addMembersSheet || !m_store->menu().addMembers)
        return;
    std::unique_ptr<AddMembersStore> adding = m_store->makeAddMembers();
    // The unique_ptr owns the model while the sheet is being built; after that release() hands it
    // to the sheet as a child. The sheet is given a reference to the model, so the two have to
    // live equally long.
    auto* sheet = new AddMembersSheet(
        *adding, [self = QPointer<ChatInfoPanel>(this)](std::optional<int> added) {
            if (self)
                self->finishAddMembers(added);
        },
        m_names, this);
    // The sheet's model goes with it.
    adding.release()->setParent(sheet);
    m_addMembersSheet = sheet;
    present(sheet);
}

void ChatInfoPanel::finishAddMembers(std::optional<int> added)
{
    dismiss(m_addMembersSheet);
    // No value means the sheet ended without adding anybody. A value, even 0, is told as a toast
    // and has the members loaded again.
    if (!added)
        return;
    toast(addedPrefix + QString::number(*added));
    if (m_store)
        m_store->loadMembers();
}

void ChatInfoPanel::openSharing()
{
    if (!m_store || m_sharingSheet || !m_store->menu().shareContact)
        return;
    auto* sheet = new ChatPickerSheet(shareSheetTitle, m_store->shareTargets(),
                                      [self = QPointer<ChatInfoPanel>(this)](std::optional<ChatSummary> chosen) {
                                          if (self)
                                              self->finishSharing(std::move(chosen));
                                      },
                                      this);
    m_sharingSheet = sheet;
    present(sheet);
}

void ChatInfoPanel::finishSharing(std::optional<ChatSummary> chosen)
{
    // The sheet goes first. The sharing then runs in a coroutine with pointers of its own, and its
    // answer comes later as a toast.
    dismiss(m_sharingSheet);
    if (chosen)
        shareAndReport(m_store, m_panels, std::move(*chosen));
}

void ChatInfoPanel::createGroupWithContact()
{
    if (!m_store || !m_store->route().peerId || !m_makeNewChat || m_newGroupSheet)
        return;
    std::unique_ptr<NewChatStore> creating = m_makeNewChat();
    // The maker may answer null, and then no sheet is opened.
    if (!creating)
        return;
    // Done before the sheet is built, so that it finds the contact already chosen.
    creating->preselect(contactPerson(m_store->route(), m_store->card()));
    auto* sheet = new NewChatSheet(
        *creating, [self = QPointer<ChatInfoPanel>(this)](std::optional<ChatRoute> created) {
            if (self)
                self->finishNewGroup(std::move(created));
        },
        m_refreshChatList, this);
    creating.release()->setParent(sheet);
    m_newGroupSheet = sheet;
    present(sheet);
}

void ChatInfoPanel::finishNewGroup(std::optional<ChatRoute> created)
{
    // The sheet is taken down before m_openChat() runs, since opening another chat may replace
    // this panel.
    dismiss(m_newGroupSheet);
    if (created && m_openChat)
        m_openChat(*created);
}

void ChatInfoPanel::showAvatar()
{
    // The button is disabled without a picture address; this also stops a second preview while one
    // is open.
    if (!m_store || m_avatarSheet || !m_store->avatarURL())
        return;
    auto* sheet = new ImagePreviewSheet(m_store->avatarURL(), m_store->route().title,
                                        [self = QPointer<ChatInfoPanel>(this)] {
                                            if (self)
                                                self->hideAvatar();
                                        },
                                        this);
    m_avatarSheet = sheet;
    present(sheet);
}

void ChatInfoPanel::hideAvatar()
{
    dismiss(m_avatarSheet);
}

void ChatInfoPanel::setNames(ConversationPeople::NameLookup names)
{
    m_names = std::move(names);
    // The lookup decides the name of a direct chat, so the card is drawn again with it.
    refreshCard();
}

void ChatInfoPanel::setFamilyPage(FamilyPage page)
{
    m_familyPage = std::move(page);
    refreshRows();
}

void ChatInfoPanel::openFamilyScreen(FamilyScreen screen)
{
    if (!m_store || !m_familyPage || !m_store->route().familyId)
        return;
    // Another family row replaces the screen shown.
    dismiss(m_familySheet);
    // The builder captures copies and not this, so the sheet keeps the id, the name and the
    // function from the moment it was opened, even if setFamilyPage() is called meanwhile.
    const QString familyId = *m_store->route().familyId;
    const QString name = m_store->route().title;
    const QString title = familyTitle(screen);
    FamilyPage page = m_familyPage;
    auto* sheet = new PaneSheet(
        title, 720, 600,
        [page, screen, familyId, name](PaneNavigator& navigator) { return page(screen, familyId, name, navigator); },
        this);
    // shown names the sheet this connection belongs to. If an older sheet finishes after another
    // took its place, the two differ and the new one stays. A sheet ended by the user gets to
    // dismiss() this way, which deletes it and clears m_familySheet.
    connect(sheet, &QDialog::finished, this, [this, shown = QPointer<QDialog>(sheet)] {
        if (m_familySheet == shown)
            closeFamilyScreen();
    });
    m_familySheet = sheet;
    present(sheet);
}

QString ChatInfoPanel::familyTitle(FamilyScreen screen)
{
    switch (screen) {
    case FamilyScreen::settings: return familySettingsTitle;
    case FamilyScreen::tree: return familyTreeTitle;
    case FamilyScreen::subgroups: return subgroupsTitle;
    }
    return {};
}

void ChatInfoPanel::closeFamilyScreen()
{
    dismiss(m_familySheet);
}

QMessageBox* ChatInfoPanel::leaveAlert() const
{
    return m_leaveAlert;
}

void ChatInfoPanel::confirmLeave()
{
    // m_leaveAlert stops a second question while one is open, and m_leaving stops a new one while
    // a request is running.
    if (!m_store || m_leaving || m_leaveAlert || !ChatLeaveRules093::eligible(m_store->route()))
        return;
    auto* alert = new QMessageBox(this);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(leaveAlertTitle);
    alert->setText(leaveAlertTitle);
    alert->setInformativeText(leaveAlertText);
    alert->setTextFormat(Qt::PlainText);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    QPushButton* leave = alert->addButton(leaveButtonTitle, QMessageBox::DestructiveRole);
    QPushButton* cancel = alert->addButton(cancelTitle, QMessageBox::RejectRole);
    // Return never leaves a group by mistake.
    alert->setDefaultButton(cancel);
    // Escape and the window's close button count as cancel too.
    alert->setEscapeButton(cancel);
    // Tied to this one button, so any other way of ending the alert leaves the membership as it
    // is.
    connect(leave, &QPushButton::clicked, this, &ChatInfoPanel::leaveGroup);
    m_leaveAlert = alert;
    alert->open();
}

void ChatInfoPanel::leaveGroup()
{
    // Tested again, because the route or m_leaving may have changed while the question was open.
    if (!m_store || m_leaving || !ChatLeaveRules093::eligible(m_store->route()))
        return;
    // Has to come before runLeave(), which clears it at its end. A QCoro task starts running at
    // once and may finish within the call; set afterwards, the flag would leave the row busy for
    // good.
    setLeaving(true);
    runLeave(this, m_store, m_panels, m_leftChat);
}

QCoro::Task<void> ChatInfoPanel::runLeave(QPointer<ChatInfoPanel> self, QPointer<ChatInfoStore> store,
                                          QPointer<ChatPanels> panels, LeftChat left)
{
    // store must not be null here: leaveGroup() has tested it, and the coroutine runs to its first
    // wait inside that call. The id is read now because the store may be gone afterwards.
    const QString chatId = store->route().chatId;
    auto leaving = store->leaveGroup();
    const ChatInfoStore::LeaveOutcome outcome = co_await std::move(leaving);
    // The panel may have gone meanwhile; the outcome still reaches the pane and the window.
    if (outcome.kind == ChatInfoStore::LeaveOutcome::left) {
        // left is a copy of the panel's function, so it can be called without the panel; it may be
        // empty.
        if (left)
            left(chatId);
    } else if (outcome.kind == ChatInfoStore::LeaveOutcome::failed && panels) {
        panels->setToast(outcome.text);
    }
    // Reached after every outcome, so that the row can be used again after a failure as well.
    if (self)
        self->setLeaving(false);
}

} // namespace qelt
