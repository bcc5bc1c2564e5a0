#pragma once
// One video of a channel post in a sheet over the window (720×480): a private copy is
// downloaded first by the public channel media loader, then played from the disk;
// muted when a call is on at the opening. Closing the sheet removes the copy, also one
// that arrives after the sheet closed.

#include "Api/TaskOwner.h"

#include <QtCore/QUrl>
#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

class QLabel;

namespace qelt {

class ChannelMediaFile;
class ChannelMediaLoader;
class LocalVideoPlayer;

class ChannelVideoSheet final : public QDialog {
    Q_OBJECT
public:
    static inline const QString failureText = QStringLiteral("Не удалось загрузить видео");

    ChannelVideoSheet(QUrl remoteURL, ChannelMediaLoader& loader, std::function<bool()> callInProgress,
                      QWidget* parent = nullptr);
    ~ChannelVideoSheet() override;

    const std::shared_ptr<ChannelMediaFile>& lease() const { return m_lease; }
    QLabel* errorLabel() const { return m_error; }
    LocalVideoPlayer* player() const { return m_player; }
    // Starts the one download; the sheet calls it when first shown.
    void load();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void release();

    QUrl m_remoteURL;
    ChannelMediaLoader& m_loader;
    std::function<bool()> m_callInProgress;
    QLabel* m_error = nullptr;
    LocalVideoPlayer* m_player = nullptr;
    std::shared_ptr<ChannelMediaFile> m_lease;
    bool m_started = false;
    bool m_muted = false;
    TaskOwner m_tasks;
};

} // namespace qelt
