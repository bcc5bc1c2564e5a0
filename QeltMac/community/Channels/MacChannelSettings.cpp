/*
 * Shows a channel's details in a modal sheet and, to its owner, the settings, the publishing bots
 * and the deletion of the channel. The sheet keeps no copy of the channel: a click asks the room
 * to act, and the room answers with two signals. On stateChanged the sheet redraws itself from the
 * room's present state; on ended it learns how one change went and may close, clear a field or
 * warn. The editable fields stand apart from that redraw and are filled when the sheet is shown.
 * Hiding the sheet tells the room to forget the bot's secret.
 */
#include "Channels/MacChannelSettings.h"

#include "Channels/ChannelRules.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/SheetParts.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

namespace qelt {

namespace {

// The kit's one-point line in the divider colour, as the platform's divider.
QWidget* divider(QWidget* parent)
{
    return new HubDivider(0, parent);
}

// An empty string means the dialog was cancelled; the caller then saves nothing.
QString defaultSavePath(QWidget* parent)
{
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Сохранить токен"),
                                        QStringLiteral("vamo-channel-bot.txt"));
}

// Blocks in exec() until answered. True comes back just for the action button, so Escape or
// closing the box counts as a refusal, as "Отмена" does.
bool defaultConfirm(QWidget* parent, const QString& title, const QString& action)
{
    QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(action, QMessageBox::DestructiveRole);
    box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == yes;
}

} // namespace

