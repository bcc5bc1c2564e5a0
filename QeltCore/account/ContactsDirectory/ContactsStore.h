#pragma once
// Which people of the phone book already use the service, for the phone edition's
// contacts tab and its search right after registration: asks for the book, has the
// server match its numbers (through the names store when there is one), publishes the
// matches and opens a direct chat with one of them. The desktop makes none: it shows
// the matches through its own contacts section. Main thread only.

#include "Account/DirectChatOpener.h"
#include "Account/ProfileAPI.h"
#include "Contacts/ContactMatch.h"
#include "Presentation/UserFacingError.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace qelt {

class ContactNamesStore;
class PhoneBook;

using ContactChatOutcome = std::variant<DirectChatTarget, UserFacingError>;

class ContactsStore final : public QObject {
    Q_OBJECT
public:
    enum class Mode { tab, afterRegistration };
    enum class Phase { intro, loading, denied, results };

    static inline const QString networkText = QStringLiteral("Ошибка сети. Проверьте подключение.");

    // The book, the clients and the names store (may be none) outlive the store.
    ContactsStore(Mode mode, std::shared_ptr<PhoneBook> phoneBook, ProfileAPI profile, DirectChatOpener& chats,
                  ContactNamesStore* names, QObject* parent = nullptr);

    Mode mode() const { return m_mode; }
    const std::vector<ContactMatch>& matches() const { return m_matches; }
    bool isLoading() const { return m_isLoading; }
    bool isDenied() const { return m_isDenied; }
    bool started() const { return m_started; }
    bool loaded() const { return m_loaded; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    Phase phase() const;
    QString header() const;

    // Starts the search once (in the tab, the remembered matches first) and returns at once.
    void start();
    // One whole search; returns at once while one runs. Its outcome is in the fields.
    QCoro::Task<void> run();

    // The request session current now for the chats' client.
    APIRequestSession creationSession084() const;
    bool isCreationCurrent084(const APIRequestSession& session, const TaskContext& ctx = {}) const;
    // The direct chat with the match, under `expected`, else the task's session, else the
    // current one; never throws, every failure reads "Ошибка: …". Changes no field.
    QCoro::Task<ContactChatOutcome> openChat(ContactMatch match, std::optional<APIRequestSession> expected = std::nullopt,
                                             TaskContext ctx = {});

    // Back to the state after creation; a run under way publishes nothing more.
    void reset();

Q_SIGNALS:
    void matchesChanged();
    // Any of the flags or the error text.
    void stateChanged();

private:
    void setMatches(std::vector<ContactMatch> matches);
    // Ends a run: not loading, a list on show.
    void finish();

    Mode m_mode;
    std::shared_ptr<PhoneBook> m_phoneBook;
    ProfileAPI m_profile;
    DirectChatOpener& m_chats;
    QPointer<ContactNamesStore> m_names;
    std::vector<ContactMatch> m_matches;
    bool m_isLoading = false;
    bool m_isDenied = false;
    bool m_started = false;
    bool m_loaded = false;
    std::optional<QString> m_lastError;
    bool m_showingSaved = false;
    // Moves at every reset: a run or a start of before it stops publishing.
    quint64 m_epoch = 0;
};

} // namespace qelt
