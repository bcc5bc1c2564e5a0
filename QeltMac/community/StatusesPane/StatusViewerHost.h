#pragma once
// The viewer of the pane's right column: a StatusViewerPanel over the account's protected
// media context, with the pane's actions. It tells the pane only when the person or the
// status on screen changed, and it lets its panel go as soon as that context ends with the
// sign-in, so that nothing of the account plays in a pane that is being retired.

#include "StatusViewer/StatusViewerPanel.h"
#include "StatusesPane/StatusesPane.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>

namespace qelt {

class StoryMediaContext114;

class StatusViewerHost final : public StatusPaneViewer {
public:
    // None without the pane's section. The loader maker is the panel's (none: through the context).
    static std::unique_ptr<StatusPaneViewer> make(StatusesPane& pane, StoryMediaContext114& context,
                                                  StatusViewerPanel::LoaderMaker loader = {});
    ~StatusViewerHost() override;

    StatusViewerPanel* panel() const { return m_panel.data(); }

    QWidget* view() override;
    bool isOpen() const override;
    std::optional<QString> currentAuthorId() const override;
    std::optional<StatusItem> currentItem() const override;
    void open(const std::vector<StatusGroup>& groups, const QString& authorId) override;
    void close() override;
    void removeStatus(const QString& id) override;
    void setTabVisible(bool visible) override;
    void setCovered(bool covered) override;

private:
    explicit StatusViewerHost(StatusViewerPanel* panel);
    void modelChanged();
    void contextEnded();

    QPointer<StatusViewerPanel> m_panel;
    QMetaObject::Connection m_ended;
    // What the pane was last told.
    bool m_open = false;
    std::optional<QString> m_author;
    std::optional<QString> m_item;
};

} // namespace qelt
