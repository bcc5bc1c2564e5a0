/*
 * Plays people at a screen against the running program, and owns what one test needs for that. The
 * display is shared by all the tests of the process, while the server and the people belong to one
 * test and are made at first use, under the work folder that SetUp names. A step polls the
 * accessibility tree in waitUntil until its query matches, then sends real pointer or key input,
 * with the right window brought to the front first. m_frontPID carries from step to step which
 * program was last brought there. A step that cannot go on ends in fail, which throws, so the rest
 * of the test body does not run.
 */
#include "Flow.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace qelt::e2e {

namespace {

// One display for the program's flows: Xvfb and its buses start once, end at the program's end.
class DesktopEnvironment : public ::testing::Environment {
public:
    // The folder counts at the first call only: later calls get the same desktop, whatever they
    // pass.
    Desktop& desktop(const std::string& folder)
    {
        if (!m_desktop)
            m_desktop = std::make_unique<Desktop>(folder);
        return *m_desktop;
    }
    void TearDown() override
    {
        // The desktop goes before the folder, since its own folder lies inside.
        m_desktop.reset();
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }
    std::string folder()
    {
        // An empty m_folder means none was made yet, so TearDown removes nothing when no test
        // asked for one.
        if (m_folder.empty()) {
            std::string base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
            std::string pattern = base + "/qelt-e2e.XXXXXX";
            // mkdtemp writes the unique name over the X's in place, so it needs the string's own
            // writable buffer.
            if (!mkdtemp(pattern.data()))
                throw std::runtime_error("cannot make a work folder in " + base);
            m_folder = pattern;
        }
        return m_folder;
    }

private:
    std::unique_ptr<Desktop> m_desktop;
    std::string m_folder;
};

DesktopEnvironment* environment()
{
    static DesktopEnvironment* shared = [] {
        // GoogleTest owns a registered environment and deletes it itself, hence a plain new with
        // no delete here.
        auto* made = new DesktopEnvironment;
        ::testing::AddGlobalTestEnvironment(made);
        return made;
    }();
    return shared;
}

// Made before main's RUN_ALL_TESTS, so that the environment's TearDown runs at the end.
[[maybe_unused]] DesktopEnvironment* const registered = environment();

// Works byte by byte: "anna signs in" becomes "anna_signs_in", and a two-byte Cyrillic letter
// becomes two underscores in the C locale. A slash is replaced too, so a name cannot open a
// subfolder, but different texts may end up the same.
std::string safeName(std::string text)
{
    for (char& c : text) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'))
            c = '_';
    }
    return text;
}

} // namespace

const DemoLogin& demoLogin(const std::string& login)
{
    static const std::map<std::string, DemoLogin> logins{
        {"anna", {"anna", "demo-parol", "Анна Смирнова"}},
        {"sergey", {"sergey", "sergey-demo", "Сергей Смирнов"}},
        {"mama", {"mama", "mama-demo", "Мария Ивановна Петрова"}},
        {"dima", {"dima", "dima-demo", "Дмитрий Петров"}},
        {"olya", {"olya", "olya-demo", "Ольга Петрова"}},
    };
    // A login that is not in the table throws std::out_of_range. The reference stays good, as the
    // map is static and const.
    return logins.at(login);
}

void Flow::SetUp()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_work = environment()->folder() + "/" + safeName(std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::create_directories(m_work);
    // Clears what an earlier run of this test left, so captures found there afterwards come from
    // this run.
    std::filesystem::remove_all(outputFolder());
}

void Flow::TearDown()
{
    const bool failed = HasFailure();
    // The programs are stopped before their logs are copied, so that what they write while ending
    // can be in the copies.
    for (auto& [login, who] : m_people) {
        if (who->appRunning())
            who->app().stop();
    }
    if (failed) {
        // The programs' own words beside the captures, for whoever reads the failure.
        std::filesystem::create_directories(outputFolder());
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_work)) {
            if (entry.is_regular_file() && entry.path().extension() == ".log") {
                const std::string relative = std::filesystem::relative(entry.path(), m_work).string();
                // The path is flattened into one name: a log at anna/run.log is copied as
                // anna_run.log, which keeps the people's logs apart.
                std::filesystem::copy_file(entry.path(), outputFolder() + "/" + safeName(relative),
                                           std::filesystem::copy_options::overwrite_existing);
            }
        }
        std::fprintf(stderr, "The flow's captures and logs: %s\n", outputFolder().c_str());
    }
    // People were made with references to the server and the desktop, so they go before the
    // server, and the folder they all work in goes last.
    m_people.clear();
    m_server.reset();
    std::filesystem::remove_all(m_work);
}

