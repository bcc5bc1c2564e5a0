#pragma once
// The video link player lives in a module of its own (LinkCards/Player) over the web
// engine: linked in, the engine and the twenty libraries it needs were loaded at every
// start, although most sessions never open a video link. Loaded on the first card opened.
// Both sides are built from one tree by one compiler; the module is never unloaded.

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>

class QWidget;

namespace qelt {

struct WebPlayerModule {
    // Raised whenever this table changes, so that a module of another build is refused.
    static constexpr int version = 1;
    int builtVersion = 0;
    // The player sheet for the video over `over`'s window; one at a time per window.
    void (*present)(const QString& videoId, const QUrl& canonicalURL, QWidget* over) = nullptr;

    // Loads the module on the first call (main thread). Throws std::runtime_error when it
    // cannot be loaded; the next call tries again.
    static const WebPlayerModule& get();
    // The sheet, or, when the module cannot be loaded, the video in `openOutside` (the
    // desktop's browser by default): a link still opens what the card shows.
    static void open(const QString& videoId, const QUrl& canonicalURL, QWidget* over,
                     const std::function<void(const QUrl&)>& openOutside = {});
};

} // namespace qelt
