#pragma once
// The content of the floating panel that shows a ringing call: the caller (avatar, name
// on at most two lines, the kind of call) and the buttons, decline and one accept for a voice call, decline, without video and with
// video for a video call. Each button goes
// straight to the model. 380 wide, its height following the text scale, painted in the
// call colours on a rounded background (the panel around it is translucent).
//
// Escape declines and Return answers as offered, but only once the user has clicked the
// panel or stepped to its buttons with Tab: it appears while the user types elsewhere, and
// a Return meant for another window must never answer a call (with the camera on, for a
// video call). Tab reaches the buttons and Space presses the one the keys are on.
//
// The caller's name is the user's own name for the caller when the contacts know one,
// else the server's; it is asked again on every change of the contacts, so a name
// that becomes known while the panel is open replaces the server's.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <vector>

namespace qelt {

class CallAvatarWidget;
class IncomingCallModel;
class MacContacts;
class PressDimButton;

class IncomingCallView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 380;
    static constexpr int padding = 16;
    static constexpr int cornerRadius = 16;
    static inline const QString withoutVideoText = QStringLiteral("Без видео");
    static inline const QString withVideoText = QStringLiteral("С видео");

    // Without contacts: the process's.
    explicit IncomingCallView(IncomingCallModel& model, QWidget* parent = nullptr, MacContacts* contacts = nullptr);

    // In order: decline, then "Без видео" and "С видео", or "Принять".
    const std::vector<PressDimButton*>& buttons() const { return m_buttons; }
    CallAvatarWidget* avatar() const { return m_avatar; }
    QString callerName() const;
    // The name line: the caller, in a group chat too.
    QString title() const;
    // The line under it: the kind of call.
    QString kindLine() const;
    // The name as drawn: at most two lines, the second cut with an ellipsis.
    QStringList nameLines() const;
    // Return and Escape act (the panel was clicked).
    bool keysArmed() const { return m_armed; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Metrics;
    Metrics metrics() const;
    void arrange();

    void contactsChanged();

    QPointer<IncomingCallModel> m_model;
    QPointer<MacContacts> m_contacts;
    CallAvatarWidget* m_avatar;
    std::vector<PressDimButton*> m_buttons;
    bool m_armed = false;
};

} // namespace qelt
