#include "Profile/UserCardSheet.h"

#include "Account/UserCardTexts.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/Toast.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTimeZone>
#include <QtGui/QKeyEvent>
#include <QtGui/QShowEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

struct RowLook {
    const char* symbol;
    const char* title;
};

RowLook rowLook(PublicProfileRow::Kind kind)
{
    switch (kind) {
    case PublicProfileRow::Kind::secondName:
        return {"person", "Второе имя"};
    case PublicProfileRow::Kind::phone:
        return {"phone", "Телефон"};
    case PublicProfileRow::Kind::birthDate:
        return {"gift", "Дата рождения"};
    case PublicProfileRow::Kind::gender:
        return {"person.crop.square", "Пол"};
    case PublicProfileRow::Kind::maritalStatus:
        return {"heart", "Семейный статус"};
    case PublicProfileRow::Kind::bio:
        return {"info.circle", "О себе"};
    }
    return {"info.circle", ""};
}

QPushButton* plainButton(const QString& title, const QColor& color, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(ViewTheme::current().styleFont(KitTextStyle::subheadline, QFont::DemiBold));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }"
                                         "QPushButton:disabled { color: %2; }")
                              .arg(color.name(), ViewTheme::current().colors().textSecondary.name()));
    return button;
}

ChatRoute directRoute(const DirectChatTarget& target)
{
    return ChatRoute::make(target.chatId, target.title, target.peerId, QStringLiteral("direct"));
}

} // namespace

UserCardSheet::Actions UserCardSheet::actions(bool isMe, bool blocked, bool writeBusy, bool blockBusy)
{
    Actions a;
    if (isMe)
        return a;
    a.shown = true;
    a.writeEnabled = !writeBusy;
    a.callEnabled = !writeBusy && !blocked;
    a.callHelp = blocked ? callsBlockedText : callHelpText;
    a.toggleText = blocked ? unblockText : blockText;
    a.toggleSymbol = blockBusy ? QString() : blocked ? QStringLiteral("hand.raised.slash") : QStringLiteral("hand.raised");
    a.toggleEnabled = !blockBusy;
    a.toggleInPrimary = blocked;
    return a;
}

UserCardSheet::UserCardSheet(std::unique_ptr<UserCardStore> store, UserCardLinks links, std::function<void()> close,
                             QWidget* parent)
    : QWidget(parent), m_store(std::move(store)), m_links(std::move(links)), m_close(std::move(close))
{
    setObjectName(QStringLiteral("userCardSheet"));
    fillWithBackground(*this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_close) {
        setFixedSize(kSheetWidth, kSheetHeight);
        auto* header = new QHBoxLayout;
        header->setContentsMargins(14, 14, 14, 0);
        header->addStretch(1);
        m_done = new TextButton(doneText, TextButtonLook::secondary, this);
        connect(m_done, &QPushButton::clicked, this, [this] {
            if (m_close)
                m_close();
        });
        header->addWidget(m_done);
        column->addLayout(header);
    }
    // Tab goes from "Готово" straight to the card's actions.
    QScrollArea* scroll = plainScrollArea(this);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(24, m_close ? 0 : 28, 24, 28);
    m_column->setSpacing(0);
    scroll->setWidget(m_content);
    column->addWidget(scroll, 1);
    m_toast = new Toast(this);
    connect(m_store.get(), &UserCardStore::stateChanged, this, &UserCardSheet::rebuild);
    rebuild();
}

UserCardSheet::~UserCardSheet() = default;

