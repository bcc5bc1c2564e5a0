/*
 * Builds the channel's dialog: its description, the subscribe and mute buttons, and for the owner
 * the settings, the publishing bots and deletion. The store holds the state: button handlers start
 * its coroutines, and its stateChanged signal runs follow(), which rewrites labels, visibility and
 * enabled states. The editable settings are the exception, filled in showEvent() alone, so a store
 * change does not overwrite what is being typed. A new bot's token is shown from the store, can be
 * written to a file on a worker, and is given up when the sheet hides.
 */
#include "Channels/ChannelSettingsSheet.h"

#include "Channels/ChannelTokenFile.h"
#include "ChannelsStore/ChannelStore.h"
#include "Support/AwaitOnWorker.h"
#include "Support/SerialQueue.h"
#include "Support/SharedTask.h"
#include "Text/RussianPlural.h"
#include "ViewKit/SheetParts.h"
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

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// The path is empty when the user dismisses the dialog, and the save handler then does nothing.
QString defaultSavePath(QWidget* parent)
{
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Сохранить токен"),
                                        QStringLiteral("vamo-channel-bot.txt"));
}

// Blocks until the box is answered. Only a click on the action button counts as consent; Escape
// and the cancel button both give false.
bool defaultConfirm(QWidget* parent, const QString& title, const QString& action)
{
    QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(action, QMessageBox::DestructiveRole);
    box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == yes;
}

} // namespace

