// Renders the composer bar to PNG files, light and dark: empty, with text, with the
// reply strip (to a text, a photo and a voice message), with the edit strip, with the
// mention chips and while a voice message is recorded, running and paused, and the sheet
// a video's preparation shows: ComposerShots <folder>.
// Runs under any platform; QT_QPA_PLATFORM=offscreen is set when none is given.

#include "ChatFeed/FixedChatRoom.h"
#include "ChatFeed/MacQuoteAttachment122.h"
#include "ChatFeed/MessageAdmissionSource.h"
#include "ChatStore/ChatStore.h"
#include "ChatStore/StoredMessageRow.h"
#include "ChatMedia/ChatMediaController.h"
#include "ChatMedia/ComposerAttachmentsMenu.h"
#include "ChatMedia/ComposerEmojiMenu.h"
#include "ChatMedia/VideoPrepSheet.h"
#include "ChatMedia/VoiceRecordingBar.h"
#include "ComposerBar/ComposerBar.h"
#include "ComposerBar/ComposerState.h"
#include "ComposerBar/MacMentions089.h"
#include "Media/VideoProcessor.h"
#include "Appearance/TextScale.h"
#include "Media/VoiceRecorder.h"
#include "Tools/ShotFolder.h"
#include "Tools/ShotTheme.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QCoro/QCoroTask>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

using namespace qelt;

ChatMember member(const QString& id, const QString& name, const QString& login)
{
    ChatMember m;
    m.id = id;
    m.name = name;
    m.login = login;
    return m;
}

QCoro::Task<std::optional<ChatMembers>> roster()
{
    ChatMembers members;
    // Three names begin with the Cyrillic "а" that the mentions shot types after the @, while the
    // logins are Latin. The first entry is the account itself, under the id shoot() gives the
    // room.
    members.members = {member(QStringLiteral("me"), QStringLiteral("Я"), QStringLiteral("me")),
                       member(QStringLiteral("u2"), QStringLiteral("Анна Петрова"), QStringLiteral("anna")),
                       member(QStringLiteral("u3"), QStringLiteral("Антон"), QStringLiteral("anton")),
                       member(QStringLiteral("u4"), QStringLiteral("Алексей Смирнов"), QStringLiteral("lesha"))};
    co_return members;
}

ChatMessage sample(const QString& id, const QString& sender, const QString& text)
{
    ChatMessage m;
    m.id = id;
    m.chatId = QStringLiteral("c-1");
    m.senderId = sender;
    m.senderName = QStringLiteral("Анна");
    m.text = text;
    return m;
}

// A look is set up in the switch of shoot(), the two recording ones after it, and is drawn only if
// main() lists it; a new value needs both.
enum class Look { empty, text, reply, replyPhoto, replyVoice, edit, mentions, recording, recordingPaused, importing };

Attachment attached(const QString& kind, const QString& url, std::optional<QString> thumb)
{
    Attachment a;
    a.kind = kind;
    a.url = url;
    a.thumbUrl = std::move(thumb);
    return a;
}

// Every preview is the same sunset, at once.
struct SamplePictures final : FeedPictureSource {
    std::optional<QUrl> address(const Attachment& a) const override
    {
        // An attachment without a preview gets no address, even when it has a url of its own.
        return a.thumbUrl ? std::optional(QUrl(*a.thumbUrl)) : std::nullopt;
    }
    void load(const QUrl&, QObject*, std::function<void(const QImage&)> deliver) override
    {
        QImage image(160, 120, QImage::Format_RGB32);
        // The colour runs from (250, 120, 60) at the top left to (131, 179, 113) at the bottom
        // right. The sums stay within 0 to 255 at this size; in an image more than 251 rows high,
        // red would turn negative.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixelColor(x, y, QColor(250 - y, 120 + y / 2, 60 + x / 3));
        deliver(image);
    }
};

