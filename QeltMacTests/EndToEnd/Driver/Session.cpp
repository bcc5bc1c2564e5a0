/*
 * Starts and stops the processes a flow needs and ties them together through files, environment
 * variables and D-Bus. A server that picks its own address, port or display number writes it to a
 * file, which is polled until a line appears or the process ends. A Desktop and a DemoServer must
 * outlive the Person built on them, since the Person keeps references and reads the display and
 * URL whenever it builds an environment. A Person brings up its session bus first, then the
 * keyring and the BusPointer; a sound server has to start before the program that should use it.
 */
#include "Session.h"

#include <filesystem>

#include <gio/gio.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qelt::e2e {

namespace {

using namespace std::chrono_literals;

// Creates the missing levels one by one: "/t/a" splits into "", "t" and "a", so mkdir sees "/t/"
// and then "/t/a/". The result of mkdir is ignored because the upper levels normally exist
// already.
void makeFolder(const std::string& path)
{
    std::string partial;
    std::istringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        partial += part + "/";
        if (!part.empty())
            mkdir(partial.c_str(), 0700);
    }
    // Sets the mode even when the last folder was there before, in which case mkdir left its old
    // permissions alone. Upper levels that already existed keep theirs.
    chmod(path.c_str(), 0700);
}

// A file that does not exist yet reads as an empty line, so pollers need no separate check for it.
std::string firstLine(const std::string& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Polls until the condition holds; throws with what was awaited when the time is up.
void await(const std::function<bool()>& ready, std::chrono::milliseconds timeout, const std::string& what)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline)
            throw std::runtime_error("timed out waiting for " + what);
        std::this_thread::sleep_for(50ms);
    }
}

// The wait ends on a line or on the death of the process, so a program that fails at once is
// reported with its log instead of after 20 seconds. The file is read again afterwards, because a
// process may write its line and then exit.
std::string ownedLine(Process& process, const std::string& file, const std::string& what)
{
    await([&] { return !firstLine(file).empty() || !process.running(); }, 20s, what);
    const std::string line = firstLine(file);
    if (line.empty())
        throw std::runtime_error(what + " did not start: " + process.logTail());
    return line;
}

// A private session bus (the tests' own configuration: no service folders); answers its address.
Process startBus(const std::string& folder, const std::string& name, std::string& address)
{
    // The daemon prints its address on descriptor 3, which the shell points at this file, so the
    // address stays apart from the log. In the command "sh" fills $0, the configuration is $1 and
    // the file $2; exec then puts the daemon in the shell's place under the same PID.
    const std::string file = folder + "/" + name + ".address";
    Environment env = baseEnvironment();
    Process bus(name, {"sh", "-c", "exec dbus-daemon --nofork --config-file=\"$1\" --print-address=3 3>\"$2\"", "sh",
                       build().sourceDir + "/scripts/test-bus.conf", file},
                env, folder + "/" + name + ".log");
    address = ownedLine(bus, file, "the session bus " + name);
    return bus;
}

// Opens a connection of its own for each question. A bus that cannot be reached, or a call that
// fails or takes over 2 seconds, counts as "no owner", which suits a caller that polls.
bool nameHasOwner(const std::string& busAddress, const std::string& name)
{
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        busAddress.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                             | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection) {
        g_clear_error(&error);
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name.c_str()),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    g_object_unref(connection);
    return owned;
}

// Returns an empty string on any failure, so the caller can simply ask again. The call must not
// start a service by itself: until the launcher owns the name it just fails, and the next poll
// tries anew.
std::string a11yAddressOn(const std::string& busAddress)
{
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        busAddress.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                             | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection) {
        g_clear_error(&error);
        return {};
    }
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                  "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, &error);
    std::string address;
    if (reply) {
        const gchar* text = nullptr;
        // "&s" lends a pointer into the reply, so the text is copied into the string before the
        // reply is released.
        g_variant_get(reply, "(&s)", &text);
        address = text ? text : "";
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    g_object_unref(connection);
    return address;
}

} // namespace

