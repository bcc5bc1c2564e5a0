#pragma once
// The application's side of channels: the channel pane for the main window's detail
// area, the catalog sheet while the window's state asks for it (the feed section's
// button asks), and the pane's context over the container (the linked post's request, the
// public media loader, links that open inside the program).

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

class QWidget;

namespace qelt {

class AppServices;
class ChannelMediaLoader;
class MainState;
class MainView;
struct ChannelPaneContext;
struct Post;

namespace ChannelsWiring {

// The public media loader the panes of one window share, kept as a child of `holder`.
ChannelMediaLoader& mediaLoader(QWidget* holder);
// The address of a comment under a channel post; none for a post of no channel or
// identifiers the links refuse.
std::optional<QUrl> commentLink(const Post& post, const QString& commentId);
ChannelPaneContext paneContext(AppServices& services, MainState& state, QWidget* holder);
void install(AppServices& services, MainState& state, MainView& main);

} // namespace ChannelsWiring

} // namespace qelt
