// Renders the tree person sheets and the relatives page, light and dark, to PNG files:
// the kin sheet adding a wife (the accounts her names find, one picked) and editing a
// relative; the formal sheet with its required names marked and with a proposal that
// failed; the birth year grid; the relatives page of the user's own person, of a walk
// three persons deep, after a failed save, and at the window's narrow width; the family's
// tree settings page with the default picture, its own picture, while a picture uploads,
// and at the narrow width:
// TreeSheetShots <folder>. Nothing is fetched; runs under any platform
// (QT_QPA_PLATFORM=offscreen is set when none is given).

#include "Account/AuthSession.h"
#include "Account/UserSettingsWriter.h"
#include "Api/APIClient.h"
#include "Cache/JSONDiskCache.h"
#include "CommunityKit/CommunityContext.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneStack.h"
#include "Relatives/RelativesTreeView.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "FamilySettingsView/FamilySettingsView.h"
#include "Tools/ShotFolder.h"
#include "Tools/ShotTheme.h"
#include "TreeForms/BirthDateField.h"
#include "TreeForms/KinSheetView.h"
#include "TreeForms/PersonSheetView.h"
#include "TreeStores/FamilySettingsModel.h"
#include "TreeStores/FamilySettingsStore.h"
#include "TreeStorePorts/TreeStorePorts.h"
#include "TreeStores/FormalTreeStore.h"
#include "Trees/KinPersonSheetModel.h"
#include "Services/ImagePick.h"
#include "TreeStores/KinTreeModel.h"
#include "TreeStores/KinTreeStore.h"
#include "Trees/TreeText.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/Toast.h"
#include "ViewKit/UserAvatar.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QCoro/QCoroTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <QCoro/QCoroTask>

namespace {

using namespace qelt;

// Builds one person's JSON from a full set of plain values followed by the caller's own fields. A
// key given in both places stands twice in the object, so a card relies on the reader keeping the
// later one: "firstName": "" first, then "firstName": "Анна". The text before fields ends with a
// comma, so fields must hold at least one pair and must not end with a comma itself.
QByteArray person(const char* id, const char* fields)
{
    return QByteArray(R"({"id": ")") + id + R"(", "lastName": "", "firstName": "", "middleName": "", "secondName": "",
        "maidenName": "", "gender": "unspecified", "birthYearOnly": false, "fatherAdopted": false, "motherAdopted": false,
        "placeholder": false, "showBirthYearInTree": true, )" + fields + "}";
}

