// Renders the people section (the results with the phone-book contacts open, a person's
// card beside them, the card in turn with "Назад" at the narrow width, nobody found, a
// failed search), the contacts section with a file chosen and with no phone book chosen, and
// the CardDAV form after a refused password, light and dark:
// PeopleShots <folder>. The server is a made-up one in this program; nothing is fetched.
// Runs under any platform; QT_QPA_PLATFORM=offscreen is set when none is given.

#include "Account/CurrentUserSource.h"
#include "Account/ProfileStore.h"
#include "Account/UserCardStore.h"
#include "Api/APIClient.h"
#include "Api/HTTPExchangePort.h"
#include "Cache/JSONDiskCache.h"
#include "Contacts/ContactNamesStore.h"
#include "Contacts/ContactSourceDialog.h"
#include "Contacts/MacContacts.h"
#include "Contacts/MacContactsButton.h"
#include "Runtime/MacPhoneBook.h"
#include "Contacts/PeopleRows.h"
#include "Contacts/PhoneBook.h"
#include "People/PeoplePane.h"
#include "Profile/PersonCardView.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "Tools/ShotFolder.h"
#include "Tools/ShotTheme.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <stdexcept>

namespace {

using namespace qelt;

// Сергей's card for "/users/d2"; every other person is unknown.
class MadeUpServer final : public HTTPExchangePort {
public:
    // The token and the cancel parameter are ignored and nothing is awaited, so each answer is
    // ready as soon as the task is made. The path is compared whole, so a path with a query string
    // after it would get the 404.
    QCoro::Task<APIResponse> exchange(APIRequest request, std::optional<QString>, CancelToken) const override
    {
        if (request.path == QStringLiteral("/users/d2"))
            co_return APIResponse(200, R"({"id": "d2", "login": "sergey", "firstName": "Сергей",
                "lastName": "Смирнов", "phone": "+7 999 100-00-02", "birthDate": "1986-04-12",
                "gender": "male", "maritalStatus": "married", "bio": "Забираю детей по вторникам."})");
        co_return APIResponse(404, R"({"message": "Пользователь не найден"})");
    }
};

// The signed-in user. The id d1 is repeated in cache.setUser, names.setUser and myId in main, so a
// change here has to be made there too.
class Anna final : public CurrentUserSource {
public:
    Anna()
    {
        m_user.id = QStringLiteral("d1");
        m_user.login = QStringLiteral("anna");
        m_user.firstName = QStringLiteral("Анна");
        m_user.lastName = QStringLiteral("Смирнова");
    }
    std::optional<User> user() const override { return m_user; }
    void setUser(const User& user) override { m_user = user; }

private:
    User m_user;
};

// The demo phone book, read as a vCard would give it.
struct DemoBook final : PhoneBook {
    // Changed from outside through the shared pointer: main sets it to denied for the last picture
    // of each look and back to granted after it.
    PhoneBookAccess access = PhoneBookAccess::granted;
    PhoneBookAccess currentAccess() const override { return access; }
    QCoro::Task<std::vector<PhoneBookEntry>> entries() override
    {
        // The two numbers are written in different styles on purpose of the lookup in main, which
        // compares only the "+7999…" form. The names differ from the server's, "Серёжа" here and
        // "Сергей" there, so a picture shows which source a name came from.
        co_return std::vector<PhoneBookEntry>{{"8 (999) 100-00-03", "Мама"}, {"+7 999 100-00-02", "Серёжа"}};
    }
    // Asking changes nothing: the answer is whatever access holds at that moment, so a denied book
    // stays denied.
    QCoro::Task<PhoneBookAccess> requestAccess() override { co_return access; }
    QCoro::Task<QStringList> phoneNumbers() override { co_return QStringList(); }
};

// The texts go through fromUtf8 because the names are Cyrillic. The login is set for each person
// made here, which the search in main relies on when it dereferences it.
UserBrief person(const char* id, const char* login, const char* first, const char* last)
{
    return UserBrief{QString::fromUtf8(id), QString::fromUtf8(login), QString::fromUtf8(first), QString::fromUtf8(last),
                     std::nullopt};
}

