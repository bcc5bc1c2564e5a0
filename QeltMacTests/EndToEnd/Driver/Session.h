#pragma once
// The world a flow runs in: one X display with a window manager and the accessibility bus
// its programs publish on (the desktop), the demo server, and the people, each with
// folders, a session bus, an unlocked keyring and the program of their own.

#include "Input.h"
#include "Process.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qelt::e2e {

class BusPointer;

// Where the programs and binaries of the build are.
struct Build {
    std::string app;
    std::string share;
    std::string sourceDir;
};
const Build& build();

class Desktop {
public:
    // Xvfb on a free display, openbox, and an accessibility bus (at-spi-bus-launcher on a
    // session bus of the desktop's own); folder holds their logs.
    explicit Desktop(const std::string& folder);
    ~Desktop();

    const std::string& display() const { return m_display; }
    const std::string& accessibilityBus() const { return m_a11yAddress; }
    Input& input() { return *m_input; }

private:
    std::string m_folder;
    std::string m_display;
    std::string m_a11yAddress;
    Process m_xvfb;
    Process m_windowManager;
    Process m_bus;
    Process m_a11y;
    std::unique_ptr<Input> m_input;
};

class DemoServer {
public:
    explicit DemoServer(const std::string& folder);
    const std::string& baseURL() const { return m_baseURL; }
    int port() const { return m_port; }
    Process& process() { return m_process; }

private:
    Process m_process;
    int m_port = 0;
    std::string m_baseURL;
};

class Person {
public:
    Person(Desktop& desktop, DemoServer& server, std::string login, const std::string& folder);
    ~Person();

    const std::string& login() const { return m_login; }
    const std::string& folder() const { return m_folder; }
    // The application, started as a desktop starts it (no arguments unless given).
    void startApp(const std::vector<std::string>& arguments = {});
    Process& app() { return *m_app; }
    bool appRunning() { return m_app && m_app->running(); }
    // A sound server of the person's own (PulseAudio with one silent output), for the program
    // started after it; with a microphone, the output's sound comes back as the input.
    void startSoundServer(bool microphone);
    // The sound streams the program plays now (the ringtone, a call's voice); -1 without a server.
    int playingStreams();
    // Runs another program in this person's session (the share program, as a file manager runs it).
    std::unique_ptr<Process> run(const std::string& name, const std::vector<std::string>& argv);
    // The program's element on the accessibility bus (found by its PID); empty until it publishes.
    Element application() const;
    Environment environment() const;
    std::vector<std::string> logFiles() const;

private:
    // Runs pactl against the person's sound server; its output, or nothing when it failed.
    std::optional<std::string> pactl(const std::vector<std::string>& arguments);

    Desktop& m_desktop;
    DemoServer& m_server;
    std::string m_login;
    std::string m_folder;
    std::string m_runtime;
    Process m_bus;
    std::string m_busAddress;
    Process m_keyring;
    std::unique_ptr<BusPointer> m_pointer;
    Process m_sound;
    std::string m_soundFolder;
    std::unique_ptr<Process> m_app;
    int m_runs = 0;
};

} // namespace qelt::e2e