void UserCardSheet::keyPressEvent(QKeyEvent* event)
{
    // Escape is the sheet's cancel action, wherever the focus is.
    if (event->key() == Qt::Key_Escape && m_close) {
        event->accept();
        m_close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void UserCardSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each time it comes on screen, the shown profile staying while it loads.
    if (!std::exchange(m_loadStarted, true))
        loadOnce();
}

QCoro::Task<void> UserCardSheet::loadOnce()
{
    QPointer<UserCardSheet> self(this);
    const FetchState<PublicProfile> before = m_store->state();
    auto loading = m_store->load();
    co_await std::move(loading);
    if (!self)
        co_return;
    self->m_loadStarted = false;
    // The local block list follows what the server says of the person, but only of a
    // profile this load brought: a failed reload keeps an older one on show, whose
    // flag would undo a block or unblock made since.
    const std::optional<PublicProfile> profile = m_store->state().value();
    if (before.value() && m_store->state() == before)
        co_return;
    if (profile && profile->blockedByMe && m_links.noteBlocked)
        m_links.noteBlocked(profile->id, *profile->blockedByMe, profile->name());
}

void UserCardSheet::refresh()
{
    rebuild();
}

void UserCardSheet::rebuild()
{
    const KitColors& colors = ViewTheme::current().colors();
    // Later, not now: this may run inside a click of one of these buttons.
    const auto retire = [](QLayoutItem* item, auto& self) -> void {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* layout = item->layout()) {
            while (QLayoutItem* child = layout->takeAt(0))
                self(child, self);
        }
        delete item;
    };
    while (QLayoutItem* item = m_column->takeAt(0))
        retire(item, retire);
    m_message = m_name = m_login = nullptr;
    m_details = nullptr;
    m_write = nullptr;
    m_call = m_report = m_block = nullptr;

    const FetchState<PublicProfile>& state = m_store->state();
    const std::optional<PublicProfile> profile = state.value();
    if (!profile) {
        const std::optional<QString> failure = state.errorMessage();
        m_message = kitLabel(failure.value_or(QStringLiteral("Загрузка…")), KitTextStyle::body, std::nullopt,
                         failure ? colors.text : colors.textSecondary, m_content);
        m_message->setAlignment(Qt::AlignCenter);
        m_message->setWordWrap(true);
        m_message->setMinimumHeight(200);
        m_column->addWidget(m_message);
        m_column->addStretch(1);
        return;
    }

    UserAvatarInput avatar;
    avatar.url = profile->avatarUrl;
    avatar.firstName = profile->firstName;
    avatar.lastName = profile->lastName;
    avatar.radius = 52;
    avatar.userID = profile->id;
    m_column->addWidget(new UserAvatar(avatar, m_content), 0, Qt::AlignHCenter);
    m_column->addSpacing(14);
    std::optional<QString> shownName = m_links.contactName ? m_links.contactName(profile->id) : std::nullopt;
    m_name = kitLabel(shownName.value_or(profile->name()), KitTextStyle::title3, QFont::Bold, colors.text, m_content);
    m_name->setFont(ViewTheme::current().sizeFont(21, QFont::Bold));
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setWordWrap(true);
    m_column->addWidget(m_name);
    m_column->addSpacing(2);
    m_login = kitLabel(profile->loginLabel(), KitTextStyle::body, std::nullopt, colors.textSecondary, m_content);
    m_login->setAlignment(Qt::AlignCenter);
    m_column->addWidget(m_login);

    const bool blocked = m_links.isBlocked && m_links.isBlocked(profile->id);
    const bool blockBusy = m_links.blockBusy && m_links.blockBusy(profile->id);
    const Actions a = actions(m_store->isMe(), blocked, m_busy, blockBusy);
    if (a.shown) {
        m_column->addSpacing(16);
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addStretch(1);
        m_write = new PrimaryButton(UserCardTexts::write, false, [this] { write(); }, m_content);
        m_write->setMinimumWidth(140);
        m_write->setToolTip(writeHelpText);
        m_write->setLoading(m_busy);
        m_write->setEnabled(a.writeEnabled);
        row->addWidget(m_write);
        m_call = new QPushButton(UserCardTexts::call, m_content);
        m_call->setMinimumSize(140, 34);
        m_call->setFont(ViewTheme::current().styleFont(KitTextStyle::body, QFont::DemiBold));
        m_call->setEnabled(a.callEnabled);
        m_call->setToolTip(a.callHelp);
        m_call->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1.5px solid %2; border-radius: 17px;"
                                             " padding: 0 18px; background: transparent; }"
                                             "QPushButton:disabled { color: %3; border-color: %4; }")
                                  .arg(colors.text.name(), colors.primary.name(), colors.textSecondary.name(),
                                       colors.divider.name()));
        connect(m_call, &QPushButton::clicked, this, [this] { call(); });
        row->addWidget(m_call);
        row->addStretch(1);
        m_column->addLayout(row);

        m_column->addSpacing(8);
        auto* safety = new QHBoxLayout;
        safety->setSpacing(16);
        safety->addStretch(1);
        m_report = plainButton(reportText, colors.danger, m_content);
        connect(m_report, &QPushButton::clicked, this, [this] { reportPerson(); });
        safety->addWidget(m_report);
        m_block = plainButton(a.toggleSymbol.isEmpty() ? a.toggleText + QStringLiteral(" …") : a.toggleText,
                              a.toggleInPrimary ? colors.primary : colors.danger, m_content);
        m_block->setEnabled(a.toggleEnabled);
        connect(m_block, &QPushButton::clicked, this, [this] { toggleBlock(); });
        safety->addWidget(m_block);
        safety->addStretch(1);
        m_column->addLayout(safety);
    }

    m_column->addSpacing(16);
    const std::vector<PublicProfileRow> rows = profile->rows(QTimeZone::systemTimeZone());
    m_details = new QWidget(m_content);
    auto* details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(6);
    if (rows.empty()) {
        QLabel* none = kitLabel(UserCardTexts::noInfo, KitTextStyle::body, std::nullopt, colors.textSecondary, m_details);
        none->setAlignment(Qt::AlignCenter);
        none->setWordWrap(true);
        details->addWidget(none);
    }
    for (const PublicProfileRow& r : rows) {
        const RowLook look = rowLook(r.kind);
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(12);
        auto* symbol = new SymbolMark(QString::fromLatin1(look.symbol), colors.textSecondary, 22, KitIcons::boxFor(15),
                                      m_details);
        line->addWidget(symbol, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(kitLabel(QString::fromUtf8(look.title), KitTextStyle::footnote, std::nullopt,
                              colors.textSecondary, m_details));
        QLabel* value = kitLabel(r.value, KitTextStyle::body, std::nullopt, colors.text, m_details);
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(value);
        line->addLayout(texts, 1);
        details->addLayout(line);
    }
    m_column->addWidget(m_details);
    m_column->addStretch(1);
}

