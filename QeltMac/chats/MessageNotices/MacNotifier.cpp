#include "MessageNotices/MacNotifier.h"

#include "ChatsApi/PushMessageReaders076.h"

namespace qelt {

MacNotifier::MacNotifier(NotificationCenterPort& centre, const PushMessageReaders076& readers, Links links,
                         QObject* parent)
    : QObject(parent)
    , m_centre(centre)
    , m_readers(readers)
    , m_links(std::move(links))
{
    connect(&m_centre, &NotificationCenterPort::activated, this, &MacNotifier::onActivated);
}

void MacNotifier::handleMessage(const SocketEvent& event, const MessageEvent& value)
{
    if (const auto* created = std::get_if<MessageEvent::Created>(&value.value)) {
        if (!created->message || !value.chatId)
            return;
        // The list's own reading: a message it refuses never shows, so it never notifies.
        if (m_readers.admitsCore(event.data, *created->message, *value.chatId)) {
            const JSONValue* wrapped = event.data.find(u"message");
            handleNewMessage(*created->message,
                             wrapped && wrapped->kind() == JSONValue::Kind::Object ? *wrapped : event.data.value());
        }
        return;
    }
    if (const auto* deleted = std::get_if<MessageEvent::Deleted>(&value.value)) {
        if (deleted->id && !deleted->id->isEmpty())
            m_centre.withdraw({*deleted->id});
    }
}

void MacNotifier::handleChat(const ChatEvent& value)
{
    if (value.kind != ChatEvent::Kind::read || !value.chatId || !value.userId)
        return;
    const std::optional<QString> me = m_links.myId();
    // Another member's read changes nothing of ours.
    if (!me || *value.userId != *me)
        return;
    const QString chatId = *value.chatId;
    withdrawWhere([&chatId](const QString& id) { return id == chatId; });
}

void MacNotifier::handleNewMessage(const ChatMessage& message, const JSONValue& received)
{
    NoticeContext context;
    context.openChatId = m_links.openChatId();
    context.myId = m_links.myId();
    context.chat = m_links.chat(message.chatId);
    context.appActive = m_links.appActive();
    const Prefs prefs = m_links.prefs();
    context.enabled = prefs.enabled;
    context.doNotDisturb = prefs.doNotDisturb;
    context.showPreview = prefs.showPreview;
    context.senderBlocked = m_links.senderBlocked(message.senderId);
    context.received = received;
    if (!context.myId || !MessageNotice::shouldNotify(message, context))
        return;
    if (!m_ledger.insert(message.id))
        return;
    // Read once: the texts and the picture both take the message as its push would be.
    const JSONValue data = MessageNotice::payload(message, context);
    MessageNotice notice = MessageNotice::make(message, context, data);
    // A one-to-one chat is titled with the name the user knows the person by.
    if (context.chat && context.chat->isDirect() && m_links.contactName)
        notice.title = m_links.contactName(message.senderId, notice.title);
    // The notice's own title names the chat a click opens when the list no longer has it.
    DesktopNotice desktop{notice.id,
                          notice.chatId,
                          notice.title,
                          *context.myId,
                          notice.title,
                          notice.body,
                          avatarFor(context, notice, data)};
    if (m_links.playSound)
        m_links.playSound(notice.id);
    QPointer<MacNotifier> self(this);
    [](QPointer<MacNotifier> self, DesktopNotice desktop) -> QCoro::Task<void> {
        if (!self)
            co_return;
        NotificationCenterPort& centre = self->m_centre;
        const bool posted = co_await centre.post(desktop);
        // Signed out or another account meanwhile: the notice must not stay.
        if (posted && self && self->m_links.myId() != std::optional<QString>(desktop.owner))
            centre.withdraw({desktop.messageId});
    }(self, std::move(desktop));
}

QImage MacNotifier::avatarFor(const NoticeContext& context, const MessageNotice& notice, const JSONValue& data) const
{
    if (!m_links.decodedAvatar || !m_links.snapshot)
        return {};
    const std::optional<NotificationAvatarSnapshot064::Value> snapshot = m_links.snapshot();
    if (!snapshot)
        return {};
    // The notice as the policy reads a push: a picture only where the text already names
    // the sender, the preview is not hidden and the sender is not blocked.
    const NotificationAvatar064::Access access = snapshot->access(
        data, notice.title, notice.body, context.enabled, context.chat && context.chat->muted);
    const NotificationAvatar064URLPolicy policy(m_links.serverAddress ? m_links.serverAddress() : QString());
    const std::optional<NotificationAvatar064::Presentation> shown =
        NotificationAvatar064::fromPayload(data).presentation(access, policy);
    if (!shown)
        return {};
    std::optional<QUrl> url = shown->personAvatarURL;
    // A one-to-one chat's own picture is its peer's.
    if (!url && context.chat && context.chat->isDirect())
        url = policy.url(context.chat->avatarURL);
    return url ? m_links.decodedAvatar(url->toString()) : QImage();
}

void MacNotifier::sessionChanged(const std::optional<QString>& userId)
{
    if (userId)
        return;
    m_centre.withdrawAll();
    m_ledger.clear();
}

void MacNotifier::openChatChanged(const std::optional<QString>& chatId)
{
    // Closing a chat is no change: the same chat opened again withdraws nothing more,
    // its notices then go as the list reads it.
    if (!chatId || chatId == m_lastOpenChat)
        return;
    m_lastOpenChat = chatId;
    const QString id = *chatId;
    withdrawWhere([&id](const QString& chat) { return chat == id; });
}

void MacNotifier::chatsChanged(const std::vector<ChatSummary>& chats)
{
    QSet<QString> read;
    for (const ChatSummary& chat : chats) {
        if (chat.unread == 0)
            read.insert(chat.id);
    }
    if (m_lastReadChats && *m_lastReadChats == read)
        return;
    m_lastReadChats = read;
    withdrawWhere([&read](const QString& chat) { return read.contains(chat); });
}

void MacNotifier::withdrawWhere(const std::function<bool(const QString& chatId)>& test)
{
    QStringList ids;
    for (const DeliveredNotice& notice : m_centre.delivered()) {
        if (test(notice.chatId))
            ids.push_back(notice.messageId);
    }
    if (!ids.isEmpty())
        m_centre.withdraw(ids);
}

void MacNotifier::onActivated(const QString& messageId, const QString& action, const QString& text)
{
    // A ringing call's notice belongs to the call windows.
    if (NotificationCenterPort::isCallNotice(messageId))
        return;
    std::optional<DeliveredNotice> notice;
    for (const DeliveredNotice& d : m_centre.delivered()) {
        if (d.messageId == messageId)
            notice = d;
    }
    const std::optional<QString> me = m_links.myId();
    // A notice of an earlier sign-in, or of another account: never act for it.
    if (!notice || !me || notice->owner != *me) {
        if (m_links.raiseWindow)
            m_links.raiseWindow();
        return;
    }
    // A notice that names no chat opens nothing, and leaves the window where it is.
    const auto openChat = [this, &notice] {
        if (!notice->chatId.isEmpty())
            m_links.openChat(notice->chatId, notice->chatTitle);
    };
    if (action == NotificationCenterPort::openAction) {
        openChat();
        return;
    }
    if (action == NotificationCenterPort::markReadAction) {
        m_links.markRead(notice->owner, notice->chatId);
        const QString chatId = notice->chatId;
        withdrawWhere([&chatId](const QString& chat) { return chat == chatId; });
        return;
    }
    if (action == NotificationCenterPort::inlineReplyAction) {
        if (!text.trimmed().isEmpty())
            m_links.reply(notice->owner, notice->chatId, text);
        return;
    }
    if (action == NotificationCenterPort::replyAction) {
        if (m_links.openReplyWindow)
            m_links.openReplyWindow(notice->owner, notice->chatId, notice->chatTitle);
        else
            openChat();
    }
}

} // namespace qelt