// The three paths come from macros set at build time, in the order of the struct's fields; the
// static is filled once and shared.
const Build& build()
{
    static const Build paths{QELT_E2E_APP, QELT_E2E_SHARE, QELT_SOURCE_DIR};
    return paths;
}

// Answers "org.a11y.Bus" on a person's session bus with the desktop's accessibility bus,
// as at-spi-bus-launcher does: every program of the display then publishes on the one bus
// the flow reads (libatspi reads one bus per process).
class BusPointer {
public:
    BusPointer(const std::string& sessionBus, const std::string& a11yAddress) : m_address(a11yAddress)
    {
        // GDBus delivers an object's method calls in the context that was thread-default when the
        // object was registered. This private context is therefore pushed before registering and
        // popped afterwards, so that m_thread, which iterates it, serves the calls and the test's
        // own thread need not run a loop.
        m_context = g_main_context_new();
        g_main_context_push_thread_default(m_context);
        GError* error = nullptr;
        m_connection = g_dbus_connection_new_for_address_sync(
            sessionBus.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                 | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (m_connection) {
            static const char xml[] = "<node><interface name='org.a11y.Bus'><method name='GetAddress'>"
                                      "<arg type='s' direction='out'/></method></interface>"
                                      "<interface name='org.a11y.Status'><property name='IsEnabled' type='b' "
                                      "access='read'/><property name='ScreenReaderEnabled' type='b' "
                                      "access='read'/></interface></node>";
            m_info = g_dbus_node_info_new_for_xml(xml, &error);
            static const GDBusInterfaceVTable vtable = {&BusPointer::call, &BusPointer::property, nullptr, {}};
            // The objects are registered before the name is requested, so a program that sees the
            // name owned finds something answering at the path.
            for (GDBusInterfaceInfo** i = m_info->interfaces; *i; ++i)
                g_dbus_connection_register_object(m_connection, "/org/a11y/bus", *i, &vtable, this, nullptr, &error);
            GVariant* reply = g_dbus_connection_call_sync(
                m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.a11y.Bus", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000,
                nullptr, &error);
            if (reply)
                g_variant_unref(reply);
        }
        g_main_context_pop_thread_default(m_context);
        // Checked before the thread starts: a throw after that point would destroy a joinable
        // std::thread, which ends the whole program.
        if (error) {
            const std::string message = error->message;
            g_error_free(error);
            throw std::runtime_error("cannot answer org.a11y.Bus on a person's bus: " + message);
        }
        // The iteration blocks until there is something to do, so the loop costs nothing while
        // idle and needs a wakeup to notice m_stop.
        m_thread = std::thread([this] {
            g_main_context_push_thread_default(m_context);
            while (!m_stop)
                g_main_context_iteration(m_context, TRUE);
            g_main_context_pop_thread_default(m_context);
        });
    }

    ~BusPointer()
    {
        // The flag is set before the wakeup, or the loop could wake, see it still false and block
        // again. A wakeup sent while the thread is between two iterations is not lost: the next
        // one returns without blocking. The join comes before the connection is closed and the
        // members go, since the callbacks use this object.
        m_stop = true;
        g_main_context_wakeup(m_context);
        m_thread.join();
        if (m_connection) {
            g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
            g_object_unref(m_connection);
        }
        if (m_info)
            g_dbus_node_info_unref(m_info);
        g_main_context_unref(m_context);
    }

private:
    static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                     GDBusMethodInvocation* invocation, gpointer self)
    {
        // Each path must answer the invocation exactly once; returning a value or an error also
        // gives up the reference to it.
        if (g_strcmp0(method, "GetAddress") == 0) {
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(s)", static_cast<BusPointer*>(self)->m_address.c_str()));
            return;
        }
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    }

    static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                              gpointer)
    {
        // Gives true for IsEnabled and false for ScreenReaderEnabled, the only other property in
        // the XML. Programs are thus told that accessibility is on but that no screen reader runs.
        return g_variant_new_boolean(g_strcmp0(name, "IsEnabled") == 0);
    }

    // Read from m_thread without a lock, which holds because it is not changed after construction.
    std::string m_address;
    GMainContext* m_context = nullptr;
    GDBusConnection* m_connection = nullptr;
    GDBusNodeInfo* m_info = nullptr;
    // Atomic because the destroying thread writes it while m_thread reads it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