// Empty savePath and confirm arguments are replaced by the real dialogs here, so the handlers can
// call both members without testing them.
ChannelSettingsSheet::ChannelSettingsSheet(std::shared_ptr<ChannelStore> store, std::function<void()> channelDeleted,
                                           QWidget* parent, SavePath savePath, Confirm confirm)
    : QDialog(parent), m_store(std::move(store)), m_channelDeleted(std::move(channelDeleted)),
      m_savePath(savePath ? std::move(savePath) : SavePath(&defaultSavePath)),
      m_confirm(confirm ? std::move(confirm) : Confirm(&defaultConfirm)),
      m_files(std::make_unique<SerialQueue>(QStringLiteral("channel-token"), SerialQueue::Priority::normal))
{
    setObjectName(QStringLiteral("channelSettings"));
    setWindowModality(Qt::WindowModal);
    QVBoxLayout* column = SheetParts::column(*this, QStringLiteral("О канале"), QSize(520, 650));
    const KitColors& colors = ViewTheme::current().colors();
    QHBoxLayout* head = SheetParts::header(*this, QStringLiteral("О канале"), KitTextStyle::title2, QFont::Bold, 20);
    QPushButton* close = SheetParts::button(head, QStringLiteral("Закрыть"), QStringLiteral("closeSettings"), *this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    column->addLayout(head);

    auto* scroll = new QScrollArea(this);
    // Lets the card follow the width of the scroll area, so that the wrapped labels break their
    // lines instead of widening the card.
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
    for (QWidget* w : std::initializer_list<QWidget*>{m_name, m_slug, m_description, m_subscribers})
        body->addWidget(w);
    m_subscribe = new QPushButton(card);
    m_subscribe->setObjectName(QStringLiteral("subscribe"));
    m_mute = new QPushButton(card);
    m_mute->setObjectName(QStringLiteral("mute"));
    body->addWidget(m_subscribe, 0, Qt::AlignLeft);
    body->addWidget(m_mute, 0, Qt::AlignLeft);

    // Holds all the owner's controls, so that follow() shows or hides them with one call.
    m_owner = new QWidget(card);
    auto* owner = new QVBoxLayout(m_owner);
    owner->setContentsMargins(0, 0, 0, 0);
    owner->setSpacing(12);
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
    m_save = new QPushButton(QStringLiteral("Сохранить настройки"), m_owner);
    for (QWidget* w : std::initializer_list<QWidget*>{m_nameField, m_descriptionField, m_likes, m_comments})
        owner->addWidget(w);
    owner->addWidget(m_save, 0, Qt::AlignLeft);
    owner->addWidget(divider(m_owner));
    owner->addWidget(kitLabel(QStringLiteral("Боты-публикаторы"), KitTextStyle::headline, std::nullopt, colors.text, m_owner));
    QLabel* caption = kitLabel(
        QStringLiteral("Скрипт работает на вашем компьютере или сервере. Токен даёт доступ только к этому каналу."),
        KitTextStyle::caption, std::nullopt, colors.textSecondary, m_owner);
    caption->setWordWrap(true);
    owner->addWidget(caption);
    // Left empty here; rebuildBots() fills it with one row per bot.
    m_bots = new QVBoxLayout;
    m_bots->setSpacing(6);
    owner->addLayout(m_bots);
    m_botName = new QLineEdit(m_owner);
    m_botName->setPlaceholderText(QStringLiteral("Название бота"));
    m_botName->setAccessibleName(QStringLiteral("Название бота"));
    m_createBot = new QPushButton(QStringLiteral("Создать бота"), m_owner);
    owner->addWidget(m_botName);
    owner->addWidget(m_createBot, 0, Qt::AlignLeft);
    m_token = new QWidget(m_owner);
    auto* token = new QVBoxLayout(m_token);
    token->setContentsMargins(0, 0, 0, 0);
    QLabel* once = kitLabel(QStringLiteral("Токен показан один раз. Сохраните его перед закрытием."), KitTextStyle::caption,
                            std::nullopt, QColor(0xF0, 0x8A, 0x00), m_token);
    once->setWordWrap(true);
    m_tokenField = new QLineEdit(m_token);
    // With password echo QLineEdit also refuses to copy or cut its text, so the button below is
    // the way to take the token out of this sheet.
    m_tokenField->setEchoMode(QLineEdit::Password);
    m_tokenField->setReadOnly(true);
    m_tokenField->setContextMenuPolicy(Qt::NoContextMenu);
    m_tokenField->setAccessibleName(QStringLiteral("Токен"));
    auto* saveToken = new QPushButton(QStringLiteral("Сохранить токен в файл…"), m_token);
    token->addWidget(once);
    token->addWidget(m_tokenField);
    token->addWidget(saveToken, 0, Qt::AlignLeft);
    owner->addWidget(m_token);
    owner->addWidget(divider(m_owner));
    m_delete = new QPushButton(QStringLiteral("Удалить канал"), m_owner);
    m_delete->setObjectName(QStringLiteral("deleteChannel"));
    owner->addWidget(m_delete, 0, Qt::AlignLeft);
    body->addWidget(m_owner);
    m_error = kitLabel(QString(), KitTextStyle::body, std::nullopt, colors.danger, card);
    m_error->setWordWrap(true);
    body->addWidget(m_error);
    // Takes up the spare height, keeping the contents at the top when the owner's part is hidden.
    body->addStretch();
    scroll->setWidget(card);
    auto* content = new QVBoxLayout;
    content->setContentsMargins(20, 0, 20, 20);
    content->addWidget(scroll, 1);
    column->addLayout(content, 1);

    // A coroutine started below can finish after the sheet is gone. It therefore shares ownership
    // of the store through kept and tests self after a wait before touching the sheet.
    QPointer<ChannelSettingsSheet> self(this);
    std::shared_ptr<ChannelStore> kept = m_store;
    connect(m_subscribe, &QPushButton::clicked, this, [this, self, kept] {
        // Read before the call, because subscribe() serves both directions and the channel's state
        // may have changed by the time it returns. Only leaving asks for confirmation.
        const bool leaving = kept->channel() && kept->channel()->subscribed;
        if (leaving && !m_confirm(this, QStringLiteral("Покинуть канал?"), QStringLiteral("Покинуть")))
            return;
        startDetached([self, kept, leaving]() -> QCoro::Task<void> {
            const bool done = co_await kept->subscribe();
            // After leaving, the sheet closes; after subscribing, or when the call fails, it stays
            // open.
            if (done && leaving && self)
                self->accept();
        });
    });
    connect(m_mute, &QPushButton::clicked, this, [kept] {
        startDetached([kept]() -> QCoro::Task<void> { co_await kept->toggleMute(); });
    });
    connect(m_save, &QPushButton::clicked, this, [this, kept] {
        // The fields are read before the coroutine starts, so it works on copies and needs neither
        // the widgets nor the sheet.
        const QString name = m_nameField->text();
        const QString description = m_descriptionField->toPlainText();
        const bool likes = m_likes->isChecked();
        const bool comments = m_comments->isChecked();
        startDetached([kept, name, description, likes, comments]() -> QCoro::Task<void> {
            co_await kept->saveSettings(name, description, likes, comments);
        });
    });
    // The create button depends on the typed name as well as on the store, so typing has to run
    // follow() too.
    connect(m_botName, &QLineEdit::textChanged, this, &ChannelSettingsSheet::follow);
    connect(m_createBot, &QPushButton::clicked, this, [this, self, kept] {
        const QString name = m_botName->text();
        startDetached([self, kept, name]() -> QCoro::Task<void> {
            // Cleared only on success: after a failure the name stays in the field for another
            // try.
            if (co_await kept->createBot(name) && self)
                self->m_botName->clear();
        });
    });
    connect(saveToken, &QPushButton::clicked, this, [this, self] {
        // The path is asked for first, while the sheet is certainly there; the writing then runs
        // in the coroutine.
        const QString path = m_savePath(this);
        if (path.isEmpty())
            return;
        startDetached([self, path]() -> QCoro::Task<void> {
            if (!self)
                co_return;
            const bool saved = co_await self->saveToken(path);
            // False stands both for a missing token and for a failed write, and the same warning
            // is shown for either. If the sheet has gone in the meantime, nothing is shown.
            if (!saved && self)
                QMessageBox::warning(self, QStringLiteral("Не удалось сохранить токен"),
                                     QStringLiteral("Не удалось сохранить токен"));
        });
    });
    connect(m_delete, &QPushButton::clicked, this, [this, self, kept] {
        if (!m_confirm(this, QStringLiteral("Удалить канал и его публикации?"), QStringLiteral("Удалить")))
            return;
        startDetached([self, kept]() -> QCoro::Task<void> {
            // The owner's callback and the closing follow only a successful deletion. Otherwise
            // the sheet stays open, where follow() can show the store's error.
            if (co_await kept->deleteChannel() && self) {
                if (self->m_channelDeleted)
                    self->m_channelDeleted();
                self->accept();
            }
        });
    });
    connect(m_store.get(), &ChannelStore::stateChanged, this, &ChannelSettingsSheet::follow);
    // Fills the sheet from the store's present state, without waiting for the first signal.
    follow();
}

ChannelSettingsSheet::~ChannelSettingsSheet() = default;

// Writes the store's current token to the path and tells whether that worked; without a token it
// gives false and touches no file. The path is taken by value because the coroutine may be
// suspended after the caller's string is gone.
QCoro::Task<bool> ChannelSettingsSheet::saveToken(QString path)
{
    const std::optional<QString> token = m_store->botSecret();
    if (!token)
        co_return false;
    // The worker gets its own copy of the bytes. It does not read the store from another thread,
    // and hiding the sheet during the write does not take the token away from it.
    const QByteArray bytes = token->toUtf8();
    auto write = [path, bytes] { return ChannelTokenFile::write(path, bytes); };
    auto writing = awaitOnWorker(*m_files, std::move(write));
    co_return co_await std::move(writing);
}

// Loads the editable fields anew at each showing, so edits that were not saved are replaced by the
// channel's values. Without a channel both texts are empty and both boxes are checked.
void ChannelSettingsSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    const std::optional<VamoChannel>& channel = m_store->channel();
    m_nameField->setText(channel ? channel->name : QString());
    m_descriptionField->setPlainText(channel ? channel->description : QString());
    m_likes->setChecked(channel ? channel->likesEnabled : true);
    m_comments->setChecked(channel ? channel->commentsEnabled : true);
    // Only an owner sees the bot list, so it is not requested for anyone else. The rows appear
    // when the store signals the change.
    if (channel && channel->owner()) {
        std::shared_ptr<ChannelStore> kept = m_store;
        startDetached([kept]() -> QCoro::Task<void> { co_await kept->loadBots(); });
    }
}

