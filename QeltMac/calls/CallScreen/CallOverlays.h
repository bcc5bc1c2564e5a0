#pragma once
// The small views the call screen lays over a running call: the network banner, the hold
// banner, the card of a participant who joined or left, what stays while the controls are
// hidden, and the card of a second incoming call. Each shows the value it is given and
// calls its actions; the call screen decides when it is there. A new value updates the
// view in place. Main thread only.

#include "CallModel/WaitingCall.h"
#include "CallScreen/CallChrome.h"
#include "CallScreen/CallScreenModel.h"
#include "CallScreen/CallScreenView.h"
#include "CallScreen/CallTextBlock.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

namespace qelt {

class CallAvatarWidget;
class CallPillButton;
class CallScreenControls;
class CallSymbolButton;
class CallTextButton;

// A row of a symbol, a text and the banner's fill. Clicks pass through to what lies under.
class CallBannerView final : public QWidget {
    Q_OBJECT
public:
    explicit CallBannerView(CallUI::ScreenModel::Banner banner, QWidget* parent = nullptr);

    const CallUI::ScreenModel::Banner& banner() const { return m_banner; }
    void setBanner(CallUI::ScreenModel::Banner banner);
    static QString symbolFor(const CallUI::ScreenModel::Banner& banner);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CallTextBlock textBlock() const;
    CallUI::ScreenModel::Banner m_banner;
};

// Worded by who put the call on hold. Clicks pass through.
class CallHoldBanner final : public QWidget {
    Q_OBJECT
public:
    CallHoldBanner(bool mine, bool group, QWidget* parent = nullptr);

    void setHold(bool mine, bool group);
    QString title() const { return CallUI::ScreenModel::holdBanner(m_mine, m_group); }
    QString hint() const { return CallUI::ScreenModel::holdHint(m_mine); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CallTextBlock titleBlock() const;
    CallTextBlock hintBlock() const;
    bool m_mine;
    bool m_group;
};

// Who joined or left, with the verb in the person's form. Each new notice is spoken once
// while the card is shown.
class PeerNoticeCard final : public QWidget {
    Q_OBJECT
public:
    using Announce = std::function<void(const QString&)>;

    // No `announce`: the call windows' announcer.
    PeerNoticeCard(CallUI::Chrome::PeerNotice notice, std::function<void()> onClose, Announce announce = {},
                   QWidget* parent = nullptr);

    const CallUI::Chrome::PeerNotice& notice() const { return m_notice; }
    void setNotice(CallUI::Chrome::PeerNotice notice);
    // "Name. Вышел(-ла)".
    QString spokenText() const;
    CallSymbolButton* closeButton() const { return m_close; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void arrange();
    void speak();

    CallUI::Chrome::PeerNotice m_notice;
    Announce m_announce;
    CallAvatarWidget* m_avatar;
    CallSymbolButton* m_close;
    std::optional<qint64> m_spokenId;
};

// The end-call button and, when asked, the hint how to bring the controls back. Only the
// button takes clicks: the hint is drawn beside it by a sibling that takes none, so that a
// click there reaches the screen beneath.
class HiddenChromeBar final : public QWidget {
    Q_OBJECT
public:
    static inline const QString hintText = QStringLiteral("Подвиньте мышь — появятся кнопки");

    HiddenChromeBar(bool hint, std::function<void()> onEnd, QWidget* parent = nullptr);
    ~HiddenChromeBar() override;

    bool hint() const { return m_hint; }
    void setHint(bool hint);
    CallSymbolButton* endButton() const { return m_end; }
    // Where the hint's capsule is drawn, in the bar's coordinates; empty without the hint.
    QRect capsuleRect() const;
    QWidget* capsule() const { return m_capsule; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QSize capsuleSize() const;
    void syncCapsule();
    bool m_hint;
    CallSymbolButton* m_end;
    QPointer<QWidget> m_capsule;
};

// A second call during a call: hold this one and answer, decline, or add the caller.
class WaitingCallCard final : public QWidget {
    Q_OBJECT
public:
    static inline const QString noteText =
        QStringLiteral("Текущий разговор останется на удержании. Можно вернуться к нему после ответа.");
    static inline const QString acceptTitle = QStringLiteral("Удержать и ответить");
    static inline const QString mergeTitle = QStringLiteral("Добавить в текущий звонок");

    struct Actions {
        std::function<void()> onAccept;
        std::function<void()> onDecline;
        // Empty: merging is not possible.
        std::function<void()> onMerge;
    };

    WaitingCallCard(WaitingCall waiting, Actions actions, bool busy, QWidget* parent = nullptr);

    void setWaiting(WaitingCall waiting);
    void setActions(Actions actions);
    // While an answer, merge or decline runs, nothing in the card takes clicks.
    void setBusy(bool busy);
    bool busy() const { return m_busy; }

    CallPillButton* acceptButton() const { return m_accept; }
    CallPillButton* declineButton() const { return m_decline; }
    // Hidden without a merge action.
    CallTextButton* mergeButton() const { return m_merge; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CallTextBlock titleBlock() const;
    CallTextBlock noteBlock() const;
    void arrange();

    WaitingCall m_waiting;
    Actions m_actions;
    bool m_busy = false;
    CallPillButton* m_accept;
    CallPillButton* m_decline;
    CallTextButton* m_merge;
};

// The overlays of a call screen over its controls, each following them: the network
// banner, the hold banner, the link diagram (its close button clears the flag), the peer notice and the hidden controls' bar (whose end button
// hangs up). The controls outlive the layers.
void addOverlayLayers(CallScreenView::Makers& makers, CallScreenControls& controls);

} // namespace qelt
