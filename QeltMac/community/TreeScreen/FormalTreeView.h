#pragma once
// The formal tab: the family's tree on the formal canvas with the zoom panel, a spinner
// while nothing is known, the failure while there is no tree to show, or the note of an
// empty tree. Every showing asks the store to load.

#include "TreeCanvas/FormalTreeCanvasView.h"
#include "TreeCanvas/TreePorts.h"
#include "TreeCanvas/TreeZoomControls.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class QStackedLayout;

namespace qelt {

class CenteredNote;

class FormalTreeView final : public QWidget {
    Q_OBJECT
public:
    FormalTreeView(FormalTreePort& tree, std::function<void(const TreePerson&)> onTapPerson,
                   QWidget* parent = nullptr, TreeZoomClock* clock = nullptr);

    enum class Content { waiting, failed, empty, canvas };
    Content content() const { return m_content; }
    FormalTreeCanvasView* canvas() const { return m_canvas; }
    CenteredNote* failureNote() const { return m_failed; }
    TreeZoomControls* zoomControls() const { return m_controls; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    QPointer<FormalTreePort> m_store;
    std::function<void(const TreePerson&)> m_onTapPerson;
    TreeCanvasControl m_control;
    QStackedLayout* m_stack;
    QWidget* m_waiting;
    CenteredNote* m_failed;
    CenteredNote* m_empty;
    QWidget* m_host;
    FormalTreeCanvasView* m_canvas;
    TreeZoomControls* m_controls;
    Content m_content = Content::waiting;
};

} // namespace qelt