void ChannelSettingsSheet::hideEvent(QHideEvent* event)
{
    // The token is tied to one showing of the sheet, as the caption above its field tells the
    // user.
    m_store->forgetSecret();
    QDialog::hideEvent(event);
}

// Brings everything except the editable settings into line with the store. It can run at any time
// and any number of times, and it must cope with an absent channel: the subscribe, mute and
// owner's parts are then hidden and the subscriber count is 0.
void ChannelSettingsSheet::follow()
{
    const std::optional<VamoChannel>& channel = m_store->channel();
    const bool busy = m_store->busy();
    m_name->setText(channel ? channel->name : QStringLiteral("Канал"));
    m_slug->setText(QStringLiteral("@") + (channel ? channel->slug : QString()));
    m_description->setText(channel ? channel->description : QString());
    m_subscribers->setText(RussianPlural::count(channel ? channel->subscribers : 0, RussianPlural::subscribers));
    // An owner is not offered to subscribe or leave. The mute button goes by the subscription
    // alone, so an owner who is subscribed sees it together with the owner's part.
    m_subscribe->setVisible(channel && !channel->owner());
    m_subscribe->setText(channel && channel->subscribed ? QStringLiteral("Покинуть канал") : QStringLiteral("Подписаться"));
    // While the store is busy the buttons that start its calls are disabled, so a second click
    // does not start another call.
    m_subscribe->setEnabled(!busy);
    m_mute->setVisible(channel && channel->subscribed);
    m_mute->setText(channel && channel->muted ? QStringLiteral("Включить уведомления") : QStringLiteral("Без звука"));
    m_mute->setEnabled(!busy);
    const bool owner = channel && channel->owner();
    m_owner->setVisible(owner);
    m_save->setEnabled(!busy);
    m_delete->setEnabled(!busy);
    // The store's own rule: a name of line breaks alone would send nothing.
    m_createBot->setEnabled(!busy && ChannelStore::validBotName(m_botName->text()));
    const std::optional<QString>& secret = m_store->botSecret();
    m_token->setVisible(secret.has_value());
    // Set even when there is no token, so that the old one does not stay in the hidden field.
    m_tokenField->setText(secret.value_or(QString()));
    m_error->setVisible(m_store->error().has_value());
    m_error->setText(m_store->error().value_or(QString()));
    rebuildBots();
}

