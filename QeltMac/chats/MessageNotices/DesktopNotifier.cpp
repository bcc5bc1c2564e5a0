#include "MessageNotices/DesktopNotifier.h"

#include "Shell/DesktopPrefs.h"
#include "Shell/FirstFrameGate.h"

#include "Account/LocalSettingsPort.h"
#include "Api/AppConfig.h"
#include "ChatCompanions/BlockListSource.h"
#include "ChatsApi/StrictMessageReaders.h"
#include "Chats/ChatRecordText.h"
#include "Chats/ChatRoute.h"
#include "MainState/MainState.h"
#include "Notifications/FreedesktopNotifications.h"
#include "MessageNotices/MacNotificationAudio.h"
#include "MessageSounds/PushDeviceRegistration.h"
#include "MessageNotices/MacMessageSoundSettings.h"
#include "Notifications/NotificationPermission.h"
#include "Notifications/NotificationSettingsPage.h"
#include "Notifications/PortalNotifications.h"
#include "Notifications/ReplyWindow.h"
#include "Settings/UserDefaults.h"
#include "SocketRouting/SocketEventRouter.h"
#include "Support/SerialQueue.h"
#include "ViewKit/UserAvatar.h"

#include <QtDBus/QDBusConnection>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <qcoro/qcorosignal.h>

namespace qelt {

namespace {

// The strict reading the chat list applies to live messages.
const StrictMessageReaders& strictReaders()
{
    static const StrictMessageReaders readers;
    return readers;
}

bool preference(const UserDefaults& defaults, const QString& key, bool fallback)
{
    return defaults.object(key) ? defaults.boolValue(key) : fallback;
}

// A reply typed into a notice: trimmed, sent as the chat's pending message, and the
// chat marked read, as answering it from the chat would.
QCoro::Task<void> replyInChat(std::function<QCoro::Task<bool>(QString, QString, QString)> queueReply,
                              std::function<QCoro::Task<void>(QString, QString)> markRead, QString owner, QString chatId,
                              QString text)
{
    const QString trimmed = ChatRecordText::trimmedWhiteSpaceAndLineBreaks(text);
    if (trimmed.isEmpty())
        co_return;
    auto queueing = queueReply(owner, chatId, trimmed);
    const bool queued = co_await std::move(queueing);
    if (!queued)
        co_return;
    auto marking = markRead(owner, chatId);
    co_await std::move(marking);
}

} // namespace

DesktopNotifier::DesktopNotifier(MainState& mainState, std::function<void()> bringForward, Setup setup,
                                 QObject* parent)
    : QObject(parent), m_mainState(mainState), m_bringForward(std::move(bringForward)), m_setup(std::move(setup))
{
}

QCoro::Task<bool> DesktopNotifier::askInWindow(QPointer<QWidget> window)
{
    // Not deleted on close: the answer resumes this question on a later turn of the event
    // loop, and a box deleted by then would drop that resumption with it.
    QPointer<QMessageBox> box = new QMessageBox(window);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    box->setIcon(QMessageBox::Question);
    box->setText(NotificationPermission::promptTitle);
    box->setInformativeText(NotificationPermission::promptText);
    QPushButton* allow = box->addButton(NotificationPermission::allowButton, QMessageBox::AcceptRole);
    box->addButton(NotificationPermission::laterButton, QMessageBox::RejectRole);
    box->setDefaultButton(allow);
    // Shown without a nested event loop.
    box->open();
    co_await qCoro(box.data(), &QDialog::finished);
    const bool allowed = box && box->clickedButton() == allow;
    if (box)
        box->deleteLater();
    co_return allowed;
}

NotificationSettingsPage* DesktopNotifier::settingsPage(QWidget* parent)
{
    if (!m_services || !m_permission || !m_devices)
        return nullptr;
    const DesktopNotifierServices& s = *m_services;
    MacMessageSoundSettings::Links soundLinks;
    soundLinks.inCall = s.inCall;
    soundLinks.preview = [sound = s.sound](MessageSoundChoice choice) { sound().preview(choice); };
    QPointer<PushDeviceRegistration> devices = m_devices.get();
    soundLinks.registerPushToken = [devices] {
        if (devices)
            devices->registerPushToken();
    };
    auto* sound = new MacMessageSoundSettings(s.localSettings, m_devices->sync(), std::move(soundLinks));
    connect(m_devices.get(), &PushDeviceRegistration::syncChanged, sound, &MacMessageSoundSettings::setSync);
    // Through the desktop preferences, so that the tray and the settings see each change.
    DesktopPrefs* prefs = &s.desktopPrefs;
    return new NotificationSettingsPage(
        *m_permission,
        {[prefs] { return prefs->notificationsOn(); }, [prefs](bool on) { prefs->setNotificationsOn(on); }},
        {[prefs] { return prefs->showPreview(); }, [prefs](bool on) { prefs->setShowPreview(on); }}, sound, parent);
}

void DesktopNotifier::registerForRemoteNotifications()
{
    if (!m_devices || !m_setup.pushToken)
        return;
    if (const std::optional<QString> token = m_setup.pushToken())
        m_devices->setPushToken(*token);
}

QCoro::Task<void> DesktopNotifier::unregisterPushDevice()
{
    if (m_devices)
        co_await m_devices->unregisterPushToken();
}

void DesktopNotifier::bringForward()
{
    // Wayland raises a window only with the token the desktop handed out for this
    // answer; Qt's Wayland plugin takes it from this variable.
    if (!m_activationToken.isEmpty()) {
        qputenv("XDG_ACTIVATION_TOKEN", m_activationToken.toUtf8());
        m_activationToken.clear();
    }
    if (m_bringForward)
        m_bringForward();
}

DesktopNotifier::~DesktopNotifier() = default;

MacNotifier::Prefs DesktopNotifier::prefs(const UserDefaults& defaults)
{
    return MacNotifier::Prefs{preference(defaults, DesktopPrefs::notificationsKey, true),
                              defaults.boolValue(DesktopPrefs::doNotDisturbKey),
                              preference(defaults, DesktopPrefs::previewKey, true)};
}

bool DesktopNotifier::appActive() const
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive && m_window && m_window->isActiveWindow()
           && m_window->isVisible() && !m_window->isMinimized();
}

