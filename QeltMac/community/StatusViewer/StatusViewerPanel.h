#pragma once
// The status viewer as the statuses pane hosts it: one model and its view over the
// protected media context the container makes for the account (over its API client).
// open() plays a person's statuses; openChanged tells the pane when the viewer starts and
// ends showing someone.

#include "StatusViewer/StatusViewerView.h"
#include "Statuses/StatusGroup.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

namespace qelt {

class ScreenSaverInhibitor;
class StatusViewerModel;
class StatusesSection;
class StoryMediaContext114;
class StoryMediaLoader114;

class StatusViewerPanel final : public QWidget {
    Q_OBJECT
public:
    // A protected story's loader; the screenshots give loaders that have their pictures.
    using LoaderMaker = std::function<std::unique_ptr<StoryMediaLoader114>(const StatusItem&, bool thumbnailOnly)>;

    // The section and context outlive the panel. Without a loader maker, protected stories
    // load through the context.
    StatusViewerPanel(StatusesSection& section, StoryMediaContext114& context, StatusViewerActions actions,
                      QWidget* parent = nullptr, LoaderMaker loader = {});
    ~StatusViewerPanel() override;

    StatusViewerModel& model() const { return *m_model; }
    StatusViewerView& view() const { return *m_view; }

    void open(std::vector<StatusGroup> groups, const QString& authorID);
    bool isOpen() const;

Q_SIGNALS:
    void openChanged(bool open);

private:
    QPointer<StoryMediaContext114> m_context;
    ScreenSaverInhibitor* m_awake;
    std::unique_ptr<StatusViewerModel> m_model;
    StatusViewerView* m_view;
    bool m_open = false;
};

} // namespace qelt
