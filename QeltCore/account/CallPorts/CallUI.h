#pragma once
// The small values that travel between the call's state and the call screen (one remote
// participant, what a call window is opened for) and the fixed texts and rules of the
// screen's controls.

#include "CallModel/CallWebRTCValues.h"
#include "CallPorts/CallLinkReport.h"
#include "CallPorts/LinkProbe.h"
#include "Calls/CallAudioRouting.h"

#include <QtCore/QString>

#include <optional>

namespace qelt::CallUI {

struct Peer {
    QString id;
    std::optional<QString> name;
    CallConnectionState connection = CallConnectionState::fresh;
    bool remoteMuted = false;
    bool remoteCameraOff = false;
    bool remoteHold = false;
    bool remoteRecovering = false;
    bool serverLost = false;
    bool speaking = false;
    std::optional<LinkProbe> probe;
    std::optional<QString> avatarUrl;
    double level = 0;
    bool screenSharing = false;

    // The participant's share of the link-quality report.
    CallLinkReport::PeerInput linkInput() const
    {
        return {name, connection, remoteMuted, remoteHold, remoteRecovering, serverLost, probe};
    }
    friend bool operator==(const Peer&, const Peer&) = default;
};

// What a call window is opened for.
struct Route {
    QString roomId;
    QString title;
    bool video = false;
    // Joins a call that exists already (being answered, or the running one to return to).
    bool incoming = false;
    // One-to-one, group, or not known.
    std::optional<bool> direct;
    friend bool operator==(const Route&, const Route&) = default;
};
size_t qHash(const Route& route, size_t seed = 0);

struct CallScreen {
    static inline const QString reinviteLabel = QStringLiteral("Позвать ещё раз");
    static inline const QString roomFullText = QStringLiteral("В звонке уже максимум участников");
    static inline const QString videoLabel = QStringLiteral("Видео");
    static inline const QString muteLabel = QStringLiteral("Микрофон");
    static inline const QString muteSpoken = QStringLiteral("Отключить звук");
    static inline const QString soundSpoken = QStringLiteral("Звук");
    static inline const QString moreLabelText = QStringLiteral("Ещё");
    static inline const QString holdingLabel = QStringLiteral("Удержание");
    static inline const QString speakerLabel = QStringLiteral("Динамик");
    static inline const QString endLabel = QStringLiteral("Завершить");
    static inline const QString inviteLabel = QStringLiteral("Добавить");
    static inline const QString inviteHint = QStringLiteral("Позвать ещё кого-то в звонок");
    static inline const QString switchCameraLabel = QStringLiteral("Сменить камеру");
    static inline const QString minimizeLabel = QStringLiteral("Свернуть");
    static inline const QString soundRow = QStringLiteral("Куда выводить звук");
    static inline const QString linkRow = QStringLiteral("Качество связи");
    static inline const QString moreClose = QStringLiteral("Закрыть");
    static inline const QString devicePickerTitle = QStringLiteral("Куда выводить звук");
    static inline const QString devicePickerClose = QStringLiteral("Закрыть");
    static inline const QString noDevicesText = QStringLiteral("Не удалось получить список устройств звука");
    static inline const QString waitingAccept = QStringLiteral("Ответить");
    static inline const QString waitingDecline = QStringLiteral("Отклонить");
    static inline const QString returnButtonLabel = QStringLiteral("Вернуться к звонку");

    // The button back to a running call: its top at a quarter of the window, in points.
    static constexpr double returnButtonTopFraction = 0.25;
    static constexpr double returnButtonRightInset = 14;
    static constexpr double returnButtonSize = 58;

    static QString reinviteText(const QString& name);
    static QString muteState(bool muted);
    static QString videoState(bool on);
    static QString holdLabel(bool onHold);
    static QString holdRow(bool onHold);
    static QString moreLabel(bool onHold);
    static QString deviceSwitchFailed(const CallAudioDevice& device);

    // A running share can always be stopped.
    static bool screenShareEnabled(bool sharing, bool active, bool held, bool busy);
    static bool cameraOn(bool hasLocalVideo, bool cameraOff) { return hasLocalVideo && !cameraOff; }
    // The diameter of a control button.
    static double controlSize(double screenWidth, double screenHeight);
    static bool compactControls(double screenHeight) { return screenHeight < 700; }
    static bool showsReturnButton(bool active, bool screenOpen, const std::optional<QString>& roomId);
    // The route that reopens the running call.
    static Route returnRoute(const QString& roomId, const std::optional<QString>& roomTitle, bool video);
};

} // namespace qelt::CallUI
