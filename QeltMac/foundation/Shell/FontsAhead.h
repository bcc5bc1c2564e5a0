#pragma once
// Reading the system's fonts is a fifth of a program's start, and its first text waits for
// it: a thread of its own reads them meanwhile. fontconfig's set-up (its configuration files
// and font caches, a third of the reading) runs from the program's first line, Qt's font
// list once the application is made (it needs the application), then the fonts the first
// texts are set in. What the font database and fontconfig find serves every thread; each
// thread makes its own font engines.

#include <QtCore/QThread>

#include <functional>
#include <future>
#include <memory>

namespace qelt {

class FontsAhead {
public:
    // Starts the thread; `first`, when given, looks up the fonts of the first texts after
    // the font list, on that thread.
    explicit FontsAhead(std::function<void()> first = {});
    // Waits for the thread: before the application goes.
    ~FontsAhead();
    FontsAhead(const FontsAhead&) = delete;
    FontsAhead& operator=(const FontsAhead&) = delete;

    // The application is made: Qt's font list can be read.
    void applicationMade();

private:
    // True once the application is made; false when it never was.
    std::promise<bool> m_appMade;
    bool m_told = false;
    std::unique_ptr<QThread> m_thread;
};

} // namespace qelt