Desktop::Desktop(const std::string& folder) : m_folder(folder)
{
    makeFolder(folder);
    makeFolder(folder + "/home");
    makeFolder(folder + "/runtime");
    Environment env = baseEnvironment();
    const std::string displayFile = folder + "/display";
    // With -displayfd the server picks a free display itself and writes its number to descriptor
    // 3, here the display file. Flows running side by side therefore do not fight over a fixed
    // number. If it writes "5", m_display becomes ":5".
    m_xvfb = Process("Xvfb",
                     {"sh", "-c", "exec Xvfb -displayfd 3 -screen 0 2560x960x24 -nolisten tcp 3>\"$1\"", "sh",
                      displayFile},
                     env, folder + "/xvfb.log");
    m_display = ":" + ownedLine(m_xvfb, displayFile, "Xvfb");

    env["DISPLAY"] = m_display;
    env["HOME"] = folder + "/home";
    env["XDG_RUNTIME_DIR"] = folder + "/runtime";
    m_windowManager = Process("openbox", {"openbox", "--sm-disable"}, env, folder + "/openbox.log");

    std::string busAddress;
    m_bus = startBus(folder, "desktop-bus", busAddress);
    Environment a11y = env;
    a11y.erase("DISPLAY"); // it would write its address on the display's root window, for every program
    a11y["DBUS_SESSION_BUS_ADDRESS"] = busAddress;
    m_a11y = Process("at-spi-bus-launcher", {"/usr/libexec/at-spi-bus-launcher", "--launch-immediately", "--a11y=1"},
                     a11y, folder + "/at-spi.log");
    // The condition stores its result in m_a11yAddress as it polls, so the address is already in
    // place when the wait ends. It also ends when the launcher exits, hence the check for an empty
    // address below.
    await([&] { return !(m_a11yAddress = a11yAddressOn(busAddress)).empty() || !m_a11y.running(); }, 20s,
          "the accessibility bus");
    if (m_a11yAddress.empty())
        throw std::runtime_error("the accessibility bus did not start: " + m_a11y.logTail());
    connectAccessibility(m_a11yAddress);
    m_input = std::make_unique<Input>(m_display);
    // The window manager takes the display before the first window maps, or that window goes undecorated.
    await([&] { return m_input->windowManagerReady() || !m_windowManager.running(); }, 20s, "openbox");
    // The wait above also ends when openbox exits, so only this check tells readiness from
    // failure.
    if (!m_windowManager.running())
        throw std::runtime_error("openbox did not start: " + m_windowManager.logTail());
}

Desktop::~Desktop()
{
    // Clients go before the servers they are connected to: the input and openbox before Xvfb, the
    // accessibility launcher before its bus.
    m_input.reset();
    m_a11y.stop();
    m_bus.stop();
    m_windowManager.stop();
    m_xvfb.stop();
}

DemoServer::DemoServer(const std::string& folder)
{
    makeFolder(folder);
    const std::string ports = folder + "/server.port";
    Environment env = baseEnvironment();
    // It ends when its standard input closes, so also when the flow's program dies.
    m_process = Process("demo server",
                        {"sh", "-c", "exec node \"$1\" --demo --state \"$2\" --port 0 >\"$3\"", "sh",
                         build().sourceDir + "/testserver/server.js", folder + "/demo-server.json", ports},
                        env, folder + "/server.log", true);
    m_port = std::stoi(ownedLine(m_process, ports, "the demo server"));
    m_baseURL = "http://127.0.0.1:" + std::to_string(m_port);
}

