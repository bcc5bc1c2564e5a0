#pragma once
// The app side of one signed-in account. The container makes it when the session turns
// authenticated, with the account's chat list and its scope, whose services it owns;
// once the container holds it, switchOn() switches on the process-wide services that
// follow the account (ports, counters, the socket). The container destroys it when the
// sign-out starts, before its tokens go, so that the account's tasks see it gone
// before switchOff() turns those services off again. Main thread only.

#include "AccountScope/AccountScope.h"

#include "Services/ServicePorts.h"

#include <QtCore/QMetaObject>

#include <memory>

namespace qelt {

class AppServices;
class VoiceRecorder;
class CallCenter;

class AccountSession final {
public:
    explicit AccountSession(AppServices& services);
    ~AccountSession();
    AccountSession(const AccountSession&) = delete;
    AccountSession& operator=(const AccountSession&) = delete;

    AccountScope& scope() { return m_scope; }
    // The account's calls; none when the container has no call media.
    CallCenter* callCenter() const { return m_calls.get(); }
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

    // Turns the account-following services off; also run when a start finds nobody
    // signed in, so that nothing of an earlier run's account is left showing.
    static void switchOff(AppServices& services);

private:
    // Made before the scope, which uses it; once the scope is gone it forgets the
    // account and leaves the badge.
    struct List {
        std::unique_ptr<ChatListPort> list;
        // Whether the list is still the account's: its user id is asked for by then.
        std::shared_ptr<bool> current = std::make_shared<bool>(true);
        QMetaObject::Connection badge;
        AppServices& services;
        bool deferred = false;
        explicit List(AppServices& services);
        ~List();
        List(const List&) = delete;
        List& operator=(const List&) = delete;
    };

    // Stops what plays when the account ends and forgets it.
    struct Voice {
        std::unique_ptr<VoicePlayerPort> player;
        AppServices& services;
        bool deferred = false;
        explicit Voice(AppServices& services);
        ~Voice();
        Voice(const Voice&) = delete;
        Voice& operator=(const Voice&) = delete;
    };

    static AccountScope::Shared shared(AppServices& services, ChatListPort& list);
    void reconnect();
    // The rings read every story the account can see, under the scope's lifetime.
    void refreshStoryRings();
    // The sign-in's fetches of what the list does not show: stories, features, themes,
    // section counts and the terms.
    void fetchAfterFirstFrame();

    AppServices& m_services;
    List m_list;
    AccountScope m_scope;
    std::unique_ptr<VoiceRecorder> m_voiceRecorder;
    Voice m_voice;
    // Destroyed first: its calls leave and its windows close while the account's list
    // and socket are still there.
    std::unique_ptr<CallCenter> m_calls;
};

} // namespace qelt
