#pragma once
// A child process the flow owns: started with an exact environment, its output in a log
// file, ended by its PID (never by name) when the object goes, and by the system with
// SIGTERM when the flow's program dies first (a crash leaves no display or bus behind).

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qelt::e2e {

using Environment = std::map<std::string, std::string>;

class Process {
public:
    Process() = default;
    // Throws when the program cannot be started. stdin is /dev/null unless keepStdinOpen:
    // then a pipe the process reads, which this object holds (the demo server ends when it closes).
    Process(std::string name, const std::vector<std::string>& argv, const Environment& env, const std::string& logFile,
            bool keepStdinOpen = false);
    ~Process();
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return m_pid; }
    const std::string& name() const { return m_name; }
    const std::string& logFile() const { return m_log; }
    bool running();
    // Writes to its stdin (with keepStdinOpen).
    void write(const std::string& text);
    // Closes its stdin: what it reads there has ended.
    void closeInput();
    // Its exit status once it has ended by itself within the time; -1 for a signal, nullopt
    // while it still runs.
    std::optional<int> waitExit(std::chrono::milliseconds timeout);
    // SIGTERM, then SIGKILL after the grace; answers how it ended (as waitExit).
    std::optional<int> stop(std::chrono::milliseconds grace = std::chrono::seconds(5));
    std::string logTail(std::size_t bytes = 2000) const;

private:
    std::string m_name;
    std::string m_log;
    pid_t m_pid = -1;
    int m_stdin = -1;
    std::optional<int> m_status;
};

// The environment a child starts from: the machine's PATH and locale only, nothing of the
// session the suite runs in (its bus, its offscreen platform).
Environment baseEnvironment();

} // namespace qelt::e2e
