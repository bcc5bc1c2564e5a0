#pragma once
// The top row of the call screen: the minimise button, the call's title with its status
// line (and the link strip beside or under it), and the buttons that invite people and,
// in a one-to-one call under way, open the call's chat. It follows the call and the
// controls, updating what changed. Main thread only.

#include "CallPorts/CallLinkReport.h"
#include "CallScreen/CallTextBlock.h"

#include <QtWidgets/QWidget>

#include <functional>

namespace qelt {

class CallStageControls;
class CallSymbolButton;
class LinkStripView;
class StatusWithStrip;

class CallScreenHeader final : public QWidget {
    Q_OBJECT
public:
    static constexpr int buttonSide = 48;
    static constexpr int topPadding = 26;
    static constexpr int sidePadding = 8;

    struct Values {
        bool oneToOne = false;
        bool directVideo = false;
        QString title;
        QString status;
        bool error = false;
        bool canOpenChat = false;
        CallLinkReport report;
        bool diagramOpen = false;
        friend bool operator==(const Values&, const Values&) = default;
    };

    // Reads the call and the controls now and after every change of either.
    CallScreenHeader(CallStageControls& controls, QWidget* parent = nullptr);

    static Values read(const CallStageControls& controls);
    const Values& values() const { return m_values; }
    // 2 with an error; otherwise 1 below 25 characters and 2 from 25.
    static int statusLines(const QString& status, bool error);

    CallSymbolButton* minimizeButton() const { return m_minimize; }
    // "person.badge.plus" in a one-to-one view, "person.2.fill" otherwise.
    CallSymbolButton* inviteButton() const { return m_invite; }
    CallSymbolButton* messageButton() const { return m_message; }
    CallTextBlock titleBlock() const;
    CallTextBlock statusBlock() const;
    // Whether the title and status carry the dark shadow (over video).
    bool shadowed() const { return m_values.directVideo; }
    // The status line and the strip shown now.
    QWidget* statusLine() const { return sharesRow() ? m_pairStatus : m_status; }
    // The title as assistive technology reads it: a heading over the painted text.
    QWidget* titleElement() const { return m_titleMark; }
    LinkStripView* strip() const { return sharesRow() ? m_pairStrip : m_strip; }
    // With two link nodes or more the status and the strip share a row when they fit.
    StatusWithStrip* statusWithStrip() const { return m_statusWithStrip; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

public Q_SLOTS:
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply(bool layoutChanged);
    void arrange();
    QRectF titleColumn() const;
    int statusAreaHeight(int columnWidth) const;
    bool sharesRow() const { return m_values.report.nodes.size() >= 2; }

    CallStageControls& m_controls;
    Values m_values;
    CallSymbolButton* m_minimize;
    CallSymbolButton* m_invite;
    CallSymbolButton* m_message;
    QWidget* m_titleMark;
    QWidget* m_status;
    LinkStripView* m_strip;
    QWidget* m_pairStatus;
    LinkStripView* m_pairStrip;
    StatusWithStrip* m_statusWithStrip;
};

} // namespace qelt