std::optional<QString> DesktopNotifier::openChatId() const
{
    if (m_mainState.section() != MainState::Section::chats || m_mainState.openChannelID())
        return std::nullopt;
    if (const std::optional<ChatRoute>& route = m_mainState.openChat())
        return route->chatId;
    return std::nullopt;
}

void DesktopNotifier::indexChats()
{
    m_indexStale = false;
    m_listed = m_services.has_value();
    // The list's own rows, read where they stand: a copy of a thousand chats is half a MiB.
    static const std::vector<ChatSummary> none;
    m_notifier->chatsChanged(m_listed ? m_services->chats() : none);
}

const ChatSummary* DesktopNotifier::listedChat(const QString& chatId)
{
    indexIfStale();
    return m_listed ? m_services->chat(chatId) : nullptr;
}

void DesktopNotifier::indexIfStale()
{
    if (m_indexStale)
        indexChats();
}

void DesktopNotifier::writeSnapshot()
{
    if (!m_services)
        return;
    const std::optional<User> user = m_services->user();
    // A notice may name and picture its sender where its text already does; the desktop
    // has no call or feed notices of its own.
    NotificationAvatarSnapshot064::write(&m_services->defaults, user ? std::optional<QString>(user->id) : std::nullopt,
                                         m_blocked, true,
                                         NotificationAvatarSnapshot064::IdentityPolicy::originalAlertIdentityVisible,
                                         false);
}

