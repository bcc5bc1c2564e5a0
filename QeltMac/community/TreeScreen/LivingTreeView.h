#pragma once
// The living tab: the signed-in user's kin tree laid out and shown on the living canvas
// with the zoom panel, or a note when there is nobody to show; and what a card does: its
// summary, the relatives page of one's own card, or a chat with the card's creator to
// propose a change.

#include "ChatSearch/DirectChatPort.h"
#include "TreeCanvas/LivingTreeCanvasView.h"
#include "TreeCanvas/TreeZoomControls.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace qelt {

class CenteredNote;
class KinTreeSource;
class PaneNavigator;
class Toast;

struct LivingTreeLinks {
    // The relatives page focused on one's own card, pushed on the pane's navigator.
    std::function<QWidget*(const QString& focusId, const QStringList& path, PaneNavigator& nav)> relativesPage;
    // The chat with a card's creator, which the view's port opens: once it is there the pane
    // closes and the main window shows the chat.
    DirectChatPort::Links directChat;
};

// The card a click on a person opens: picture, name, birth year, account, and the edit
// or propose button beside "Готово".
class KinPersonSummary final : public QDialog {
    Q_OBJECT
public:
    KinPersonSummary(const KinPerson& person, bool own, std::function<void(KinCardAction)> onAction,
                     QWidget* parent = nullptr);
    static QString nameOf(const KinPerson& person);

private:
    std::function<void(KinCardAction)> m_onAction;
};

class LivingTreeView final : public QWidget {
    Q_OBJECT
public:
    LivingTreeView(QString familyId, KinTreeSource& source, PaneNavigator* nav, LivingTreeLinks links,
                   QWidget* parent = nullptr, TreeZoomClock* clock = nullptr);
    ~LivingTreeView() override;

    enum class Content { noUser, empty, placeholder, canvas };
    Content content() const { return m_content; }
    LivingTreeCanvasView* canvas() const { return m_canvas; }
    TreeZoomControls* zoomControls() const { return m_controls; }
    int layoutCount() const { return m_layouts; }
    KinPersonSummary* summary() const { return m_summary; }
    Toast* toast() const { return m_toast; }

    void handle(KinCardAction action, const KinPerson& person);
    // The chat with the card's creator; a failure is a toast.
    void openCreatorChat(const KinPerson& person, const QString& creatorId);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void relayout(const KinTree& tree);
    void feedCanvas();

    QString m_familyId;
    KinTreeSource& m_source;
    QPointer<PaneNavigator> m_nav;
    LivingTreeLinks m_links;
    DirectChatPort* m_chats;
    std::optional<std::pair<KinTree, KinLayout>> m_laidOut;
    TreeCanvasControl m_control;
    QStackedLayout* m_stack;
    CenteredNote* m_noUser;
    CenteredNote* m_empty;
    QWidget* m_placeholder;
    QWidget* m_host;
    LivingTreeCanvasView* m_canvas;
    TreeZoomControls* m_controls;
    Toast* m_toast;
    QPointer<KinPersonSummary> m_summary;
    Content m_content = Content::noUser;
    int m_layouts = 0;
};

} // namespace qelt
