/*
 * Opens videos through a player module loaded on first use, and falls back to an outside handler
 * or the desktop's browser when loading or presenting throws std::runtime_error. open() goes
 * through get(), which keeps the table for later calls.
 */
#include "LinkCards/WebPlayerModule.h"

#include "LinkCards/Player/PlayerEntry.h"
#include "Shell/ProgramModule.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QDesktopServices>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcWebPlayer, "ru.soluvan.qelt.webplayer")

namespace qelt {

const WebPlayerModule& WebPlayerModule::get()
{
    static const WebPlayerModule* loaded = nullptr;
    if (!loaded) {
        const WebPlayerModule* table = nullptr;
        ProgramModule::load("libqelt-webplayer.so", webPlayerEntryName, [&table](void* symbol) {
            auto entry = reinterpret_cast<WebPlayerEntry>(symbol);
            table = entry ? entry() : nullptr;
            // The version is compared before any other field is read, as another build may lay the
            // table out differently.
            return table && table->builtVersion == WebPlayerModule::version && table->present;
        }, "the video player");
        // Reached only when load() did not throw, so after a failure `loaded` stays null and the
        // next call tries again.
        loaded = table;
    }
    return *loaded;
}

void WebPlayerModule::open(const QString& videoId, const QUrl& canonicalURL, QWidget* over,
                           const std::function<void(const QUrl&)>& openOutside)
{
    try {
        get().present(videoId, canonicalURL, over);
        return;
    } catch (const std::runtime_error& e) {
        qCWarning(lcWebPlayer) << e.what();
    }
    // Only a web address leaves for the browser.
    if (canonicalURL.scheme() != QLatin1String("https"))
        return;
    if (openOutside)
        openOutside(canonicalURL);
    else
        QDesktopServices::openUrl(canonicalURL);
}

} // namespace qelt
