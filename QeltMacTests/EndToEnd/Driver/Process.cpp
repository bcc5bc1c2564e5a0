#include "Process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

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

namespace {

// The program's file as execvp would find it, looked up before the fork: the child may
// only make calls that are safe between fork and exec (no allocation).
std::string resolveProgram(const std::string& program, const Environment& env)
{
    if (program.find('/') != std::string::npos)
        return program;
    const auto path = env.find("PATH");
    std::stringstream folders(path != env.end() ? path->second : std::string("/usr/bin:/bin"));
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return program;
}

// In the child, between fork and exec: async-signal-safe calls only. Answers the errno
// that kept it from starting.
[[noreturn]] void becomeChild(pid_t parent, const char* program, char* const* args, char* const* envp,
                              const char* logFile, int stdinFd, int reportFd)
{
    // Its own process group: a terminal's Ctrl+C on the suite must not reach it before we end it.
    setpgid(0, 0);
    // It ends with the flow's program, also when that dies without ending it (a crash, SIGKILL).
    // The signal follows the thread that forked: flows make their processes on the main thread.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)
        _exit(127); // the parent died before the signal was asked for
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int error = 0;
    const int in = stdinFd >= 0 ? stdinFd : open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int log = open(logFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (in < 0 || log < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(log, STDOUT_FILENO) < 0
        || dup2(log, STDERR_FILENO) < 0) {
        error = errno;
    } else {
        execve(program, args, envp);
        error = errno;
    }
    while (::write(reportFd, &error, sizeof error) < 0 && errno == EINTR) {
    }
    _exit(127);
}

} // namespace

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
    const std::string program = resolveProgram(argv.at(0), env);

    int pipeFds[2] = {-1, -1};
    if (keepStdinOpen && pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    // The child writes why it could not start here; a successful exec closes it empty.
    int report[2] = {-1, -1};
    if (pipe2(report, O_CLOEXEC) != 0) {
        const int error = errno;
        if (keepStdinOpen) {
            close(pipeFds[0]);
            close(pipeFds[1]);
        }
        throw std::runtime_error("pipe: " + std::string(std::strerror(error)));
    }
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0)
        becomeChild(parent, program.c_str(), args.data(), envp.data(), m_log.c_str(), pipeFds[0], report[1]);
    int failed = m_pid < 0 ? errno : 0;
    close(report[1]);
    if (m_pid > 0) {
        // Also from here, so that a signal to the group right after the fork finds it.
        setpgid(m_pid, m_pid);
        int error = 0;
        ssize_t got = 0;
        while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
        if (got == sizeof error) {
            failed = error ? error : ECHILD;
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    close(report[0]);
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