// The file dialog and the confirmation can be passed in, for instance to run the sheet without
// real dialogs; an empty function falls back to the default above. The sheet shares ownership of
// the room, so the room outlives the raw pointers to it taken below.
MacChannelSettings::MacChannelSettings(std::shared_ptr<ChannelRoom> room, std::function<void()> channelDeleted,
                                           QWidget* parent, SavePath savePath, Confirm confirm)
    : QDialog(parent), m_room(std::move(room)), m_channelDeleted(std::move(channelDeleted)),
      m_savePath(savePath ? std::move(savePath) : SavePath(&defaultSavePath)),
      m_confirm(confirm ? std::move(confirm) : Confirm(&defaultConfirm))
{
    setObjectName(QStringLiteral("channelSettings"));
    // Blocks the parent window while the sheet is open, but not the application's unrelated
    // windows.
    setWindowModality(Qt::WindowModal);
    QVBoxLayout* column = SheetParts::column(*this, QStringLiteral("О канале"), QSize(520, 650));
    const KitColors& colors = ViewTheme::current().colors();
    QHBoxLayout* head = SheetParts::header(*this, QStringLiteral("О канале"), KitTextStyle::title2, QFont::Bold, 20);
    QPushButton* close = SheetParts::button(head, QStringLiteral("Закрыть"), QStringLiteral("closeSettings"), *this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The header and the card are 12 apart inside the sheet's 20-point padding.
    head->setContentsMargins(20, 20, 20, 0);
    column->addLayout(head);
    column->addSpacing(12);

    auto* scroll = new QScrollArea(this);
    // Lets the card follow the width of the scroll area, which the wrapped labels need to break
    // their lines at the visible edge.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* card = new QWidget(scroll);
    auto* body = new QVBoxLayout(card);
    body->setContentsMargins(8, 8, 8, 8);
    body->setSpacing(16);
    m_name = kitLabel(QString(), KitTextStyle::title, QFont::Bold, colors.text, card);
    m_slug = kitLabel(QString(), KitTextStyle::body, std::nullopt, colors.textSecondary, card);
    m_description = kitLabel(QString(), KitTextStyle::body, std::nullopt, colors.text, card);
    m_description->setWordWrap(true);
    m_subscribers = kitLabel(QString(), KitTextStyle::body, std::nullopt, colors.text, card);
    // The list's type is spelled out because the pointers differ in type, and a bare braced list
    // would not deduce.
    for (QWidget* w : std::initializer_list<QWidget*>{m_name, m_slug, m_description, m_subscribers})
        body->addWidget(w);
    m_subscribe = new TextButton(QString(), TextButtonLook::primary, card);
    m_subscribe->setObjectName(QStringLiteral("subscribe"));
    m_mute = new TextButton(QString(), TextButtonLook::secondary, card);
    m_mute->setObjectName(QStringLiteral("mute"));
    body->addWidget(m_subscribe, 0, Qt::AlignLeft);
    body->addWidget(m_mute, 0, Qt::AlignLeft);

    // Everything meant for the owner is a child of this one widget, so follow() shows or hides the
    // whole group with a single call. A new owner's control belongs in here too.
    m_owner = new QWidget(card);
    auto* owner = new QVBoxLayout(m_owner);
    owner->setContentsMargins(0, 0, 0, 0);
    owner->setSpacing(16);
    owner->addWidget(divider(m_owner));
    m_nameField = new QLineEdit(m_owner);
    m_nameField->setPlaceholderText(QStringLiteral("Название"));
    m_nameField->setAccessibleName(QStringLiteral("Название"));
    m_descriptionField = new QPlainTextEdit(m_owner);
    m_descriptionField->setPlaceholderText(QStringLiteral("Описание"));
    m_descriptionField->setAccessibleName(QStringLiteral("Описание"));
    m_descriptionField->setFixedHeight(90);
    m_likes = new QCheckBox(QStringLiteral("Реакции"), m_owner);
    m_comments = new QCheckBox(QStringLiteral("Комментарии"), m_owner);
    m_save = new TextButton(QStringLiteral("Сохранить настройки"), TextButtonLook::primary, m_owner);
    for (QWidget* w : std::initializer_list<QWidget*>{m_nameField, m_descriptionField, m_likes, m_comments})
        owner->addWidget(w);
    owner->addWidget(m_save, 0, Qt::AlignLeft);
    owner->addWidget(divider(m_owner));
    owner->addWidget(kitLabel(QStringLiteral("Боты-публикаторы"), KitTextStyle::headline, std::nullopt, colors.text, m_owner));
    QLabel* caption = kitLabel(
        QStringLiteral("Скрипт работает на вашем компьютере или сервере. Токен даёт доступ только к этому каналу."),
        KitTextStyle::caption, std::nullopt, colors.text, m_owner);
    caption->setWordWrap(true);
    owner->addWidget(caption);
    // The rows, and the token's parts below, stand as every child of the card does.
    m_bots = new QVBoxLayout;
    m_bots->setSpacing(16);
    owner->addLayout(m_bots);
    m_botName = new QLineEdit(m_owner);
    m_botName->setPlaceholderText(QStringLiteral("Название бота"));
    m_botName->setAccessibleName(QStringLiteral("Название бота"));
    m_createBot = new TextButton(QStringLiteral("Создать бота"), TextButtonLook::secondary, m_owner);
    owner->addWidget(m_botName);
    owner->addWidget(m_createBot, 0, Qt::AlignLeft);
    // Shown by follow() while the room holds a new bot's secret, and hidden otherwise.
    m_token = new QWidget(m_owner);
    auto* token = new QVBoxLayout(m_token);
    token->setContentsMargins(0, 0, 0, 0);
    token->setSpacing(16);
    QLabel* once = kitLabel(QStringLiteral("Токен показан один раз. Сохраните его перед закрытием."), KitTextStyle::caption,
                            std::nullopt, systemColor(SystemColor::orange), m_token);
    once->setWordWrap(true);
    m_tokenField = new QLineEdit(m_token);
    // With Password echo QLineEdit does not copy its text, and below it loses its context menu as
    // well. The button under the field is the way offered to get the token out, as a file.
    m_tokenField->setEchoMode(QLineEdit::Password);
    m_tokenField->setReadOnly(true);
    m_tokenField->setContextMenuPolicy(Qt::NoContextMenu);
    m_tokenField->setAccessibleName(QStringLiteral("Токен"));
    auto* saveToken = new TextButton(QStringLiteral("Сохранить токен в файл…"), TextButtonLook::secondary, m_token);
    token->addWidget(once);
    token->addWidget(m_tokenField);
    token->addWidget(saveToken, 0, Qt::AlignLeft);
    owner->addWidget(m_token);
    owner->addWidget(divider(m_owner));
    m_delete = new TextButton(QStringLiteral("Удалить канал"), TextButtonLook::destructive, m_owner);
    m_delete->setObjectName(QStringLiteral("deleteChannel"));
    owner->addWidget(m_delete, 0, Qt::AlignLeft);
    body->addWidget(m_owner);
    m_error = kitLabel(QString(), KitTextStyle::body, std::nullopt, systemColor(SystemColor::red), card);
    setTextColor(m_error, SystemColor::red);
    m_error->setWordWrap(true);
    body->addWidget(m_error);
    // Takes up the spare height, so that a short card, such as a subscriber's, keeps its parts
    // together at the top.
    body->addStretch();
    scroll->setWidget(card);
    auto* content = new QVBoxLayout;
    content->setContentsMargins(20, 0, 20, 20);
    content->addWidget(scroll, 1);
    column->addLayout(content, 1);

    ChannelRoom* port = m_room.get();
    connect(m_subscribe, &QPushButton::clicked, this, [this, port] {
        const std::optional<VamoChannel> channel = port->channel();
        // The room has one call for both joining and leaving, so the direction is noted before the
        // call: by the time the change ends, the channel's own flag may already have turned.
        // changeEnded() reads the note to decide whether to close.
        m_leaving = channel && channel->subscribed;
        if (m_leaving && !m_confirm(this, QStringLiteral("Покинуть канал?"), QStringLiteral("Покинуть")))
            return;
        port->subscribe();
    });
    connect(m_mute, &QPushButton::clicked, port, &ChannelRoom::toggleMute);
    connect(m_save, &QPushButton::clicked, this, [this, port] {
        port->saveSettings(m_nameField->text(), m_descriptionField->toPlainText(), m_likes->isChecked(),
                           m_comments->isChecked());
    });
    // Typing changes whether "Создать бота" may be pressed, which follow() works out. It does not
    // write to this field, so the two cannot set each other off in a loop.
    connect(m_botName, &QLineEdit::textChanged, this, &MacChannelSettings::follow);
    connect(m_createBot, &QPushButton::clicked, this, [this, port] { port->createBot(m_botName->text()); });
    connect(saveToken, &QPushButton::clicked, this, [this] {
        const QString path = m_savePath(this);
        if (path.isEmpty())
            return;
        this->saveToken(path);
    });
    connect(m_delete, &QPushButton::clicked, this, [this, port] {
        if (!m_confirm(this, QStringLiteral("Удалить канал и его публикации?"), QStringLiteral("Удалить")))
            return;
        port->deleteChannel();
    });
    connect(port, &ChannelRoom::ended, this, &MacChannelSettings::changeEnded);
    connect(port, &ChannelRoom::stateChanged, this, &MacChannelSettings::follow);
    // Fills the labels and visibility once by hand, since the signals just connected report later
    // changes and not the state the room is already in.
    follow();
}

MacChannelSettings::~MacChannelSettings() = default;

// Gives no result here: the outcome comes back through changeEnded() as ChannelChange::saveToken.
void MacChannelSettings::saveToken(QString path)
{
    m_room->saveBotToken(std::move(path));
}

void MacChannelSettings::changeEnded(ChannelChange change, bool done)
{
    switch (change) {
    case ChannelChange::subscribe:
        // Leaving closes the sheet, while subscribing keeps it open with its buttons redrawn. A
        // failed attempt leaves it open either way.
        if (done && m_leaving)
            accept();
        break;
    case ChannelChange::createBot:
        // After a failure the typed name stays, ready for another try. Clearing it also runs
        // follow() through textChanged.
        if (done)
            m_botName->clear();
        break;
    case ChannelChange::saveToken:
        // Emitted ahead of the warning, because the warning box blocks until dismissed and would
        // hold listeners up.
        Q_EMIT tokenSaved(done);
        if (!done)
            QMessageBox::warning(this, QStringLiteral("Не удалось сохранить токен"),
                                 QStringLiteral("Не удалось сохранить токен"));
        break;
    case ChannelChange::deleteChannel:
        if (done) {
            // The callback is optional and runs before the sheet closes.
            if (m_channelDeleted)
                m_channelDeleted();
            accept();
        }
        break;
    default:
        break;
    }
}

void MacChannelSettings::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    const std::optional<VamoChannel> channel = m_room->channel();
    // The fields are filled here and not in follow(), which runs on every state change and would
    // overwrite what the owner is typing. With no channel loaded the texts are empty and both
    // boxes ticked.
    m_nameField->setText(channel ? channel->name : QString());
    m_descriptionField->setPlainText(channel ? channel->description : QString());
    m_likes->setChecked(channel ? channel->likesEnabled : true);
    m_comments->setChecked(channel ? channel->commentsEnabled : true);
    if (channel && channel->owner())
        m_room->loadBots();
}