Desktop& Flow::desktop()
{
    // Lies beside the tests' work folders, not in one of them, so it outlives the removal of
    // m_work after each test.
    return environment()->desktop(environment()->folder() + "/desktop");
}

DemoServer& Flow::server()
{
    if (!m_server)
        m_server = std::make_unique<DemoServer>(m_work + "/server");
    return *m_server;
}

Person& Flow::person(const std::string& login)
{
    auto& slot = m_people[login];
    // The first call for a login makes the person, and with the first person the desktop and the
    // server start too; later calls return the same one.
    if (!slot)
        slot = std::make_unique<Person>(desktop(), server(), login, m_work + "/" + login);
    return *slot;
}

std::string Flow::outputFolder() const
{
    // GoogleTest knows a current test only while one runs, so this is for use from SetUp to
    // TearDown.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(QELT_E2E_OUTPUT) + "/"
        + safeName(std::string(info->test_suite_name()) + "." + info->name());
}

void Flow::step(const std::string& what)
{
    m_step = what;
}

// A null who leaves out the part about the program. Callers rely on this not returning:
// waitForExit reads its status right after the check.
void Flow::fail(Person* who, const std::string& message)
{
    std::filesystem::create_directories(outputFolder());
    // The counter orders the captures and keeps two of the same step apart, as in
    // "1-anna_signs_in_with_a_password.png".
    const std::string shot = outputFolder() + "/" + std::to_string(++m_shots) + "-" + safeName(m_step) + ".png";
    const bool captured = desktop().input().screenshot(shot);
    std::string text = "Step «" + m_step + "»: " + message;
    if (who) {
        text += "\n" + who->login() + "'s program ";
        if (!who->appRunning()) {
            text += "is not running.";
        } else if (Element app = who->application()) {
            text += "showed:\n" + dumpTrees(windowsOf(app));
        } else {
            text += "is not on the accessibility bus.";
        }
    }
    text += captured ? "\nThe screen: " + shot : "\n(the screen could not be captured)";
    throw std::runtime_error(text);
}

void Flow::waitUntil(Person& who, const std::function<bool()>& condition, const std::string& what,
                     std::chrono::milliseconds timeout)
{
    waitUntil(who, condition, [&] { return what; }, timeout);
}

void Flow::waitUntil(Person& who, const std::function<bool()>& condition, const std::function<std::string()>& what,
                     std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A wait that began with the program running fails at once when it ends.
    const bool running = who.appRunning();
    // The condition comes before the deadline, so it is tried at least once even with a zero
    // timeout, and one that came true during the last sleep still counts.
    while (!condition()) {
        // Whole seconds only: a timeout of 1500 ms is reported as 1 s.
        if (std::chrono::steady_clock::now() >= deadline)
            fail(&who, "waited " + std::to_string(timeout.count() / 1000) + " s for " + what());
        if (running && !who.appRunning())
            fail(&who, "the program ended (status " + std::to_string(who.app().waitExit(0ms).value_or(-1))
                           + ") while waiting for " + what() + "; its last words:\n" + who.app().logTail());
        std::this_thread::sleep_for(150ms);
    }
}

Element Flow::find(Person& who, const Query& query)
{
    // The answer is empty both when nothing matches and when the program is not on the bus.
    // waitFor therefore keeps waiting through a start, and waitGone is also satisfied by a program
    // that has left the bus.
    const Element app = who.application();
    if (!app)
        return {};
    for (const Element& window : windowsOf(app)) {
        if (Element found = findFirst(window, query))
            return found;
    }
    return {};
}

Element Flow::waitFor(Person& who, const Query& query, std::chrono::milliseconds timeout)
{
    Element found;
    // The condition keeps its match in found, so the element returned is the very one that ended
    // the wait, with no second search.
    waitUntil(who, [&] { return bool(found = find(who, query)); }, query.describe() + " in " + who.login() + "'s windows",
              timeout);
    return found;
}

