/*
 * The two fakes meet in one log: ScriptedPreparation writes its pauses and video preparations into
 * the string list it is given, and when that is a SendingRoom's log, they stand in order among the
 * room's sends. A test sets the public fields first, runs the controller, then reads the log and
 * the recorded items. Photos that aren't told to fail go through the real preparation, so they
 * need real picture files.
 */
#pragma once
// A chat that records what the media controller hands it, and a preparation whose
// photo, video and pause steps the test scripts.

#include "ChatFeed/FixedChatRoom.h"
#include "ChatMedia/ChatMediaPreparation.h"
#include "Media/TempMedia.h"

#include <QtCore/QBuffer>
#include <QtCore/QFileInfo>
#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <QCoro/QCoroFuture>

#include <memory>
#include <mutex>

namespace qelt::test {

// A small picture's PNG bytes, as a screenshot on the clipboard has.
inline QByteArray pngBytes(QSize size = {3, 2})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    // QImage::save writes to a device that is already open.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Its sends finish without suspending, so log lines follow the order of the calls. Paths are
// logged as bare file names, which keeps expected lines free of temporary folders.
class SendingRoom : public FixedChatRoom {
public:
    QStringList log;
    std::vector<OutgoingMedia> media;
    // After a send, a message naming this file as its local attachment appears.
    std::optional<QString> keepReferenced;

    // Logs one line per message, with its files joined by commas as name on disk, shown name and
    // kind; "-" stands for an absent value, as in "media a.png|-|image text=-".
    QCoro::Task<void> sendMedia(std::vector<OutgoingMedia> items) override
    {
        for (const OutgoingMedia& item : items) {
            QStringList names;
            for (const OutgoingMedia::File& file : item.files)
                names << QFileInfo(file.path).fileName() + "|" + file.name.value_or("-") + "|" + file.kind;
            log << "media " + names.join(",") + " text=" + item.text.value_or("-");
            media.push_back(item);
        }
        // Runs once after the whole list, so the message exists by the time the sender cleans up
        // its temporary files.
        reference();
        co_return;
    }
    QCoro::Task<void> sendFile(QString path, std::optional<QString> name) override
    {
        log << "file " + QFileInfo(path).fileName() + " name=" + name.value_or("-");
        co_return;
    }
    QCoro::Task<void> sendVideo(QString path, std::optional<QString> name, std::optional<qint64> width,
                                std::optional<qint64> height, std::optional<qint64> durationMs) override
    {
        // Absent numbers are logged as 0, so a video without info ends in "0x0 0ms".
        log << QStringLiteral("video %1 name=%2 %3x%4 %5ms")
                   .arg(QFileInfo(path).fileName(), name.value_or("-"))
                   .arg(width.value_or(0))
                   .arg(height.value_or(0))
                   .arg(durationMs.value_or(0));
        reference();
        co_return;
    }

    // Voice recordings are written here; empty leaves the room without an outbox.
    QString outbox;
    QString outboxDirectory() const override { return outbox; }
    struct Voice {
        QString path;
        std::optional<qint64> durationMs;
        std::optional<std::vector<double>> waveform;
    };
    std::vector<Voice> voices;
    QCoro::Task<void> sendVoice(QString path, std::optional<qint64> durationMs,
                                std::optional<std::vector<double>> waveform) override
    {
        log << "voice " + QFileInfo(path).fileName();
        voices.push_back({path, durationMs, waveform});
        co_return;
    }

private:
    // Does nothing while no file is named, and then leaves earlier messages as they are: resetting
    // keepReferenced doesn't take back a message already set.
    void reference()
    {
        if (!keepReferenced)
            return;
        ChatMessage message;
        message.id = "local_1";
        Attachment attachment;
        attachment.kind = "image";
        attachment.url = Attachment::localFileURL(*keepReferenced);
        message.attachments.push_back(attachment);
        setMessages({message});
    }
};

class ScriptedPreparation : public ChatMediaPreparation {
public:
    // The log is borrowed and is dereferenced without a check, so it must be non-null and outlive
    // this object.
    explicit ScriptedPreparation(QStringList* log) : m_log(log) {}

    // Photos whose ids fail to prepare.
    QSet<int> failing;
    // Ready with an empty url means "send the source as it is"; prepareVideo fills the url in.
    VideoProcessor::Outcome video{VideoProcessor::Outcome::Kind::ready, {}, false, 0};
    std::optional<ChatVideoInfo> info = ChatVideoInfo{640, 360, 4200};
    // While set, each pause waits for it.
    std::shared_ptr<QPromise<void>> gate;

    ProcessedImage preparePhoto(const EditorPhoto& photo, PhotoQuality quality) override
    {
        {
            // Photos may be prepared away from the test's thread, so the append is locked. It
            // comes before the failure check, so failing photos are recorded too.
            std::lock_guard lock(m_mutex);
            hdSeen << (quality == PhotoQuality::hd);
        }
        if (failing.contains(photo.id))
            throw std::runtime_error("scripted failure");
        return ChatMediaPreparation::preparePhoto(photo, quality);
    }
    QCoro::Task<VideoProcessor::Outcome> prepareVideo(QUrl url, qint64 limit, QString owner,
                                               std::function<void(VideoPreparationJob*)> show) override
    {
        Q_UNUSED(show);
        *m_log << QStringLiteral("prepare %1 limit=%2 owner=%3")
                      .arg(QFileInfo(url.toLocalFile()).fileName())
                      .arg(limit)
                      .arg(owner.startsWith("chat-") ? "chat" : owner);
        VideoProcessor::Outcome out = video;
        // Works on a copy, so the scripted outcome keeps its empty url and serves the next video
        // as well.
        if (out.kind == VideoProcessor::Outcome::Kind::ready && out.url.isEmpty())
            out.url = url;
        co_return out;
    }
    QCoro::Task<std::optional<ChatVideoInfo>> videoInfo(QUrl url) override
    {
        Q_UNUSED(url);
        co_return info;
    }
    QCoro::Task<void> pause(std::chrono::milliseconds duration) override
    {
        *m_log << QStringLiteral("pause %1").arg(duration.count());
        // Without a gate the pause returns at once and tests spend no time on it. With one, the
        // line is already logged while the send waits, until the test finishes the promise.
        if (gate) {
            QFuture<void> opened = gate->future();
            co_await opened;
        }
    }

    QList<bool> hdSeen;

private:
    QStringList* m_log;
    std::mutex m_mutex;
};

} // namespace qelt::test
