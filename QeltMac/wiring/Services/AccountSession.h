#pragma once
// The app side of one signed-in account. The container makes it when the session turns
// authenticated, with the account's chat list and its scope, whose services it owns;
// once the container holds it, switchOn() switches on the process-wide services that
// follow the account (ports, counters, the socket). The container destroys it when the
// sign-out starts, before its tokens go, so that the account's tasks see it gone
// before the container turns those services off again. It reads the container's public
// services and asks the rest of it through its Host. Main thread only.

#include "AccountScope/AccountScope.h"

#include "Services/ServicePorts.h"

#include <QCoro/QCoroTask>

#include <QtCore/QMetaObject>

#include <memory>

namespace qelt {

class AppServices;
class VoiceAudioInput;
class VoiceRecorder;
class CallCenter;
class ContactNamesStore;
class KinPhotoCache;

class AccountSession final {
public:
    // What the session asks of the container that makes it beyond its public services:
    // the account's objects the container makes and frees, and its own steps the
    // account's start and catch-ups run.
    class Host {
    public:
        virtual ~Host() = default;
        virtual std::unique_ptr<ChatListPort> makeChatList() = 0;
        virtual std::unique_ptr<VoicePlayerPort> makeVoicePlayer() = 0;
        virtual std::unique_ptr<VoiceAudioInput> makeVoiceInput() = 0;
        // None when the container has no call media.
        virtual std::unique_ptr<CallCenter> makeCallCenter(ChatListPort& list, VoicePlayerPort& voice,
                                                           AccountLifetime account) = 0;
        // What the account's scope uses of the process.
        virtual AccountScope::Shared scopeShared(ChatListPort& list) = 0;
        // Frees an ended account's list or player on the event loop's next turn.
        virtual void endList(std::unique_ptr<ChatListPort> list) = 0;
        virtual void endVoicePlayer(std::unique_ptr<VoicePlayerPort> player) = 0;
        // The list's chats changed: the badge follows.
        virtual void listChanged() = 0;
        virtual void noteBuilt(const QString& name) const = 0;
        // The names the container's views name people by; none at the account's end.
        virtual void setContactNames(ContactNamesStore* store) = 0;
        // A wipe that failed at the last sign-out, tried again (nothing when none is owed).
        virtual QCoro::Task<void> settleOwedWipe() = 0;
        // The socket connects with the sign-in's token while the account lives;
        // reconnectRealtime() reads it again when it has none.
        virtual void connectRealtime(AccountLifetime account) = 0;
        virtual void reconnectRealtime(AccountLifetime account) = 0;
        // The runtime's features, then the client version report.
        virtual void refreshRuntime() = 0;
    };

    AccountSession(AppServices& services, Host& host);
    ~AccountSession();
    AccountSession(const AccountSession&) = delete;
    AccountSession& operator=(const AccountSession&) = delete;

    AccountScope& scope() { return m_scope; }
    // The account's calls; none when the container has no call media.
    CallCenter* callCenter() const { return m_calls.get(); }
    // A call of the account is running (none without call media).
    bool hasActiveCall() const;
    // The account's chat list, made before the scope and destroyed after it.
    ChatListPort& chatList() const { return *m_list.list; }
    // At a sign-out the list and the voice player outlive the session until the event
    // loop's next turn, so that the views of the account's page, retired just before
    // (accountEnding), go first: they were bound to them. Both have forgotten the
    // account by then, and the player has stopped.
    void deferEnd()
    {
        m_list.deferred = true;
        m_voice.deferred = true;
    }
    // The account's voice recorder: a recording still running when the account ends is
    // dropped with it, and its file deleted.
    VoiceRecorder& voiceRecorder() const { return *m_voiceRecorder; }
    // The account's voice player, which the account's voice bar and panes play with.
    VoicePlayerPort& voicePlayer() const { return *m_voice.player; }
    // The photos of the account's kin tree the tree pages show; they go with the account.
    KinPhotoCache& kinPhotos() const { return *m_kinPhotos; }

    // Switches the account-following services on and starts the account's tasks under
    // the scope's lifetime; called once, after the container holds the session, so that
    // what they wake finds it there.
    void switchOn();

    // The application came to the foreground: the account's calls hear it first, then
    // the terms are checked, the inbox warmed, the socket reconnected, and the section
    // counters, the list and the outbox caught up, each under the scope's lifetime.
    void becameActive();
    // The application stopped being the active one: the story rings stop watching the sign-in.
    void resignedActive();
    // The computer woke: the socket reconnects and the list is fetched again.
    void woke();

private:
    // Made before the scope, which uses it; once the scope is gone it forgets the
    // account and leaves the badge.
    struct List {
        std::unique_ptr<ChatListPort> list;
        // Whether the list is still the account's: its user id is asked for by then.
        std::shared_ptr<bool> current = std::make_shared<bool>(true);
        QMetaObject::Connection badge;
        Host& host;
        bool deferred = false;
        List(AppServices& services, Host& host);
        ~List();
        List(const List&) = delete;
        List& operator=(const List&) = delete;
    };

    // Stops what plays when the account ends and forgets it.
    struct Voice {
        std::unique_ptr<VoicePlayerPort> player;
        Host& host;
        bool deferred = false;
        explicit Voice(Host& host);
        ~Voice();
        Voice(const Voice&) = delete;
        Voice& operator=(const Voice&) = delete;
    };

    // The rings read every story the account can see, under the scope's lifetime.
    void refreshStoryRings();
    // The sign-in's fetches of what the list does not show: stories, features, themes,
    // section counts and the terms.
    void fetchAfterFirstFrame();

    AppServices& m_services;
    Host& m_host;
    List m_list;
    AccountScope m_scope;
    std::unique_ptr<VoiceRecorder> m_voiceRecorder;
    Voice m_voice;
    std::unique_ptr<KinPhotoCache> m_kinPhotos;
    // Destroyed first: its calls leave and its windows close while the account's list
    // and socket are still there.
    std::unique_ptr<CallCenter> m_calls;
};

} // namespace qelt
