#pragma once
// Installs the feed section: its pane over the signed-in account's feed stores, the
// safety centre's hiding, and the sheets it opens (person card, report, recipients
// picker, the folder for saving a post's media).

#include "Feed/Post.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace qelt {

class AppServices;
class MainState;
class MainView;

namespace FeedWiring {
void install(AppServices& services, MainState& state, MainView& main);
// Asks for a folder and saves a post's photos and videos there (the channel pane's too).
QCoro::Task<std::optional<QString>> saveMedia(Post post, QWidget* over);
// The same for the feed's views: `told` gets the notice (none when cancelled).
void saveMediaTold(Post post, QWidget* over, std::function<void(std::optional<QString>)> told);
} // namespace FeedWiring

} // namespace qelt