Element Flow::waitFor(Person& who, const Element& within, const Query& query, std::chrono::milliseconds timeout)
{
    Element found;
    waitUntil(
        who, [&] { return bool(found = findFirst(within, query)); },
        query.describe() + " within " + within.summary(), timeout);
    return found;
}

void Flow::waitGone(Person& who, const Query& query, std::chrono::milliseconds timeout)
{
    Element left;
    waitUntil(
        who, [&] { return !(left = find(who, query)); }, query.describe() + " to go from " + who.login() + "'s windows",
        timeout);
}

Element Flow::click(Person& who, const Query& query, std::chrono::milliseconds timeout)
{
    Element target = waitFor(who, query, timeout);
    click(who, target);
    return target;
}

namespace {

} // namespace

// For example, a row at y 580, 40 high, in a parent from y 100 to 600 gives y 580 and height 20. A
// row at y 700 there gives height -100, which empty() takes as hidden, so callers must test
// empty() before using the size. Parents without a box of their own do not clip.
Rect Flow::visibleBox(const Element& element)
{
    Rect clip = element.extents();
    for (Element up = element.parent(); up; up = up.parent()) {
        const Rect box = up.extents();
        if (box.empty())
            continue;
        const int left = std::max(clip.x, box.x);
        const int top = std::max(clip.y, box.y);
        const int right = std::min(clip.x + clip.width, box.x + box.width);
        const int bottom = std::min(clip.y + clip.height, box.y + box.height);
        clip = {left, top, right - left, bottom - top};
        if (clip.empty())
            return clip;
    }
    return clip;
}

namespace {

// The box of the nearest parent that scrolls: the first one smaller than the element's row there.
Rect scrollingParent(const Element& element)
{
    const Rect own = element.extents();
    // Only the vertical reach is compared: a row from 700 to 740 against a box from 100 to 600
    // picks that box, as 740 is past 600.
    for (Element up = element.parent(); up; up = up.parent()) {
        const Rect box = up.extents();
        if (!box.empty() && (own.y < box.y || own.y + own.height > box.y + box.height))
            return box;
    }
    return {};
}

} // namespace

void Flow::reveal(Person& who, const Element& element, bool entire)
{
    Rect before;
    // At most 40 wheel steps. Running out is not a failure here: click checks afterwards whether
    // anything of the element shows.
    for (int turn = 0; turn < 40; ++turn) {
        const Rect visible = visibleBox(element);
        const Rect whole = element.extents();
        // A row 40 high needs 8 points showing, one 5 high needs all 5, and with `entire` the
        // first needs all 40.
        if (!visible.empty() && visible.height >= (entire ? whole.height : std::min(whole.height, 8)))
            break;
        // The view scrolls no further.
        if (entire && turn > 0 && whole.y == before.y)
            break;
        before = whole;
        const Rect view = scrollingParent(element);
        if (view.empty())
            break;
        // The wheel goes to the window under the pointer: another person's may cover the view.
        front(who, view.x + view.width / 2, view.y + view.height / 2);
        desktop().input().moveTo(view.x + view.width / 2, view.y + view.height / 2);
        // A positive step scrolls down: a row at y 700 in a view at y 100 is below the view's top
        // and gets 1, a row at y 60 gets -1.
        desktop().input().wheel(whole.y > view.y ? 1 : -1);
        // The view needs time to move before it is measured again; read too early, an unchanged y
        // would pass for the end of the scrolling.
        std::this_thread::sleep_for(80ms);
    }
}

void Flow::click(Person& who, const Element& element)
{
    reveal(who, element);
    // A list still filling moves its rows: the click waits for the place to hold still.
    Rect r = visibleBox(element);
    // Two equal readings 150 ms apart count as still. After 12 turns, about 1.8 s, the click goes
    // to the last place read.
    for (int turn = 0; turn < 12; ++turn) {
        std::this_thread::sleep_for(150ms);
        const Rect again = visibleBox(element);
        if (again.x == r.x && again.y == r.y && again.width == r.width && again.height == r.height)
            break;
        r = again;
    }
    if (r.empty())
        fail(&who, "cannot click " + element.summary() + ": it has no place on the screen");
    // Aims at the middle of the part that shows: for a row at y 580, 40 high, cut off at 600, that
    // is y 590, while the middle of the whole row, 600, is already outside the view.
    front(who, element, r.x + r.width / 2, r.y + r.height / 2);
    desktop().input().click(r.x + r.width / 2, r.y + r.height / 2);
}

