/*
 * Gives the host a static table with the player's version and present function; the pointer stays
 * good while the module is loaded.
 */
#include "LinkCards/Player/PlayerEntry.h"

#include "LinkCards/Player/YouTubePlayerDialog.h"

#include <type_traits>

namespace {

void presentPlayer(const QString& videoId, const QUrl& canonicalURL, QWidget* over)
{
    qelt::YouTubePlayerDialog::present(videoId, canonicalURL, over);
}

} // namespace

const qelt::WebPlayerModule* qelt_web_player_module()
{
    static const qelt::WebPlayerModule table{qelt::WebPlayerModule::version, &presentPlayer};
    return &table;
}

// Breaks the build if the exported function drifts from the type its symbol is cast to.
static_assert(std::is_same_v<decltype(&qelt_web_player_module), qelt::WebPlayerEntry>);
