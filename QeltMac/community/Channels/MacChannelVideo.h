#pragma once
// One video of a channel post in a sheet over the window (720×480): a private copy is
// downloaded first through the channel's port, then played from the disk; muted when a
// call is on at the opening. Space plays or pauses wherever the keys are in the sheet,
// Escape closes it. Closing the sheet removes the copy, also one that arrives after the
// sheet closed.

#include "Channels/ChannelPorts.h"
#include "Shell/MultimediaModule.h"

#include <QtCore/QUrl>
#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

class QLabel;

namespace qelt {

class LocalVideoPlayer;

class MacChannelVideo final : public QDialog {
    Q_OBJECT
public:
    static inline const QString failureText = QStringLiteral("Не удалось загрузить видео");

    // `module` answers the multimedia module for the player (shared() unless a test gives another).
    MacChannelVideo(std::unique_ptr<ChannelVideoLoad> load, std::function<bool()> callInProgress,
                      QWidget* parent = nullptr, MultimediaModule::Loader module = {});
    ~MacChannelVideo() override;

    // The copy the sheet plays, once it is there.
    std::optional<QString> copy() const;
    QLabel* errorLabel() const { return m_error; }
    LocalVideoPlayer* player() const { return m_player; }
    // Starts the one download; the sheet calls it when first shown.
    void load();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void release();
    void follow();

    std::unique_ptr<ChannelVideoLoad> m_load;
    std::function<bool()> m_callInProgress;
    QLabel* m_error = nullptr;
    LocalVideoPlayer* m_player = nullptr;
    bool m_started = false;
    bool m_muted = false;
};

} // namespace qelt