// Runs the event loop until done() holds or three seconds have passed. Running out of time is not
// reported: the caller goes on and the picture shows whatever state was reached. Without a
// condition the first loop makes a single pass.
void settle(const std::function<bool()>& done = {})
{
    const QDeadlineTimer deadline(3000);
    do {
        // The 20 ms limit hands control back even when events keep coming, so that the condition
        // and the deadline are looked at again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (done && !done() && !deadline.hasExpired());
    // Further passes for events that were posted while the earlier ones were handled, such as
    // layout requests and repaints.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    using namespace qelt;
    // Has to come before QApplication, which picks its platform plugin while it is constructed.
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    const ShotFolder shots = shotFolder(argc, argv, "PeopleShots");
    if (shots.exitCode != 0)
        return shots.exitCode;
    const QDir& folder = shots.dir;
    ShotTheme theme;

    // Declared before the cache that keeps its files in it. Locals go in reverse order, so the
    // cache is gone before the folder is removed.
    QTemporaryDir scratch;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    JSONDiskCache cache(scratch.filePath(QStringLiteral("cache")));
    cache.setUser(QStringLiteral("d1"));
    // Blocks until the cache has finished loading for d1, so that the names store built on it
    // below does not start in the middle of a load.
    cache.whenLoaded().waitForFinished();
    APIClient client(std::make_shared<MadeUpServer>(), tokens, cache);
    tokens.save(QStringLiteral("access"), QStringLiteral("refresh"));
    // The client is told of the same access token that was just saved, and waitFor runs an event
    // loop until that task ends, so the requests below start with the tokens in place.
    QCoro::waitFor(client.didSaveTokens(QStringLiteral("access")));
    Anna anna;
    ProfileStore profile(client, nullptr, anna);

    auto book = std::make_shared<DemoBook>();
    // Plays the server's part in matching phones to accounts. A number nobody has is left out of
    // the answer instead of giving an empty match. The lambda captures nothing, so its coroutine
    // depends on no closure staying alive.
    ContactNamesStore names(book, cache, [](QStringList phones) -> QCoro::Task<std::vector<ContactMatch>> {
        std::vector<ContactMatch> found;
        for (const QString& phone : phones) {
            // Plain text comparison: "8 (999) 100-00-03" from the book must arrive here as
            // "+79991000003". In any other form it finds nobody, and the wait for two matches
            // below runs its full three seconds.
            if (phone == u"+79991000003")
                found.push_back(ContactMatch{"d3", "mama", "Мария", "Петрова", "Ивановна", {}, {}, phone});
            else if (phone == u"+79991000002")
                found.push_back(ContactMatch{"d2", "sergey", "Сергей", "Смирнов", {}, {}, {}, phone});
        }
        co_return found;
    });
    names.setUser(QStringLiteral("d1"));
    MacContacts contacts(book);
    contacts.setStore(&names);
    // One match for each entry of the book: "Мама" is d3 and "Серёжа" is d2. The panes below are
    // built after this, so the contact names are already known to them.
    settle([&] { return contacts.matches().size() == 2; });

    // d2 and d3 are also in the phone book, d4 and d5 are not, so the list holds both sorts of
    // people.
    const std::vector<UserBrief> cast{person("d2", "sergey", "Сергей", "Смирнов"),
                                      person("d3", "mama", "Мария", "Петрова"), person("d4", "dima", "Дмитрий", "Петров"),
                                      person("d5", "olya", "Ольга", "Петрова")};
    // Captured by reference and read at the time of each search, so flipping it also affects panes
    // that already exist.
    bool failing = false;
    // Makes a new set of links for each pane. They refer to locals of main, which outlive the
    // panes.
    const auto links = [&] {
        PeopleLinks l;
        l.search = [&cast, &failing](QString query) -> QCoro::Task<std::vector<UserBrief>> {
            // Thrown inside a coroutine, so the exception is kept in the task and comes out where
            // the task is awaited, not at the call.
            if (failing)
                throw std::runtime_error("offline");
            std::vector<UserBrief> found;
            // Upper and lower case are treated alike: "DIMA" finds d4 by login. An empty query is
            // contained in any text and so matches all four.
            for (const UserBrief& p : cast)
                if (p.name().contains(query, Qt::CaseInsensitive) || p.login->contains(query, Qt::CaseInsensitive))
                    found.push_back(p);
            co_return found;
        };
        l.myId = [] { return std::optional<QString>(QStringLiteral("d1")); };
        l.card = [&profile, &contacts](const QString& id, QWidget* parent) -> QWidget* {
            UserCardLinks card;
            card.contactName = [&contacts](const QString& userId) -> std::optional<QString> {
                const QString known = contacts.name(userId, QString());
                // An empty name means the person is not in the phone book, and the card is given
                // no value at all instead of a blank name.
                return known.isEmpty() ? std::nullopt : std::optional<QString>(known);
            };
            return new PersonCardView(profile.makeUserCard(id), card, {}, parent);
        };
        l.contacts = &contacts;
        return l;
    };

    int failures = 0;
    // A picture that cannot be written is counted and the run goes on, so one bad file does not
    // cost the others. The count decides the exit code.
    const auto save = [&](QWidget& widget, const QString& name) {
        widget.show();
        settle();
        const QString path = folder.filePath(name);
        if (widget.grab().save(path))
            std::printf("%s\n", qPrintable(path));
        else
            ++failures;
    };
    for (const auto& [look, dark] : {std::pair{QStringLiteral("light"), false}, std::pair{QStringLiteral("dark"), true}}) {
        theme.setDark(dark);
        {
            PeoplePane pane(links());
            pane.resize(960, 680);
            pane.show();
            pane.contactsSection()->setExpanded(true);
            // The first search answers through the event loop, so the pane has to be left running
            // until rows appear; an empty list would be photographed otherwise.
            settle([&] { return pane.rows()->rowCount() > 0; });
            save(pane, QStringLiteral("people-results-%1.png").arg(look));
            pane.select(QStringLiteral("d2"));
            // Null when the pane shows no card of this type. The wait below then never succeeds
            // and ends at its deadline, without a crash.
            auto* card = qobject_cast<PersonCardView*>(pane.card());
            settle([&] { return card && card->store().state().value(); });
            save(pane, QStringLiteral("people-card-%1.png").arg(look));
            // The same pane is narrowed with d2 still selected, so the card takes the list's
            // place. Clearing the selection below brings the list back.
            pane.resize(560, 680);
            save(pane, QStringLiteral("people-narrow-card-%1.png").arg(look));
            pane.select(std::nullopt);
            save(pane, QStringLiteral("people-narrow-list-%1.png").arg(look));
            pane.resize(960, 680);
            pane.searchField()->setText(QStringLiteral("Кузнецов"));
            // Ends the pause after typing at once. The settle inside save has no condition to wait
            // for and could finish before the search had begun.
            pane.model().endPauseForTesting();
            save(pane, QStringLiteral("people-nobody-%1.png").arg(look));
        }
        {
            // Set before the pane is built, so its very first search fails. It is cleared after
            // the picture because the dark pass begins with a pane that needs results.
            failing = true;
            PeoplePane pane(links());
            pane.resize(960, 680);
            save(pane, QStringLiteral("people-failed-%1.png").arg(look));
            failing = false;
        }
        {
            // A file chosen as the source: its people, then the source's own controls.
            QTemporaryDir files;
            const QString path = files.filePath(QStringLiteral("contacts.vcf"));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Мама\r\nTEL:8 (999) 100-00-03\r\nEND:VCARD\r\n");
            // Closing writes out what QFile still buffers; the phone book reads the file by its
            // path, so this must precede choose.
            file.close();
            // Separate in-memory settings for this phone book, made anew in each pass, so the
            // chosen file is not remembered in the settings used elsewhere.
            UserDefaults chosenDefaults{UserDefaults::inMemory};
            auto fileBook = std::make_shared<MacPhoneBook>();
            fileBook->setDefaults(&chosenDefaults);
            PhoneBookSource source;
            source.kind = PhoneBookSource::Kind::vcard;
            source.path = path;
            QCoro::waitFor(fileBook->choose(source));
            MacContacts chosen(fileBook);
            chosen.setStore(&names);
            QWidget frame;
            fillWithBackground(frame);
            auto* column = new QVBoxLayout(&frame);
            column->setContentsMargins(0, 0, 0, 0);
            auto* section = new MacContactsButton(chosen, {}, &frame);
            column->addWidget(section);
            // The stretch takes the spare height and keeps the section at the top of the frame at
            // its own size.
            column->addStretch(1);
            frame.resize(300, 300);
            section->setExpanded(true);
            settle([&] { return !chosen.loading() && chosen.matches().size() == 2; });
            save(frame, QStringLiteral("contacts-from-file-%1.png").arg(look));
            // names outlives chosen and serves the next pass too, so the tie between them is cut
            // while both still exist.
            chosen.setStore(nullptr);
        }
        {
            // The CardDAV form after the book refused the password: the error, what was typed kept.
            CardDavSourceDialog form;
            // Replaces the real connection attempt and answers before it returns, so pressing the
            // button below leads straight to the refusal.
            form.setProbe([](const PhoneBookSource&, std::function<void(std::optional<QString>)> done) {
                done(MacPhoneBook::refusedText);
            });
            form.address()->setText(QStringLiteral("https://dav.example.org/dav/anna/contacts/"));
            form.login()->setText(QStringLiteral("anna"));
            form.password()->setText(QStringLiteral("не-тот-пароль"));
            form.show();
            form.connectButton()->click();
            settle();
            save(form, QStringLiteral("carddav-refused-%1.png").arg(look));
        }
        {
            // The book is shared with contacts above, so the change is undone after the picture;
            // the dark pass needs the access granted again.
            book->access = PhoneBookAccess::denied;
            MacContacts none(book);
            QWidget frame;
            fillWithBackground(frame);
            auto* column = new QVBoxLayout(&frame);
            column->setContentsMargins(0, 0, 0, 0);
            auto* section = new MacContactsButton(none, {}, &frame);
            column->addWidget(section);
            column->addStretch(1);
            frame.resize(360, 200);
            section->setExpanded(true);
            settle();
            save(frame, QStringLiteral("contacts-no-source-%1.png").arg(look));
            book->access = PhoneBookAccess::granted;
        }
    }
    return failures == 0 ? 0 : 1;
}
