#pragma once
// A module or helper program of this program, built beside it and opened on first use, so
// that the libraries only it needs (FFmpeg, the web engine) are not loaded at every start.

#include <QtCore/QLoggingCategory>
#include <QtCore/QString>

#include <exception>
#include <functional>
#include <optional>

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
    // A module whose entry is a `Symbol` with its `version` and an `entry()` that makes its
    // part: sets `made`, or answers why it could not be had, in Russian, `noun` naming the
    // module («модуль звонков»). A refused copy's reason goes to `log`.
    template <typename Symbol, typename Made>
    static QString loadVersioned(const char* fileName, const char* entryName, int version, const QString& noun,
                                 const char* what, const QLoggingCategory& log, Made*& made)
    {
        made = nullptr;
        const QString name = QLatin1Char(' ') + QString::fromLatin1(fileName);
        const QString reinstall = QStringLiteral(", переустановите приложение");
        if (locate(fileName).isEmpty())
            return QStringLiteral("не найден ") + noun + name + reinstall;
        std::optional<int> otherVersion;
        try {
            load(fileName, entryName, [&](void* symbol) {
                const auto* module = static_cast<const Symbol*>(symbol);
                if (!module)
                    return false;
                if (module->version != version) {
                    otherVersion = module->version;
                    return false;
                }
                made = module->entry();
                return made != nullptr;
            }, what);
        } catch (const std::exception& error) {
            qCWarning(log) << error.what();
            made = nullptr;
            if (otherVersion)
                return noun + name + QStringLiteral(" другой версии (") + QString::number(*otherVersion)
                    + QStringLiteral(", нужна ") + QString::number(version) + QStringLiteral(")") + reinstall;
            return QStringLiteral("не загрузился ") + noun + name + reinstall;
        }
        return {};
    }
};

} // namespace qelt