void MacChannelSettings::hideEvent(QHideEvent* event)
{
    // Done on hiding rather than in the close button's handler, so that it covers "Закрыть",
    // Escape and the accept() calls in changeEnded() alike.
    m_room->forgetSecret();
    QDialog::hideEvent(event);
}

// Redraws everything but the editable fields from the room, and may run any number of times. It
// must cope with a missing channel: the title is then "Канал", the slug a bare "@", the count 0,
// and the subscribe, mute and owner's parts are hidden.
void MacChannelSettings::follow()
{
    const std::optional<VamoChannel> channel = m_room->channel();
    const bool busy = m_room->busy();
    m_name->setText(channel ? channel->name : QStringLiteral("Канал"));
    m_slug->setText(QStringLiteral("@") + (channel ? channel->slug : QString()));
    m_description->setText(channel ? channel->description : QString());
    m_subscribers->setText(QString::number(channel ? channel->subscribers : 0) + QStringLiteral(" подписчиков"));
    // An owner gets no subscribe button, whereas the mute button depends on the subscription
    // alone. A subscriber who is not the owner sees "Покинуть канал" in the secondary look with
    // the mute button below; before subscribing, just "Подписаться" in the primary look.
    m_subscribe->setVisible(channel && !channel->owner());
    m_subscribe->setText(channel && channel->subscribed ? QStringLiteral("Покинуть канал") : QStringLiteral("Подписаться"));
    m_subscribe->setLook(channel && channel->subscribed ? TextButtonLook::secondary : TextButtonLook::primary);
    m_subscribe->setEnabled(!busy);
    m_mute->setVisible(channel && channel->subscribed);
    m_mute->setText(channel && channel->muted ? QStringLiteral("Включить уведомления") : QStringLiteral("Без звука"));
    m_mute->setEnabled(!busy);
    const bool owner = channel && channel->owner();
    m_owner->setVisible(owner);
    m_save->setEnabled(!busy);
    m_delete->setEnabled(!busy);
    // The channel's rule: a name of line breaks alone would send nothing.
    m_createBot->setEnabled(!busy && ChannelRules::validBotName(m_botName->text()));
    const std::optional<QString> secret = m_room->botSecret();
    m_token->setVisible(secret.has_value());
    // Emptied as soon as the room has no secret, so the hidden field does not go on holding the
    // old token.
    m_tokenField->setText(secret.value_or(QString()));
    const std::optional<QString> error = m_room->error();
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
    rebuildBots();
}

