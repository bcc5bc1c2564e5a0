#pragma once
// A module or helper program of this program, built beside it and opened on first use, so
// that the libraries only it needs (FFmpeg, the web engine) are not loaded at every start.

#include <QtCore/QString>

#include <functional>

namespace qelt {

struct ProgramModule {
    // Opens the first copy of `fileName` found beside the running program (installed, or in
    // the build tree for its programs, tests and benchmarks; never a path from the
    // environment) whose `entryName` symbol `accept` takes, and keeps it open. Throws
    // std::runtime_error naming `what` and each refusal otherwise.
    static void load(const char* fileName, const char* entryName, const std::function<bool(void* entry)>& accept,
                     const char* what);
    // The first of those places that holds `fileName`, or nothing.
    static QString locate(const char* fileName);
};

} // namespace qelt