// A message database signed in as "me" holding what the strip quotes: its box shows only
// what the database holds.
class ShotAdmissions final : public MessageAdmissionSource {
public:
    ShotAdmissions() : m_store(QCoro::waitFor(ChatStore::openInMemory(m_dir.filePath(QStringLiteral("outbox")))))
    {
        QCoro::waitFor(m_store->prepareAccount(QStringLiteral("me")));
    }
    void put(const ChatMessage& m)
    {
        // Waits for the write to finish, so a reply started after put() finds its row. The message
        // is copied into the job, which runs on the database's queue.
        QCoro::waitFor(
            m_store->queue().write([m](Database& db) { StoredMessageRow::writeMessageRow(db, m, m.chatId); }));
    }
    QCoro::Task<std::optional<ChatMessageAdmission121>> admission(ChatMessage message) override
    {
        // The generation is read at each request and not kept from the constructor, so the
        // admission names the session that is open at that time.
        auto reading = m_store->sessionGeneration();
        const qint64 generation = co_await std::move(reading);
        co_return ChatMessageAdmission121{m_store.get(), QStringLiteral("me"), generation, std::move(message)};
    }

private:
    // Declared before the store: the constructor takes the store's path from it, and members are
    // built in this order and destroyed in the reverse one, so the folder is removed after the
    // store is gone.
    QTemporaryDir m_dir;
    std::unique_ptr<ChatStore> m_store;
};