// Анна's tree: her parents, husband and son, her grandfather, and a card of nobody known.
QByteArray anna()
{
    return QByteArray(R"({"id": "d1", "login": "anna", "firstName": "Анна", "lastName": "Смирнова", "gender": "female",
        "settings": {"familyPrefs": {"fam-own": {"visibilityKolen": 2, "bgLighten": 0.5,
            "bgUrl": "https://media.example/uploads/birches.jpg"}},
        "relativesTree": {"egoId": "ego", "persons": [)")
        + person("ego", R"("firstName": "Анна", "lastName": "Смирнова", "gender": "female", "matchedUserId": "d1",
                 "fatherId": "p1", "motherId": "p2", "spouseId": "p3")") + ","
        + person("p1", R"("firstName": "Иван", "lastName": "Петров", "middleName": "Сергеевич", "gender": "male",
                 "birthDate": "1955-07-01T12:00:00.000Z", "birthYearOnly": true, "spouseId": "p2", "fatherId": "p5")") + ","
        + person("p2", R"("firstName": "Мария", "lastName": "Петрова", "middleName": "Ивановна",
                 "maidenName": "Кузнецова", "gender": "female", "matchedUserId": "d3", "spouseId": "p1",
                 "motherAdopted": false)") + ","
        + person("p3", R"("firstName": "Сергей", "lastName": "Смирнов", "gender": "male", "matchedUserId": "d2",
                 "spouseId": "ego")") + ","
        + person("p4", R"("firstName": "Миша", "lastName": "Смирнов", "gender": "male", "fatherId": "p3",
                 "motherId": "ego", "birthDate": "2015-03-05T12:00:00.000Z")") + ","
        + person("p5", R"("firstName": "Сергей", "lastName": "Петров", "gender": "male",
                 "birthDate": "1930-07-01T12:00:00.000Z", "birthYearOnly": true)") + ","
        + person("p6", R"("gender": "female", "placeholder": true, "fatherId": "p1", "motherId": "p2")")
        + "]}}}";
}

// The server of the pictures: Анна signs in, her names find accounts, and her saves and
// proposals are refused.
class ShotServer final : public HTTPExchangePort {
public:
    // Paths are compared whole, apart from the tree requests, so /users/me does not swallow
    // /users/me/settings. The request is taken by value and therefore lives in the coroutine's
    // frame, which keeps the path reference valid across the wait in the upload branch. A path not
    // named here gets 404.
    QCoro::Task<APIResponse> exchange(APIRequest request, std::optional<QString>, CancelToken) const override
    {
        const QString& path = request.path;
        if (path == u"/auth/login")
            co_return APIResponse(200, QByteArray(R"({"accessToken": "a", "refreshToken": "r", "user": )") + anna() + "}");
        if (path == u"/users/me")
            co_return APIResponse(200, anna());
        if (path == u"/users/search")
            co_return APIResponse(200, R"([
                {"id": "k1", "login": "masha.k", "firstName": "Мария", "lastName": "Кузнецова", "middleName": "Петровна"},
                {"id": "k2", "login": "mkuz", "firstName": "Мария", "lastName": "Кузнецова", "maidenName": "Орлова"},
                {"id": "k3", "firstName": "Мария", "lastName": "Кузнецова"},
                {"id": "k4", "login": "maria1990", "firstName": "Мария", "lastName": "Кузнецова-Ильина"},
                {"id": "k5", "login": "kuz5", "firstName": "Мария", "lastName": "Кузнецова"}])");
        if (path == u"/users/me/settings")
            co_return APIResponse(500, R"({"message": "Не удалось сохранить настройки"})");
        if (path == u"/chats/upload") {
            // Slow enough for the page to be seen busy.
            QTimer wait;
            wait.setSingleShot(true);
            wait.start(1500);
            co_await wait;
            co_return APIResponse(200, R"({"url": "https://media.example/uploads/new.jpg"})");
        }
        if (path.endsWith(u"/tree/requests"))
            co_return APIResponse(403, R"({"message": "Вы не участник фамилии"})");
        co_return APIResponse(404, R"({"message": "нет"})");
    }
};

// Every picture is drawn here: a sky over a field, its tint from the address.
class DrawnPictures final : public KitImageSource {
public:
    // Delivers before it returns, so a picture never arrives late and no shot has to wait for one.
    void load(const QUrl& url, QObject*, std::function<void(const QImage&)> deliver) override
    {
        QImage image(800, 450, QImage::Format_ARGB32_Premultiplied);
        // The remainder keeps the hue within 0 to 359, and the later stops wrap the same way: a
        // hue of 350 gives 30 for the middle stop and 80 for the last.
        const int hue = int(qHash(url.toString()) % 360);
        QPainter p(&image);
        QLinearGradient sky(0, 0, 0, image.height());
        sky.setColorAt(0, QColor::fromHsv(hue, 90, 240));
        sky.setColorAt(0.6, QColor::fromHsv((hue + 40) % 360, 120, 200));
        sky.setColorAt(1, QColor::fromHsv((hue + 90) % 360, 160, 120));
        p.fillRect(image.rect(), sky);
        deliver(image);
    }
};

// Processes events until done() holds or three seconds have passed. Without a condition the first
// loop runs once. Running out of time is not reported: the caller goes on with whatever state the
// widget has reached.
void settle(const std::function<bool()>& done = {})
{
    const QDeadlineTimer deadline(3000);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (done && !done() && !deadline.hasExpired());
    // A few more rounds let the events posted by the last change, such as layout and repaint
    // requests, take effect before a grab.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Lets a toast slide fully in.
void pause(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// QLineEdit::setText emits textChanged but not textEdited, which Qt keeps for the user's own
// typing. The signal is sent by hand so that whatever listens for typing reacts as well.
void typeInto(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    Q_EMIT edit->textEdited(text);
}

} // namespace

// Signs in against ShotServer, builds the stores over that session, then runs the same scenes once
// per look. Each scene sits in its own block, so its widgets are gone before the next one starts.
// A look makes 13 files, 26 in all, named by scene and look, such as kin-sheet-add-light.png.
int main(int argc, char** argv)
{
    // Has to come before QApplication, whose constructor picks the platform.
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    const ShotFolder shots = shotFolder(argc, argv, "TreeSheetShots");
    if (shots.exitCode != 0)
        return shots.exitCode;
    const QDir& folder = shots.dir;
    ShotTheme theme;

    // These objects hold on to one another by reference, so the order of declaration matters: each
    // is built after those it uses and destroyed before them.
    QTemporaryDir scratch;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    JSONDiskCache cache(scratch.filePath(QStringLiteral("cache")));
    APIClient client(std::make_shared<ShotServer>(), tokens, cache);
    AuthSession auth(client, tokens, [](double) -> QCoro::Task<void> { co_return; });
    // waitFor runs an event loop until the login task ends. Every scene needs the signed-in user's
    // tree, so without a user the run stops here.
    if (!QCoro::waitFor(auth.login(QStringLiteral("anna"), QStringLiteral("demo"))) || !auth.user())
        return 1;
    settle();
    UserSettingsWriter writer(client, auth);
    KinTreeStore kin(writer);
    auto context = CommunityContext::make(client, nullptr);
    // Proposals for this family go to a path ending in /tree/requests, which the server refuses
    // with 403.
    StoreFormalTree formal(std::make_unique<FormalTreeStore>(context, TreeAPI(client), QStringLiteral("fam-petrov")));

    DrawnPictures pictures;
    // Only a pointer is handed over; main keeps the object and clears the pointer before leaving.
    KitImageSource::setCurrent(&pictures);
    // The page removes its prepared picture after each upload.
    const QString picked = scratch.filePath(QStringLiteral("picked.jpg"));

    int failures = 0;
    // A shot that cannot be written is counted, not fatal, so the remaining pictures are still
    // made and the exit code tells of the failure.
    const auto save = [&](QWidget& widget, const QString& name) {
        settle();
        if (!saveShot(widget, folder.filePath(name)))
            ++failures;
    };
    for (const auto& [look, dark] : {std::pair{QStringLiteral("light"), false}, std::pair{QStringLiteral("dark"), true}}) {
        theme.setDark(dark);
        // A copy of the card, so the edit sheet below does not work on the store's own person.
        const KinPerson husband = *kin.tree()->get(QStringLiteral("p3"));
        {
            KinSheetView sheet(kin.sheetModel(KinPersonDraft::Add{{KinRelation::spouse}, KinGender::male}), [] {},
                               [](KinPersonDraft) {});
            typeInto(sheet.lastNameEdit(), QStringLiteral("Кузнецова"));
            sheet.model().namesChanged();
            typeInto(sheet.firstNameEdit(), QStringLiteral("Мария"));
            sheet.model().namesChanged();
            // Waits for the rows as well as for the end of the search, because "not searching"
            // also holds before a search has begun. The pick below takes the first match and needs
            // a list that is not empty.
            settle([&] { return !sheet.model().isSearching() && !sheet.matchRows().empty(); });
            sheet.model().pick(sheet.model().matches().front());
            sheet.pickBirthYear(1988);
            save(sheet, QStringLiteral("kin-sheet-add-%1.png").arg(look));
        }
        {
            KinSheetView sheet(kin.sheetModel(KinPersonDraft::Edit{husband}), [] {}, [](KinPersonDraft) {});
            save(sheet, QStringLiteral("kin-sheet-edit-%1.png").arg(look));
        }
        {
            // With no person given, the names start empty. Submitting then only has to mark the
            // fields, so no reply is awaited before the shot.
            PersonSheetView sheet(formal, std::nullopt, QUuid::createUuid(), {}, {});
            sheet.submit(); // both names are required
            save(sheet, QStringLiteral("person-sheet-errors-%1.png").arg(look));
        }
        {
            // Both names are filled in so that submit gets past the required fields and the
            // proposal reaches the server, whose 403 brings the failure to be shown.
            TreePerson ivan;
            ivan.id = QStringLiteral("f3");
            ivan.firstName = QStringLiteral("Иван");
            ivan.lastName = QStringLiteral("Петров");
            ivan.middleName = QStringLiteral("Сергеевич");
            ivan.gender = QStringLiteral("male");
            ivan.userId = QStringLiteral("d5");
            PersonSheetView sheet(formal, ivan, QUuid::createUuid(), {}, {});
            sheet.show();
            sheet.submit(); // refused: the sheet keeps everything and says why
            settle([&] { return !sheet.isSaving(); });
            // The timer is stopped first so that the toast does not leave during the pause that
            // lets it slide in.
            sheet.toast()->timer().stop();
            pause(500);
            save(sheet, QStringLiteral("person-sheet-failed-%1.png").arg(look));
        }
        {
            BirthYearPopover years(1900, 1988, [](qint64) {});
            // Shown as a popup, the grid would grab mouse and keyboard; without the flag it is
            // grabbed like any plain widget.
            years.setWindowFlag(Qt::Popup, false);
            save(years, QStringLiteral("birth-year-%1.png").arg(look));
        }
        // The same page at two widths: 700 gives relatives-light.png, 380 gives
        // relatives-narrow-light.png.
        for (const auto& [name, width] : {std::pair{QStringLiteral("relatives"), 700},
                                          std::pair{QStringLiteral("relatives-narrow"), 380}}) {
            PaneNavigator navigator(RelativesTreeView::page(&KinTreeModel::of(kin), std::nullopt, std::nullopt), TreeText::myFamily);
            PaneStack stack(navigator);
            stack.resize(width, 760);
            save(stack, QStringLiteral("%1-%2.png").arg(name, look));
        }
        {
            // Walks from Анна (ego) to her father p1 and on to his father p5, so three persons are
            // on the path when the shot is taken.
            PaneNavigator navigator(RelativesTreeView::page(&KinTreeModel::of(kin), std::nullopt, std::nullopt), TreeText::myFamily);
            PaneStack stack(navigator);
            stack.resize(700, 760);
            stack.show();
            settle();
            auto* page = qobject_cast<RelativesTreeView*>(stack.page());
            page->focusOn(*kin.tree()->get(QStringLiteral("p1"))); // the father
            settle();
            // The page in front is asked for again, since the step to the father may have put
            // another one there, and the next step has to start from that one.
            page = qobject_cast<RelativesTreeView*>(stack.page());
            page->focusOn(*kin.tree()->get(QStringLiteral("p5"))); // his father
            save(stack, QStringLiteral("relatives-walk-%1.png").arg(look));
        }
        {
            PaneNavigator navigator(RelativesTreeView::page(&KinTreeModel::of(kin), std::nullopt, std::nullopt), TreeText::myFamily);
            PaneStack stack(navigator);
            stack.resize(700, 760);
            stack.show();
            settle();
            auto* page = qobject_cast<RelativesTreeView*>(stack.page());
            // Opens the sheet for a new child of ego. Submitting it saves through
            // /users/me/settings, which answers 500, and this gives the page its failed state.
            page->addRelative(*kin.tree()->get(QStringLiteral("ego")),
                              {KinRelations::children.begin(), KinRelations::children.end()});
            typeInto(page->sheet()->firstNameEdit(), QStringLiteral("Катя"));
            page->sheet()->submit();
            // Both parts are needed: the store may be idle before the message is up, and the shot
            // is about the message.
            settle([&] { return !kin.isSaving() && page->toast()->message().has_value(); });
            page->toast()->timer().stop();
            pause(500);
            save(stack, QStringLiteral("relatives-failed-%1.png").arg(look));
        }
        // fam-petrov has no preferences in Анна's settings and so shows the default picture;
        // fam-own has a bgUrl, which DrawnPictures paints.
        for (const auto& [name, family, width] :
             {std::tuple{QStringLiteral("family-settings"), QStringLiteral("fam-petrov"), 700},
              std::tuple{QStringLiteral("family-settings-picture"), QStringLiteral("fam-own"), 700},
              std::tuple{QStringLiteral("family-settings-narrow"), QStringLiteral("fam-own"), 380}}) {
            // The settings page is shown by itself and not in a PaneStack, so the navigator only
            // has to exist, and a blank widget does as its root.
            PaneNavigator navigator([](PaneNavigator&) { return new QWidget; }, TreeText::myFamily);
            // The model is made by the page through this function. It keeps its own copy of the
            // family id and only a reference to kin, which outlives the page.
            FamilySettingsView page([&kin, family] { return std::make_shared<FamilySettingsModel>(std::make_shared<FamilySettingsStore>(kin, family)); },
                                    QStringLiteral("Петровы"), &navigator);
            page.resize(width, 760);
            page.show();
            settle();
            save(page, QStringLiteral("%1-%2.png").arg(name, look));
        }
        {
            PaneNavigator navigator([](PaneNavigator&) { return new QWidget; }, TreeText::myFamily);
            // The picker's function answers at once with the prepared path, so no file dialog
            // opens and the click leads straight to the upload.
            FamilySettingsView page([&kin] { return std::make_shared<FamilySettingsModel>(std::make_shared<FamilySettingsStore>(kin, QStringLiteral("fam-own"))); },
                                    QStringLiteral("Петровы"), &navigator,
                                    std::make_unique<PanelImagePicker>(
                                        [picked](QWidget*, int) -> QCoro::Task<std::optional<QString>> { co_return picked; }));
            page.resize(700, 760);
            page.show();
            settle();
            // Written anew for each look, and before the click, because the file has to exist when
            // the picker hands over its path.
            QImage(64, 36, QImage::Format_RGB32).save(picked);
            page.pickButton()->click();
            // Waits for the upload to begin. The grab comes about 300 ms later, well within the
            // 1500 ms the server takes to answer.
            settle([&] { return page.port().isBusy(); });
            pause(300);
            // Goes straight to saveShot, since save() would process more events first while the
            // upload is running.
            if (!saveShot(page, folder.filePath(QStringLiteral("family-settings-busy-%1.png").arg(look))))
                ++failures;
            // Lets the upload end while the page and its navigator still exist, and before the
            // next look writes the same file again. Some 1200 ms are left of the server's delay,
            // within settle()'s limit.
            settle([&] { return !page.port().isBusy(); });
            page.toast()->timer().stop();
        }
    }
    // The source is a local object of main, so the pointer to it is cleared before it is
    // destroyed.
    KitImageSource::setCurrent(nullptr);
    return failures == 0 ? 0 : 1;
}