void UserCardSheet::write()
{
    if (m_busy)
        return;
    // A chat the list holds opens at once.
    if (m_links.directChat) {
        if (const std::optional<ChatRoute> known = m_links.directChat(m_store->userId())) {
            const std::function<void(const ChatRoute&)> open = m_links.openChat;
            const std::function<void()> close = m_close;
            if (close)
                close();
            if (open)
                open(*known);
            return;
        }
    }
    m_busy = true;
    rebuild();
    // Not tied to the sheet: a chat that opens after the sheet closed still opens.
    auto run = [](QPointer<UserCardSheet> self, UserCardStore* store, std::function<void()> close,
                  std::function<void(const ChatRoute&)> open, std::function<void()> refreshChats) -> QCoro::Task<void> {
        auto opening = store->openChat();
        const DirectChatOutcome outcome = co_await std::move(opening);
        if (self) {
            self->m_busy = false;
            self->rebuild();
        }
        if (const auto* failure = std::get_if<UserFacingError>(&outcome)) {
            if (self)
                self->m_toast->setMessage(failure->message());
            co_return;
        }
        ChatRoute route = directRoute(std::get<DirectChatTarget>(outcome));
        if (self) {
            if (const std::optional<PublicProfile> profile = self->m_store->state().value())
                route.avatarURL = profile->avatarUrl;
        }
        if (close)
            close();
        if (open)
            open(route);
        if (refreshChats)
            refreshChats();
    };
    run(QPointer<UserCardSheet>(this), m_store.get(), m_close, m_links.openChat, m_links.refreshChats);
}

void UserCardSheet::call()
{
    if (!m_links.startCall) {
        m_toast->setMessage(callsSoonText);
        return;
    }
    auto run = [](QPointer<UserCardSheet> self, UserCardStore* store, std::function<void()> close,
                  std::function<void(const ChatRoute&)> start) -> QCoro::Task<void> {
        auto opening = store->openCall();
        const DirectChatOutcome outcome = co_await std::move(opening);
        if (const auto* failure = std::get_if<UserFacingError>(&outcome)) {
            if (self)
                self->m_toast->setMessage(failure->message());
            co_return;
        }
        if (close)
            close();
        start(directRoute(std::get<DirectChatTarget>(outcome)));
    };
    run(QPointer<UserCardSheet>(this), m_store.get(), m_close, m_links.startCall);
}

void UserCardSheet::reportPerson()
{
    const std::optional<PublicProfile> profile = m_store->state().value();
    if (!profile)
        return;
    const std::function<void(const ReportTarget&)> report = m_links.report;
    // Without the report flow the sheet says so rather than closing on nothing.
    if (!report) {
        m_toast->setMessage(callsSoonText);
        return;
    }
    if (m_close)
        m_close();
    report(ReportTarget{ReportTargetType::user, profile->id, profile->id, profile->name()});
}

void UserCardSheet::toggleBlock()
{
    const std::optional<PublicProfile> profile = m_store->state().value();
    if (!profile)
        return;
    // Reporting and blocking name the person as the server does, never the phone book.
    if (m_links.isBlocked && m_links.isBlocked(profile->id)) {
        if (m_links.unblock)
            m_links.unblock(profile->id, profile->name());
    } else if (m_links.confirmBlock) {
        m_links.confirmBlock(BlockedUser{profile->id, profile->name(), profile->avatarUrl});
    }
}

} // namespace qelt