void Flow::resize(Person& who, const Element& window, int width, int height)
{
    // The X window is found by this box, with its exact size and its middle, so it must be read
    // before the change.
    const Rect box = window.extents();
    if (!desktop().input().resizeWindow(who.app().pid(), box, width, height))
        fail(&who, "cannot resize " + window.summary() + ": no window of the program there");
    // The request does not wait for the window to change, so the new size counts once the
    // accessibility tree reports exactly that.
    waitUntil(
        who,
        [&] {
            const Rect now = window.extents();
            return now.width == width && now.height == height;
        },
        window.summary() + " to be " + std::to_string(width) + "x" + std::to_string(height));
}

void Flow::front(Person& who, int x, int y)
{
    // The program brought up last is taken to be in front still, which spares the search for each
    // key.
    if (!who.appRunning() || who.app().pid() == m_frontPID)
        return;
    // Keys go where the person's keyboard was last: the window that had their focus, as a
    // window manager gives it back (a call's window over the main one, say).
    if (x < 0) {
        if (const Element app = who.application()) {
            for (const Element& window : windowsOf(app)) {
                const std::string role = window.role();
                const Rect box = window.extents();
                if (role == "popup menu" || role == "menu" || box.empty())
                    continue;
                if (desktop().input().bringToFront(who.app().pid(), box.x + box.width / 2, box.y + box.height / 2,
                                                   box.width, box.height))
                    m_frontPID = who.app().pid();
                // Only the first usable window is tried. If that fails, m_frontPID stays as it was
                // and the next key tries again.
                return;
            }
        }
    }
    // Reached with a point, or with x at -1 when no window could be used; Input then takes the
    // program's largest visible window.
    if (desktop().input().bringToFront(who.app().pid(), x, y))
        m_frontPID = who.app().pid();
}

void Flow::front(Person& who, const Element& element, int x, int y)
{
    if (!who.appRunning())
        return;
    // Climbs to the window just below the application. m_frontPID is not consulted, because one
    // program may have several windows and the click needs this one.
    Element top = element;
    for (Element up = element.parent(); up && up.role() != "application"; up = up.parent())
        top = up;
    const Rect window = top.extents();
    if (window.empty()) {
        front(who, x, y);
        return;
    }
    // The size tells apart windows that both hold the point: for a 400x300 dialog over a 1000x700
    // window, the dialog is off by 0 and the other by 1000, so the dialog wins.
    if (desktop().input().bringToFront(who.app().pid(), x, y, window.width, window.height))
        m_frontPID = who.app().pid();
}

void Flow::key(Person& who, const std::string& sequence)
{
    front(who);
    desktop().input().key(sequence);
}

void Flow::type(Person& who, const std::string& text)
{
    front(who);
    desktop().input().type(text);
}

void Flow::typeInto(Person& who, const Query& field, const std::string& text)
{
    Element target = click(who, field);
    // Keys go to whatever has the focus, so ctrl+a must wait until the field has it.
    waitUntil(who, [&] { return target.focused(); }, field.describe() + " to take the keys");
    key(who, "ctrl+a");
    type(who, text);
    // A password field is accepted by its role alone, without comparing its text; other fields
    // must contain the typed text.
    waitUntil(
        who, [&] { return target.text().find(text) != std::string::npos || target.role() == "password text"; },
        field.describe() + " to show \"" + text + "\"");
}

void Flow::startAndSignIn(Person& who)
{
    step(who.login() + " starts the program");
    who.startApp();
    signIn(who);
}

void Flow::signIn(Person& who)
{
    signIn(who, demoLogin(who.login()));
}

void Flow::signIn(Person& who, const DemoLogin& account)
{
    step(account.login + " signs in with a password");
    typeInto(who, named("text", "Телефон или логин"), account.login);
    typeInto(who, named("password text", "Пароль"), account.password);
    click(who, button("Войти"));
    // The button's going is what counts as signed in, so a refused login shows up as this wait's
    // timeout.
    waitGone(who, button("Войти"), 30s);
}

int Flow::waitForExit(Person& who, std::chrono::milliseconds timeout)
{
    const std::optional<int> status = who.app().waitExit(timeout);
    if (!status)
        fail(&who, "the program did not end within " + std::to_string(timeout.count() / 1000) + " s");
    return *status;
}

} // namespace qelt::e2e
