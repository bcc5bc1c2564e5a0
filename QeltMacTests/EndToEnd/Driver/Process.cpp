#include "Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace qelt::e2e {

Environment baseEnvironment()
{
    Environment env;
    for (const char* key : {"PATH", "LANG", "LC_ALL", "TZ"}) {
        if (const char* value = std::getenv(key))
            env[key] = value;
    }
    if (!env.count("LANG"))
        env["LANG"] = "C.UTF-8";
    return env;
}

Process::Process(std::string name, const std::vector<std::string>& argv, const Environment& env,
                 const std::string& logFile, bool keepStdinOpen)
    : m_name(std::move(name)), m_log(logFile)
{
    std::vector<std::string> envText;
    for (const auto& [key, value] : env)
        envText.push_back(key + "=" + value);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    if (keepStdinOpen) {
        if (pipe2(pipeFds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
        posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // Its own process group: a terminal's Ctrl+C on the suite must not reach it before we end it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    const int failed = posix_spawnp(&m_pid, args[0], &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (keepStdinOpen) {
        close(pipeFds[0]);
        m_stdin = pipeFds[1];
    }
    if (failed != 0) {
        m_pid = -1;
        if (m_stdin >= 0)
            close(m_stdin);
        m_stdin = -1;
        throw std::runtime_error("could not start " + m_name + " (" + argv[0] + "): " + std::strerror(failed));
    }
}

Process::~Process()
{
    stop();
}

Process::Process(Process&& other) noexcept
{
    *this = std::move(other);
}

Process& Process::operator=(Process&& other) noexcept
{
    if (this != &other) {
        stop();
        m_name = std::move(other.m_name);
        m_log = std::move(other.m_log);
        m_pid = other.m_pid;
        m_stdin = other.m_stdin;
        m_status = other.m_status;
        other.m_pid = -1;
        other.m_stdin = -1;
    }
    return *this;
}

bool Process::running()
{
    return m_pid > 0 && !m_status && !waitExit(std::chrono::milliseconds(0));
}

void Process::write(const std::string& text)
{
    if (m_stdin >= 0 && ::write(m_stdin, text.data(), text.size()) < 0)
        throw std::runtime_error("could not write to " + m_name);
}

void Process::closeInput()
{
    if (m_stdin >= 0)
        close(m_stdin);
    m_stdin = -1;
}

std::optional<int> Process::waitExit(std::chrono::milliseconds timeout)
{
    if (m_status || m_pid <= 0)
        return m_status;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid || (done < 0 && errno == ECHILD)) {
            m_status = done == m_pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return m_status;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::optional<int> Process::stop(std::chrono::milliseconds grace)
{
    closeInput();
    if (m_pid <= 0 || m_status)
        return m_status;
    kill(m_pid, SIGTERM);
    if (!waitExit(grace)) {
        kill(m_pid, SIGKILL);
        waitExit(std::chrono::seconds(5));
    }
    return m_status;
}

std::string Process::logTail(std::size_t bytes) const
{
    std::ifstream in(m_log, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    return all.size() > bytes ? "…" + all.substr(all.size() - bytes) : all;
}

} // namespace qelt::e2e