Person::Person(Desktop& desktop, DemoServer& server, std::string login, const std::string& folder)
    : m_desktop(desktop), m_server(server), m_login(std::move(login)), m_folder(folder)
{
    // The empty entry stands for the person's folder itself, so it gets mode 0700 like the ones
    // below it.
    for (const char* sub : {"", "/home", "/config", "/data", "/cache", "/state", "/tmp"})
        makeFolder(folder + sub);
    // The runtime folder holds sockets (the keyring's among them), whose paths may not pass 107
    // bytes: under a test's long folder name they would, and the keyring never comes up.
    m_runtime = (std::filesystem::path(folder).parent_path().parent_path() / ("run-" + m_login)).string();
    // Two levels are taken off the folder: "/t/flow/anna" with the login "anna" gives
    // "/t/run-anna". Persons with one login under the same upper folder would share it.
    makeFolder(m_runtime);
    // The bus must be up before environment() is called, which copies m_busAddress into what the
    // keyring receives.
    m_bus = startBus(folder, "session-bus", m_busAddress);
    Environment env = environment();
    // The keyring unlocked with a password of the session's own, in the foreground so its PID is ours.
    m_keyring = Process("gnome-keyring-daemon",
                        {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, env,
                        folder + "/keyring.log", true);
    // The daemon reads the password from its standard input up to the end, so the input has to be
    // closed before it can unlock.
    m_keyring.write("qelt-e2e");
    m_keyring.closeInput();
    await([&] { return nameHasOwner(m_busAddress, "org.freedesktop.secrets"); }, 20s,
          m_login + "'s keyring (" + m_keyring.logTail() + ")");
    m_pointer = std::make_unique<BusPointer>(m_busAddress, desktop.accessibilityBus());
}

Person::~Person()
{
    // The program stops first, while its sound server, keyring and bus still answer. The
    // BusPointer goes before the bus, so that it closes its connection on a live one.
    if (m_app)
        m_app->stop();
    m_sound.stop();
    m_pointer.reset();
    m_keyring.stop();
    m_bus.stop();
}

Environment Person::environment() const
{
    // Built anew at each call, so a process gets the state of that moment. A sound server started
    // later does not reach a program that is already running.
    Environment env = baseEnvironment();
    env["HOME"] = m_folder + "/home";
    env["XDG_CONFIG_HOME"] = m_folder + "/config";
    env["XDG_DATA_HOME"] = m_folder + "/data";
    env["XDG_CACHE_HOME"] = m_folder + "/cache";
    env["XDG_STATE_HOME"] = m_folder + "/state";
    env["XDG_RUNTIME_DIR"] = m_runtime;
    env["TMPDIR"] = m_folder + "/tmp";
    env["DBUS_SESSION_BUS_ADDRESS"] = m_busAddress;
    env["DISPLAY"] = m_desktop.display();
    env["QT_QPA_PLATFORM"] = "xcb";
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
    env["QELT_API_BASE_URL"] = m_server.baseURL();
    env["QELT_VIDEO_SITE_URL"] = m_server.baseURL();
    env["QELT_REQUIRE_SECRET_SERVICE"] = "1";
    // Chromium, inside Qt WebEngine, refuses to run as root with its sandbox on, so it is switched
    // off for that user only.
    if (getuid() == 0)
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1";
    if (const char* registry = std::getenv("GST_REGISTRY_1_0"))
        env["GST_REGISTRY_1_0"] = registry;
    // An empty m_soundFolder means no sound server was started. The socket path here must stay the
    // same as the one given to module-native-protocol-unix in startSoundServer.
    if (!m_soundFolder.empty()) {
        env["PULSE_RUNTIME_PATH"] = m_soundFolder + "/pulse";
        env["PULSE_STATE_PATH"] = m_soundFolder + "/state";
        env["PULSE_SERVER"] = "unix:" + m_soundFolder + "/pulse/native";
    }
    return env;
}

void Person::startSoundServer(bool microphone)
{
    // The folder doubles as the "started" mark. It is set before the process starts because
    // environment(), used for the server and for pactl alike, takes the PULSE paths from it.
    if (!m_soundFolder.empty())
        throw std::runtime_error(m_login + "'s sound server is already running");
    // Short: the socket's path may not pass 107 bytes.
    m_soundFolder = m_runtime + "/sound";
    makeFolder(m_soundFolder + "/pulse");
    makeFolder(m_soundFolder + "/state");
    // "-n" skips the default script, so only the modules named here are loaded. An idle time of -1
    // keeps the server up while nobody plays.
    std::vector<std::string> argv{"pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1", "--disable-shm=yes",
                                  "-L", "module-native-protocol-unix socket=" + m_soundFolder + "/pulse/native auth-anonymous=1",
                                  "-L", "module-null-sink sink_name=qelt_out rate=48000", "-L", "module-always-sink"};
    if (microphone) {
        // A monitor is offered as no microphone: its sound is remapped into a source of its own.
        argv.insert(argv.end(), {"-L", "module-remap-source master=qelt_out.monitor source_name=qelt_mic"});
    }
    m_sound = Process(m_login + "'s sound server", argv, environment(), m_folder + "/pulseaudio.log");
    await([&] { return pactl({"info"}).has_value() || !m_sound.running(); }, 20s, m_login + "'s sound server");
    if (!m_sound.running())
        throw std::runtime_error(m_login + "'s sound server did not start: " + m_sound.logTail());
    // Programs that name no device get the defaults, so these lead their sound to qelt_out and, if
    // asked for, their recording to qelt_mic.
    pactl({"set-default-sink", "qelt_out"});
    if (microphone)
        pactl({"set-default-source", "qelt_mic"});
}

std::optional<std::string> Person::pactl(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"pactl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const std::string log = m_soundFolder + "/pactl.out";
    // The log is appended to: each answer is read alone.
    std::filesystem::remove(log);
    Process run("pactl", argv, environment(), log);
    const std::optional<int> status = run.waitExit(5s);
    // An empty optional is unequal to 0 too, so a pactl that did not end within 5 seconds fails
    // just like one with an error status.
    if (status != 0)
        return std::nullopt;
    std::ifstream in(log);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Person::playingStreams()
{
    if (m_soundFolder.empty())
        return -1;
    const std::optional<std::string> list = pactl({"list", "short", "sink-inputs"});
    if (!list)
        return -1;
    // The short list has one line per stream, so the lines are the count. Empty output means 0, a
    // running server with nothing playing, which is not the same as -1.
    int lines = 0;
    std::istringstream in(*list);
    for (std::string line; std::getline(in, line);)
        lines += line.empty() ? 0 : 1;
    return lines;
}

void Person::startApp(const std::vector<std::string>& arguments)
{
    // One program at a time for a person; one that has ended is replaced, under a new log name.
    if (m_app && m_app->running())
        throw std::runtime_error(m_login + "'s program is already running");
    std::vector<std::string> argv{build().app};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ++m_runs;
    m_app = std::make_unique<Process>(m_login + "'s program", argv, environment(),
                                      m_folder + "/app-" + std::to_string(m_runs) + ".log");
}

std::unique_ptr<Process> Person::run(const std::string& name, const std::vector<std::string>& argv)
{
    // Shares its counter with startApp, so numbers are not reused but may skip within a name: the
    // program, "share", then the program again give app-1.log, share-2.log and app-3.log.
    ++m_runs;
    return std::make_unique<Process>(m_login + "'s " + name, argv, environment(),
                                     m_folder + "/" + name + "-" + std::to_string(m_runs) + ".log");
}

Element Person::application() const
{
    if (!m_app)
        return {};
    // The programs of all the people publish on the desktop's one accessibility bus, so the PID
    // tells whose element this is. The result is empty before startApp and until the program shows
    // up there.
    for (Element& app : applications()) {
        if (app.processID() == m_app->pid())
            return app;
    }
    return {};
}

std::vector<std::string> Person::logFiles() const
{
    std::vector<std::string> files;
    // The paths are derived from the counter alone; nothing is looked up on disk.
    for (int run = 1; run <= m_runs; ++run)
        files.push_back(m_folder + "/app-" + std::to_string(run) + ".log");
    return files;
}

} // namespace qelt::e2e