// A microphone that hands over a few seconds of a swelling tone.
class ShotVoiceInput final : public VoiceAudioInput {
public:
    QCoro::Task<Access> requestAccess() override { co_return Access::granted; }
    bool start() override { return true; }
    void stop() override {}
    int sampleRate() const override { return 24'000; }
    void play(int ms)
    {
        // Hands over the sound in pieces of 100 ms, 2400 samples at 24,000 a second, without
        // waiting for real time: 7,400 ms are 74 pieces. A length that is no multiple of 100 is
        // rounded up to a whole piece.
        for (int at = 0; at < ms; at += 100) {
            QByteArray pcm(2400 * 2, Qt::Uninitialized);
            auto* out = reinterpret_cast<qint16*>(pcm.data());
            // Swells between 0.05 and 0.65 of full scale about every 2.2 seconds (700 × π ms), so
            // the level differs along the recording, and the peak of about 21,300 fits 16 bits.
            const double amplitude = 0.05 + 0.6 * std::abs(std::sin(at / 700.0));
            // The phase starts from zero in each piece, yet the tone runs on without a jump,
            // because 220 Hz makes exactly 22 full waves in 2400 samples. Another pitch or piece
            // length has to give a whole number too.
            for (int i = 0; i < 2400; ++i)
                out[i] = qint16(amplitude * 32767 * std::sin(2 * std::numbers::pi * 220 * i / 24'000.0));
            Q_EMIT samples(pcm);
        }
    }
};

bool shoot(const QString& path, Look look, int width = 640)
{
    FixedChatRoom room;
    room.facts.myId = QStringLiteral("me");
    QWidget frame;
    frame.setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(&frame);
    column->setContentsMargins(0, 0, 0, 0);
    // The stretch above the bar holds it to the bottom of the frame, whatever height the look
    // gives it.
    column->addStretch(1);
    ComposerState state;
    SamplePictures pictures;
    ShotAdmissions admissions;
    auto* bar = new ComposerBar(&room, &state, &frame);
    bar->stripAttachment()->setAdmissions(&admissions);
    // Every control of the row shown, as with the media side in place.
    ComposerMediaLinks links;
    links.startRecording = [] {};
    links.openCamera = [] {};
    links.openAttachments = [] {};
    links.openEmoji = [] {};
    bar->setMediaLinks(links);
    column->addWidget(bar);
    switch (look) {
    case Look::empty: break;
    case Look::text:
        state.setText(QStringLiteral("Добрый вечер! Завтра в семь у бабушки, не забудьте торт.\nИ цветы."));
        break;
    case Look::reply:
        room.startReply(sample(QStringLiteral("m1"), QStringLiteral("u2"), QStringLiteral("Во сколько встречаемся?")));
        state.setText(QStringLiteral("В семь"));
        break;
    case Look::replyPhoto: {
        ChatMessage photo = sample(QStringLiteral("m1"), QStringLiteral("u2"), QStringLiteral("Закат у реки"));
        photo.attachments = {attached(QStringLiteral("image"), QStringLiteral("/uploads/chat/p.jpg"),
                                      QStringLiteral("/uploads/chat/p-s.jpg"))};
        // The pictures and the database row are in place before the reply starts, so that the
        // strip finds both once it has something to quote.
        bar->stripAttachment()->setPictures(&pictures);
        admissions.put(photo);
        room.startReply(photo);
        state.setText(QStringLiteral("Красота!"));
        break;
    }
    case Look::replyVoice: {
        ChatMessage voice = sample(QStringLiteral("m1"), QStringLiteral("u2"), QString());
        // sample() has put an empty string into the optional; reset() leaves it with no text at
        // all, as in a message that is only sound.
        voice.text.reset();
        voice.attachments = {attached(QStringLiteral("audio"), QStringLiteral("https://media.test/a.ogg"), std::nullopt)};
        admissions.put(voice);
        room.startReply(voice);
        break;
    }
    case Look::edit:
        room.startEdit(sample(QStringLiteral("m2"), QStringLiteral("me"), QStringLiteral("Буду в шесть")));
        state.setText(QStringLiteral("Буду в семь"));
        break;
    case Look::mentions: {
        auto* source = new ChatMentionSource089(
            QStringLiteral("c-1"), QStringLiteral("me"), [] { return true; }, [](CancelToken) { return roster(); },
            [] { return QSet<QString>(); }, bar->mentions());
        bar->mentions()->setSource(source);
        source->refresh();
        state.setText(QStringLiteral("Спросим @а"));
        // The text is 10 characters long, so the caret stands right after the "а" with nothing
        // selected, as if the letter had just been typed.
        state.setSelection({10, 0});
        break;
    }
    case Look::recording:
    case Look::recordingPaused: break;
    case Look::importing: bar->setImporting(ChatMediaController::importingText); break;
    }
    ChatMediaController media;
    // The recorder owns the input; this plain pointer is kept to play into it and is good only
    // while the recorder lives.
    auto* input = new ShotVoiceInput;
    VoiceRecorder recorder{std::unique_ptr<VoiceAudioInput>(input)};
    QTemporaryDir folder;
    const bool recording = look == Look::recording || look == Look::recordingPaused;
    if (recording) {
        media.setVoiceRecorder(&recorder);
        bar->setRecordingBar(new VoiceRecordingBar(media));
        // Without a running recording there is nothing to show, so a failed start ends the shot
        // and main() counts it as a failure.
        if (QCoro::waitFor(recorder.start(folder.path())) != VoiceRecorder::StartResult::started)
            return false;
        input->play(7'400);
        if (look == Look::recordingPaused)
            recorder.pause();
        bar->setRecording(true);
    }
    frame.resize(width, 260);
    frame.show();
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents();
    // A quoted attachment comes once the database has been read.
    if (look == Look::replyPhoto || look == Look::replyVoice) {
        QElapsedTimer waited;
        waited.start();
        // Stops as soon as the box appears, or after 3 seconds, when the picture is taken without
        // it. The passes that follow lay out the strip at its new height.
        while (bar->stripAttachment()->isHidden() && waited.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    }
    // The picture is taken while the recording is still on. The cancel after it is waited for
    // because the folder, declared after the recorder, is destroyed before it.
    const bool saved = frame.grab().save(path);
    if (recording)
        QCoro::waitFor(recorder.cancel());
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace qelt;
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    const ShotFolder shots = shotFolder(argc, argv, "ComposerShots");
    if (shots.exitCode != 0)
        return shots.exitCode;
    ShotTheme theme;
    int failures = 0;
    // Ten looks in two themes make 20 files; the narrow shots add 8, the menus 4 and the video
    // sheet 2: 34 in all.
    const std::pair<const char*, Look> looks[] = {{"empty", Look::empty},
                                                  {"text", Look::text},
                                                  {"reply", Look::reply},
                                                  {"reply-photo", Look::replyPhoto},
                                                  {"reply-voice", Look::replyVoice},
                                                  {"edit", Look::edit},
                                                  {"mentions", Look::mentions},
                                                  {"recording", Look::recording},
                                                  {"recording-paused", Look::recordingPaused},
                                                  {"importing", Look::importing}};
    for (const bool dark : {false, true}) {
        theme.setDark(dark);
        for (const auto& [name, look] : looks) {
            const QString path = shots.dir.filePath(QStringLiteral("composer-%1-%2.png")
                                                        .arg(QString::fromLatin1(name), dark ? u"dark"_qs : u"light"_qs));
            if (shoot(path, look))
                std::printf("%s\n", qPrintable(path));
            else
                ++failures;
        }
    }
    // The empty field and a text at the largest text size in a narrow window.
    for (const bool dark : {false, true}) {
        theme.setDark(dark);
        // The scale belongs to the shared theme, so it holds for every widget made until it is put
        // back at the end of this pass; without that the menus below would be drawn large as well.
        ViewTheme::current().setTextScale(TextScale::values().back());
        for (const auto& [name, look] : {std::pair{"empty", Look::empty}, std::pair{"text", Look::text}}) {
            for (const int width : {320, 380}) {
                // Chained arg() calls fill the lowest number left, so they have to follow the
                // order of the name: composer-empty-largest-320-light.png.
                const QString path = shots.dir.filePath(QStringLiteral("composer-%1-largest-%2-%3.png")
                                                            .arg(QString::fromLatin1(name)).arg(width)
                                                            .arg(dark ? u"dark"_qs : u"light"_qs));
                if (shoot(path, look, width))
                    std::printf("%s\n", qPrintable(path));
                else
                    ++failures;
            }
        }
        ViewTheme::current().setTextScale(TextScale::defaultValue().value);
    }
    // The attachments and emoji menus, each on its own.
    for (const bool dark : {false, true}) {
        theme.setDark(dark);
        const QString look = dark ? u"dark"_qs : u"light"_qs;
        ChatMediaController media;
        ComposerAttachmentsMenu::Entries entries;
        entries.gallery = entries.camera = entries.file = entries.contact = [] {};
        ComposerAttachmentsMenu attachments(entries, nullptr);
        // A popup would grab the mouse and keyboard when shown. Changing a window flag hides the
        // widget, so this has to come before show().
        attachments.setWindowFlag(Qt::Popup, false);
        attachments.adjustSize();
        attachments.show();
        QCoreApplication::processEvents();
        const QString attachmentsPath = shots.dir.filePath(u"composer-attachments-%1.png"_qs.arg(look));
        if (attachments.grab().save(attachmentsPath))
            std::printf("%s\n", qPrintable(attachmentsPath));
        else
            ++failures;
        ComposerEmojiMenu emoji(media, nullptr, [](const QString&) {});
        emoji.setWindowFlag(Qt::Popup, false);
        emoji.adjustSize();
        emoji.show();
        QCoreApplication::processEvents();
        const QString emojiPath = shots.dir.filePath(u"composer-emoji-%1.png"_qs.arg(look));
        if (emoji.grab().save(emojiPath))
            std::printf("%s\n", qPrintable(emojiPath));
        else
            ++failures;
    }
    // A video's preparation, part of the way through its first pass.
    for (const bool dark : {false, true}) {
        theme.setDark(dark);
        VideoPreparationJob job(QStringLiteral("chat-shots"));
        // Set before the sheet is made, so the sheet finds the job at 42 from the start. The job
        // is declared first because the sheet is built on it.
        job.setProgress(42);
        VideoPrepSheet sheet(job);
        const QString path = shots.dir.filePath(u"composer-video-preparation-%1.png"_qs.arg(dark ? u"dark"_qs : u"light"_qs));
        if (!saveShot(sheet, path))
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
