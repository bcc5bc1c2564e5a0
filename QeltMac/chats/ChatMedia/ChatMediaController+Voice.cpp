// Voice messages: the controller's side of the shared recorder. Each action starts at
// most one main-thread task; `recording` is what the composer shows, and the checks
// after the asynchronous start make the recorder agree with it once the start ends.

#include "ChatMedia/ChatMediaController.h"

#include "ChatRoom/ChatPaneRoom.h"
#include "Media/VoiceRecorder.h"

#include <QtCore/QDebug>

namespace qelt {

void ChatMediaController::setVoiceRecorder(VoiceRecorder* recorder)
{
    m_recorder = recorder;
    m_recorderGiven = recorder != nullptr;
    Q_EMIT voiceRecorderChanged();
}

VoiceRecorder* ChatMediaController::voiceRecorder()
{
    if (m_recorderGiven)
        return m_recorder.data();
    return &VoiceRecorder::shared();
}

void ChatMediaController::startRecording()
{
    if (m_recording || !m_model || !voiceRecorder())
        return;
    setRecording(true);
    runStartRecording(m_model);
}

QCoro::Task<void> ChatMediaController::runStartRecording(QPointer<ChatPaneRoom> room)
{
    QPointer<ChatMediaController> self(this);
    QPointer<VoiceRecorder> recorder(voiceRecorder());
    const QString folder = room ? room->outboxDirectory() : QString();
    if (folder.isEmpty() || !recorder) {
        setRecording(false);
        setToast(recordFailedText);
        co_return;
    }
    auto starting = recorder->start(folder);
    const VoiceRecorder::StartResult result = co_await std::move(starting);
    if (!self) {
        // The chat went while the microphone was asked: nobody sends this recording.
        if (result == VoiceRecorder::StartResult::started && recorder) {
            auto cancelling = recorder->cancel();
            co_await std::move(cancelling);
        }
        co_return;
    }
    switch (result) {
    case VoiceRecorder::StartResult::started:
        if ((!m_recording || m_closed) && recorder) {
            auto cancelling = recorder->cancel();
            co_await std::move(cancelling);
        } else if (recorder) {
            disconnect(m_recordingLimit);
            m_recordingLimit = connect(recorder, &VoiceRecorder::limitReached, this, [this] {
                if (!m_recording)
                    return;
                setToast(recordingLimitText);
                stopRecordingAndSend();
            });
        }
        break;
    case VoiceRecorder::StartResult::permissionDenied:
        setRecording(false);
        setAlert(MediaAlert{QUuid::createUuid(), microphoneTitle, microphoneText, std::nullopt});
        break;
    case VoiceRecorder::StartResult::failed: {
        setRecording(false);
        // The notice stays the user's one sentence; the input's reason goes to the log.
        if (const QString why = recorder ? recorder->inputFailure() : QString(); !why.isEmpty())
            qWarning("voice recording did not start: %s", qUtf8Printable(why));
        setToast(recordFailedText);
        break;
    }
    case VoiceRecorder::StartResult::busy:
    case VoiceRecorder::StartResult::cancelled:
        setRecording(false);
        break;
    }
}

void ChatMediaController::stopRecordingAndSend()
{
    if (!m_recording || !m_model)
        return;
    setRecording(false);
    runStopRecording(m_model);
}

QCoro::Task<void> ChatMediaController::runStopRecording(QPointer<ChatPaneRoom> room)
{
    // The recording was sent the moment the user said so: the chat's pane may go while
    // the file is finished, and the room stays for it.
    const ChatPaneRoom::SendHold hold = room ? room->holdForSend() : ChatPaneRoom::SendHold();
    QPointer<VoiceRecorder> recorder(voiceRecorder());
    if (!recorder)
        co_return;
    auto stopping = recorder->stop();
    const VoiceRecorder::StopResult result = co_await std::move(stopping);
    if (result.kind != VoiceRecorder::StopResult::Kind::recorded || !result.recording || !room)
        co_return;
    const VoiceRecording& recording = *result.recording;
    auto sending = room->sendVoice(recording.url.toLocalFile(), recording.durationMs, recording.waveform);
    co_await std::move(sending);
}

void ChatMediaController::cancelRecording()
{
    if (!m_recording)
        return;
    setRecording(false);
    [](QPointer<VoiceRecorder> recorder) -> QCoro::Task<void> {
        if (recorder) {
            auto cancelling = recorder->cancel();
            co_await std::move(cancelling);
        }
    }(voiceRecorder());
}

} // namespace qelt
