#pragma once
// A call screen controller whose values are set from outside and whose operations record
// their names, over the stage's fixed facts; and a device store with lists set from outside.
// The screenshot program and the view tests show the call screen with them. A closed
// more menu runs its action at once. Main thread only.

#include "CallScreen/CallDevicesView.h"
#include "CallScreen/CallScreenControls.h"
#include "CallScreen/FixedStageControls.h"

#include <QtCore/QStringList>

namespace qelt {

class FixedDeviceChoices final : public CallDeviceChoices {
public:
    QList<Device> inputList, outputList, cameraList;
    QString input, output;
    std::optional<QString> camera;
    int refreshes = 0;
    QStringList writes;
    // What the next refresh lists (the devices plugged in since).
    std::optional<QList<Device>> camerasAfterRefresh;

    QList<Device> inputs() const override { return inputList; }
    QList<Device> outputs() const override { return outputList; }
    QList<Device> cameras() const override { return cameraList; }
    QString inputId() const override { return input; }
    QString outputId() const override { return output; }
    std::optional<QString> cameraId() const override { return camera; }
    std::optional<QString> effectiveCameraId() const override
    {
        if (cameraList.isEmpty())
            return std::nullopt;
        for (const auto& device : cameraList) {
            if (camera && device.id == *camera)
                return device.id;
        }
        return cameraList.front().id;
    }
    void setInputId(const QString& id) override
    {
        input = id;
        writes << QStringLiteral("input=") + id;
        Q_EMIT changed();
    }
    void setOutputId(const QString& id) override
    {
        output = id;
        writes << QStringLiteral("output=") + id;
        Q_EMIT changed();
    }
    void setCameraId(const std::optional<QString>& id) override
    {
        writes << QStringLiteral("camera=") + id.value_or(QStringLiteral("none"));
        camera = id;
        Q_EMIT changed();
    }
    void refresh() override
    {
        ++refreshes;
        if (camerasAfterRefresh)
            cameraList = *std::exchange(camerasAfterRefresh, std::nullopt);
        Q_EMIT changed();
    }
};

class FixedCallScreenControls final : public FixedStageFacts<CallScreenControls> {
public:
    // Not one-to-one until a test says so.
    FixedCallScreenControls() { oneToOne = false; }

    FixedDeviceChoices* deviceChoices = nullptr;
    QStringList actions;
    std::function<void()> afterMore;
    std::vector<ScreenSource> sourceList;
    bool more = false, devicePicker = false, sourcePicker = false, sharePrompt = false, shareDenied = false;
    bool chrome = true, hint = false, directVideo = false;
    double bottomInset = -1;
    std::vector<CallUI::ScreenModel::Tile> tileList;
    std::optional<CallUI::ScreenModel::Banner> shownBanner;
    std::optional<CallUI::Chrome::PeerNotice> notice;
    QList<double> insets;

    void publish() { Q_EMIT changed(); }

    CallDeviceChoices* devices() const override { return deviceChoices; }
    bool moreOpen() const override { return more; }
    void setMoreOpen(bool open) override
    {
        const bool closing = more && !open;
        more = open;
        publish();
        // The controller runs it a moment later; here it runs at once.
        if (closing && afterMore)
            std::exchange(afterMore, nullptr)();
    }
    bool devicePickerOpen() const override { return devicePicker; }
    void setDevicePickerOpen(bool open) override { devicePicker = open, publish(); }
    bool sourcePickerOpen() const override { return sourcePicker; }
    void setSourcePickerOpen(bool open) override { sourcePicker = open, publish(); }
    bool sharePromptOpen() const override { return sharePrompt; }
    void setSharePromptOpen(bool open) override { sharePrompt = open, publish(); }
    bool shareDeniedOpen() const override { return shareDenied; }
    void setShareDeniedOpen(bool open) override { shareDenied = open, publish(); }
    void setDiagramOpen(bool open) override
    {
        actions << QStringLiteral("diagram=%1").arg(open);
        diagram = open, publish();
    }
    std::vector<ScreenSource> sources() const override { return sourceList; }

    void toggleCamera() override { actions << QStringLiteral("toggleCamera"); }
    void openDevicePicker() override
    {
        actions << QStringLiteral("openDevicePicker");
        if (deviceChoices)
            deviceChoices->refresh();
        devicePicker = true;
        publish();
    }
    void toggleHold() override { actions << QStringLiteral("toggleHold"); }
    void closeMore(std::function<void()> then) override
    {
        afterMore = std::move(then);
        setMoreOpen(false);
    }
    void toggleScreenShare() override { actions << QStringLiteral("toggleScreenShare"); }
    QCoro::Task<bool> addParticipant() override
    {
        actions << QStringLiteral("addParticipant");
        co_return true;
    }
    void chooseSource(const ScreenSource& source) override
    {
        actions << QStringLiteral("share ") + QString::fromStdString(source.id);
        sourcePicker = false;
        publish();
    }
    void confirmScreenShare() override { actions << QStringLiteral("confirmScreenShare"); }
    void openScreenRecordingSettings() override { actions << QStringLiteral("openScreenRecordingSettings"); }
    QCoro::Task<void> awaitPendingTask() override
    {
        actions << QStringLiteral("end");
        co_return;
    }
    void captureSnapshot(bool toChat) override { actions << QStringLiteral("snapshot toChat=%1").arg(toChat); }
    bool chromeVisible() const override { return chrome; }
    bool hintVisible() const override { return hint; }
    void pointerMoved() override { actions << QStringLiteral("pointerMoved"); }
    void showChrome() override { actions << QStringLiteral("showChrome"); }
    void hideChromeOnTap() override { actions << QStringLiteral("hideChromeOnTap"); }
    void requestClose() override { actions << QStringLiteral("requestClose"); }
    bool directShowsVideo() const override { return directVideo; }
    std::vector<CallUI::ScreenModel::Tile> tiles() const override { return tileList; }
    std::optional<CallUI::ScreenModel::Banner> banner() const override { return shownBanner; }
    std::optional<CallUI::Chrome::PeerNotice> peerNotice() const override { return notice; }
    void dismissNotice() override
    {
        actions << QStringLiteral("dismissNotice");
        notice.reset();
        publish();
    }
    void reportBottomInset(double inset) override
    {
        bottomInset = inset;
        insets << inset;
    }
};

} // namespace qelt
