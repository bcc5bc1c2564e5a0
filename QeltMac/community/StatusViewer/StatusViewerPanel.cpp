/*
 * Joins the model, its view and the makers of loaders and players, and turns the model's frequent
 * changed() into openChanged(). Open means that the model holds groups; m_open remembers the last
 * reported answer.
 */
#include "StatusViewer/StatusViewerPanel.h"

#include "MediaViewer/MacStatusVideoPlayer.h"
#include "Shell/ScreenSaverInhibitor.h"
#include "StatusViewer/StatusViewerModel.h"
#include "StoryMedia/ProtectedStoryLoader114.h"
#include "StoryMedia/StoryMediaContext114.h"

#include <QtWidgets/QVBoxLayout>

namespace qelt {

StatusViewerPanel::StatusViewerPanel(StatusesSection& section, StoryMediaContext114& context,
                                     StatusViewerActions actions, QWidget* parent, LoaderMaker loader)
    : QWidget(parent), m_context(&context),
      m_awake(new ScreenSaverInhibitor(ScreenSaverInhibitor::Hold{true, QStringLiteral("idle"),
                                                                  QStringLiteral("Статус воспроизводится")},
                                       this))
{
    StatusViewerModel::Makers makers;
    QPointer<StoryMediaContext114> shared(m_context);
    if (loader)
        makers.loader = std::move(loader);
    else
        makers.loader = [shared](const StatusItem& item, bool thumbnailOnly) -> std::unique_ptr<StoryMediaLoader114> {
            return std::make_unique<ProtectedStoryLoader114>(item, thumbnailOnly, shared.data());
        };
    // Held weakly because the maker is stored in the model, while the inhibitor is a child of this
    // panel.
    QPointer<ScreenSaverInhibitor> awake(m_awake);
    makers.player = [awake](StatusPlaybackGate* gate, std::optional<QUrl> url, bool muted) {
        return std::make_unique<MacStatusVideoPlayer>(gate, std::move(url), muted, awake.data());
    };
    m_model = std::make_unique<StatusViewerModel>(section, &context, std::move(makers));
    m_view = new StatusViewerView(*m_model, std::move(actions), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    connect(m_model.get(), &StatusViewerModel::changed, this, [this] {
        // Moving from one status to another leaves isOpen() true and sends nothing; only starting
        // and ending get through.
        if (isOpen() == m_open)
            return;
        // Stored before the signal, so a slot that closes the viewer is compared with the new
        // value.
        m_open = isOpen();
        Q_EMIT openChanged(m_open);
    });
}

// Deleted by hand because QWidget would delete its children only after m_model was destroyed.
StatusViewerPanel::~StatusViewerPanel()
{
    // The view goes before the model it observes.
    delete m_view;
    m_model.reset();
}

void StatusViewerPanel::open(std::vector<StatusGroup> groups, const QString& authorID)
{
    m_model->open(std::move(groups), authorID);
}

bool StatusViewerPanel::isOpen() const
{
    return !m_model->groups().empty();
}

} // namespace qelt