// Discards the bot rows and builds them again from the store's list, so the rows need no updating
// of their own. Called at the end of every follow().
void ChannelSettingsSheet::rebuildBots()
{
    while (QLayoutItem* item = m_bots->takeAt(0)) {
        // takeAt() hands over the layout item but not its widget, so the two are disposed of
        // separately. The widget goes through deleteLater() because the rebuild may have been set
        // off by a click on that row's own button, whose signal is then still being delivered.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    std::shared_ptr<ChannelStore> kept = m_store;
    for (const ChannelBot& bot : m_store->bots()) {
        auto* row = new QWidget(m_owner);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(kitLabel(bot.name, KitTextStyle::body, std::nullopt, ViewTheme::current().colors().text, row));
        line->addStretch();
        auto* revoke = new QPushButton(QStringLiteral("Отозвать"), row);
        revoke->setAccessibleName(QStringLiteral("Отозвать ") + bot.name);
        // Correct for the moment of building; when busy changes, the rebuild makes a new button
        // with the new state.
        revoke->setEnabled(!m_store->busy());
        // Copied because bot refers into the store's list, which may have changed by the time the
        // button is clicked.
        const QString botId = bot.id;
        connect(revoke, &QPushButton::clicked, this, [this, kept, botId] {
            if (!m_confirm(this, QStringLiteral("Отозвать токен бота?"), QStringLiteral("Отозвать")))
                return;
            // The coroutine does not touch the sheet, so it needs only the store and the id. The
            // row disappears when the store's list changes and follow() runs.
            startDetached([kept, botId]() -> QCoro::Task<void> { co_await kept->revokeBot(botId); });
        });
        line->addWidget(revoke);
        m_bots->addWidget(row);
    }
}

} // namespace qelt