void MacChannelSettings::rebuildBots()
{
    // takeAt() hands the layout item to the caller, who must delete it; the row's widget belongs
    // to m_owner and has to be removed separately.
    while (QLayoutItem* item = m_bots->takeAt(0)) {
        // Deferred because a rebuild can come from a click on a button in one of these rows, and
        // deleting the row at once would destroy the button while its signal is still being
        // delivered.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    ChannelRoom* room = m_room.get();
    for (const ChannelBot& bot : m_room->bots()) {
        auto* row = new QWidget(m_owner);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(kitLabel(bot.name, KitTextStyle::body, std::nullopt, ViewTheme::current().colors().text, row));
        line->addStretch();
        auto* revoke = new TextButton(QStringLiteral("Отозвать"), TextButtonLook::destructive, row);
        revoke->setAccessibleName(QStringLiteral("Отозвать ") + bot.name);
        // Revoking does not wait for the store: only the five action buttons do.
        const QString botId = bot.id;
        // The id is captured as a copy: the click comes long after the loop, when the reference to
        // the bot may no longer be valid.
        connect(revoke, &QPushButton::clicked, this, [this, room, botId] {
            if (!m_confirm(this, QStringLiteral("Отозвать токен бота?"), QStringLiteral("Отозвать")))
                return;
            room->revokeBot(botId);
        });
        line->addWidget(revoke);
        m_bots->addWidget(row);
    }
}

} // namespace qelt