void DesktopNotifier::attach(DesktopNotifierServices services)
{
    if (m_services)
        return;
    m_services.emplace(std::move(services));
    DesktopNotifierServices* s = &*m_services;
    m_worker = std::make_unique<SerialQueue>(QStringLiteral("notices"), SerialQueue::Priority::utility);
    // Inside a sandbox the portal is the one that can name us; elsewhere the
    // notification service, which also offers a text field and sound control.
    if (m_setup.portal.value_or(PortalNotifications::sandboxed()))
        m_centre = std::make_unique<PortalNotifications>(
            QDBusConnection::sessionBus(),
            m_setup.service.isEmpty() ? PortalNotifications::defaultService : m_setup.service);
    else
        m_centre = std::make_unique<FreedesktopNotifications>(
            QDBusConnection::sessionBus(),
            m_setup.service.isEmpty() ? FreedesktopNotifications::defaultService : m_setup.service,
            FreedesktopNotifications::ledgerFilePath(), m_worker.get());
    connect(m_centre.get(), &NotificationCenterPort::activationToken, this,
            [this](const QString& token) { m_activationToken = token; });
    NotificationPermission::Links permissionLinks;
    permissionLinks.serviceAvailable = [this] { return m_centre->available(); };
    permissionLinks.prompt = m_setup.prompt;
    permissionLinks.signedIn = [s] { return s->user().has_value(); };
    permissionLinks.registerForRemoteNotifications = [this] { registerForRemoteNotifications(); };
    m_permission = std::make_unique<NotificationPermission>(s->defaults, std::move(permissionLinks));
    PushDeviceRegistration::Links deviceLinks;
    deviceLinks.userId = [s]() -> std::optional<QString> {
        const std::optional<User> user = s->user();
        return user ? std::optional<QString>(user->id) : std::nullopt;
    };
    deviceLinks.choice = [s] { return s->localSettings.messageSound(); };
    m_devices = s->makeDevices(std::move(deviceLinks));
    // A new sound goes to the server with the next registration.
    connect(&s->localSettings, &LocalSettingsPort::messageSoundChanged, m_devices.get(),
            &PushDeviceRegistration::registerPushToken);

    MacNotifier::Links links;
    links.myId = [s]() -> std::optional<QString> {
        const std::optional<User> user = s->user();
        return user ? std::optional<QString>(user->id) : std::nullopt;
    };
    links.chat = [this](const QString& chatId) { return listedChat(chatId); };
    links.appActive = [this] { return appActive(); };
    links.openChatId = [this] { return openChatId(); };
    links.prefs = [this, s] {
        // Nothing shows until the user allowed it and a service is there.
        MacNotifier::Prefs p = prefs(s->defaults);
        p.enabled = p.enabled && m_permission->authorized();
        return p;
    };
    links.senderBlocked = [this](const QString& senderId) { return m_blocked.contains(senderId); };
    links.contactName = s->contactName;
    links.snapshot = [s]() -> std::optional<NotificationAvatarSnapshot064::Value> {
        const std::optional<User> user = s->user();
        if (!user)
            return std::nullopt;
        return NotificationAvatarSnapshot064::load(&s->defaults, user->id);
    };
    links.serverAddress = [] { return AppConfig::apiBaseURL(); };
    links.decodedAvatar = [](const QString& url) {
        KitImageSource* images = KitImageSource::current();
        if (!images)
            return QImage();
        const std::optional<QString> address = images->address(url);
        return address ? images->peek(QUrl(*address)) : QImage();
    };
    links.openChat = [this](const QString& chatId, const QString& title) {
        bringForward();
        if (const ChatSummary* chat = listedChat(chatId)) {
            m_mainState.open(ChatRoute::fromChat(*chat));
            return;
        }
        // Not in the list (yet): a group titled as the notice was.
        m_mainState.open(ChatRoute::make(chatId, title, std::nullopt, QStringLiteral("group")));
    };
    links.reply = [s](const QString& owner, const QString& chatId, const QString& text) {
        replyInChat(s->queueReply, s->markRead, owner, chatId, text);
    };
    links.markRead = [s](const QString& owner, const QString& chatId) { s->markRead(owner, chatId); };
    links.raiseWindow = [this] { bringForward(); };
    links.openReplyWindow = [this, reply = links.reply](const QString& owner, const QString& chatId,
                                                        const QString& title) {
        // The text goes out under the notice's owner; another account signed in by
        // then sends nothing.
        auto* window = new ReplyWindow(title, [reply, owner, chatId](const QString& text) { reply(owner, chatId, text); });
        window->show();
        window->raise();
        window->activateWindow();
    };
    links.playSound = [sound = s->sound](const QString& messageId) { sound().playMessageSound(messageId); };
    m_notifier = std::make_unique<MacNotifier>(*m_centre, strictReaders(), std::move(links));

    s->events.subscribeMessages(this, [this](const SocketEvent& event, const MessageEvent& value) {
        indexIfStale();
        m_notifier->handleMessage(event, value);
    });
    s->events.subscribeChats(this, [this](const SocketEvent&, const ChatEvent& value) {
        indexIfStale();
        m_notifier->handleChat(value);
    });
    s->blocked.subscribeIDs(this, [this](const QSet<QString>& ids) {
        m_blocked = ids;
        writeSnapshot();
    });
    connect(&m_mainState, &MainState::openChatChanged, this, [this] {
        const std::optional<ChatRoute>& route = m_mainState.openChat();
        m_notifier->openChatChanged(route ? std::optional<QString>(route->chatId) : std::nullopt);
    });
    // The chats of each account's own list, which is made at its sign-in; none once it ends.
    auto follow = [this, s] {
        auto index = s->firstFrame.deferring(this, [this] { indexIfStale(); });
        const bool followed = s->followChats(this, [this, index] {
            m_indexStale = true;
            index();
        });
        if (followed) {
            // A start's list holds the kept chats already: their copy waits for the first
            // frame too (a notice meanwhile reads them first).
            m_indexStale = true;
            index();
            return;
        }
        indexChats();
    };
    s->accountStarted(this, follow);
    s->accountEnding(this, [this] {
        m_indexStale = false;
        m_listed = false;
        m_notifier->chatsChanged({});
    });
    follow();

    // The session as it is now, then each change; notices of an earlier process that
    // belong to no one signed in now are closed by their recorded ids.
    [](QPointer<DesktopNotifier> self, DesktopNotifierServices* s) -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto starting = self->m_centre->start();
        co_await std::move(starting);
        if (!self)
            co_return;
        s->subscribeOwner(self, [self](std::optional<QString> owner) {
            if (!self)
                return;
            self->m_notifier->sessionChanged(owner);
            self->writeSnapshot();
            self->m_centre->restore(owner);
            // The first-run question at a sign-in, else the answer as it stands.
            if (owner)
                self->m_permission->askPermissionIfNeeded();
            else
                self->m_permission->refreshAuthorization();
        });
    }(this, s);
}

} // namespace qelt
