#pragma once
// The message input at the bottom of an open chat: the reply or edit strip, the
// member-mention suggestions, and the input row (attach, the text field, camera, and
// either the voice button or the send button). It hands the text to the chat's room,
// which trims, sends or saves it, and tells the room whether the field holds text.
// What the media side fills in (recording, the camera, the attachments, pasted and
// dropped media) comes as links; a control whose link is not set is not shown.

#include "ChatCompanions/ChatMentions089.h"
#include "ComposerBar/ComposerTextView.h"
#include "ComposerBar/MacMentions089.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QHBoxLayout;

namespace qelt {

class ChatPaneRoom;
class ComposerState;
class ElidedLabel;
class IconButton;
class MacQuoteAttachment122;
class MacMentions089;

// What the media side of the chat does for the bar.
struct ComposerMediaLinks {
    std::function<void()> startRecording;
    std::function<void()> openCamera;
    std::function<void()> openAttachments;
    // The emoji button's menu: a GIF from a file and the built-in stickers.
    std::function<void()> openEmoji;
    ComposerMediaIntake intake;
    // The bar leaves the screen for good: a recording still running is dropped.
    std::function<void()> removed;
};

// The bar's round buttons: the design's symbol on a circle, or on a filled one.
class ComposerRoundButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { plain, round, filled };
    ComposerRoundButton(Look look, QSize size, double symbolSize, QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
    QSize m_size;
    double m_symbolSize;
    QString m_symbol;
};

// One suggested member: the shown name over "@" and the login.
class ComposerMentionChip final : public QAbstractButton {
    Q_OBJECT
public:
    ComposerMentionChip(QString name, QString login, QWidget* parent = nullptr);
    const QString& name() const { return m_name; }
    const QString& handle() const { return m_handle; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    QString m_handle;
};

class ComposerBar final : public QWidget {
    Q_OBJECT
public:
    static inline const QString placeholderText = QStringLiteral("Сообщение");
    static inline const QString sendTip = QStringLiteral("Отправить (Enter)");
    static inline const QString saveTip = QStringLiteral("Сохранить (Enter)");
    static inline const QString voiceTip = QStringLiteral("Записать голосовое");
    static inline const QString cameraTip = QStringLiteral("Снять фото или видео");
    static inline const QString emojiTip = QStringLiteral("Эмодзи");
    static inline const QString cancelTip = QStringLiteral("Отменить (Esc)");
    static inline const QString editTitle = QStringLiteral("Редактирование");
    static constexpr int kMaxMentions = 8;
    static constexpr int kMentionRowHeight = 80;

    // The room and the state outlive the bar or are dropped with it.
    ComposerBar(ChatPaneRoom* room, ComposerState* state, QWidget* parent = nullptr);
    ~ComposerBar() override;

    void setMediaLinks(ComposerMediaLinks links);
    // The voice recording bar, which takes the whole bar's place while recording; the
    // bar owns it.
    void setRecordingBar(QWidget* recordingBar);
    void setRecording(bool recording);
    bool recording() const { return m_recording; }
    // During a call the camera is not offered.
    void setCallActive(bool active);
    // While picked files are being prepared: `text` with a spinner over the bar's centre;
    // none removes it.
    void setImporting(const std::optional<QString>& text);
    QWidget* importingIndicator() const { return m_importing.data(); }
    // How a member's name is shown: the saved contact's name where there is one.
    void setShownName(std::function<QString(const ChatMember&)> shownName);

    // Hands the text, as typed, to the room; the field is emptied when the room took it
    // unless something else replaced the text meanwhile (the draft an edit gave back).
    bool send();
    // No message is edited and the text is blank: the voice button stands where the
    // send button would.
    bool showsVoiceButton() const;
    void cancelEdit();
    void cancelReply();

    // --- mentions ---
    MacMentions089* mentions() const { return m_mentions; }
    // The application's maker of the chat's member source; binds the room again over it.
    void setMentionSources(MacMentions089::SourceMaker maker);
    // The members to offer for a query: the mentionable ones but the viewer, filtered by
    // the prefix (the shown name contains it, else the login begins with it), at most eight.
    static std::vector<ChatMember> mentionCandidates(const ChatMentionContext089& context,
                                                     const ChatMentionRules089::Query& query,
                                                     const std::function<QString(const ChatMember&)>& shownName);
    // Writes the member's login over the query; nothing when the text or the roster
    // moved on since the row was drawn.
    void insertMention(const ChatMember& member, const ChatMentionRules089::Query& query);
    // Null until a query first has candidates.
    QScrollArea* mentionRow() const { return m_mentionRow; }
    std::vector<ComposerMentionChip*> mentionChips() const;

    ComposerState* state() const { return m_state; }
    ComposerTextView* textView() const { return m_text; }
    QWidget* replyStrip() const { return m_strip; }
    QWidget* column() const { return m_column; }
    QLabel* stripTitle() const { return m_stripTitle; }
    ElidedLabel* stripPreview() const { return m_stripPreview; }
    // The replied message's first attachment, beside the strip's texts.
    MacQuoteAttachment122* stripAttachment() const { return m_stripAttachment; }
    IconButton* stripCancel() const { return m_stripCancel; }
    ComposerRoundButton* attachButton() const { return m_attach; }
    // On the field's trailing edge; shown once its link is set.
    IconButton* emojiButton() const { return m_emoji; }
    ComposerRoundButton* cameraButton() const { return m_camera; }
    ComposerRoundButton* voiceButton() const { return m_voice; }
    ComposerRoundButton* sendButton() const { return m_send; }

Q_SIGNALS:
    // The room took a text; `editing` when it was an edit's.
    void sent(bool editing);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeImporting();
    void buildStrip();
    void buildInputRow();
    void restyle();
    void updateStrip();
    void updateButtons();
    void updateMentions();
    void makeMentionRow();
    void textChanged(const QString& text);
    bool mediaPaste(const QMimeData& data);
    bool mediaDrop(const QMimeData& data);
    bool editing() const;

    QPointer<ChatPaneRoom> m_room;
    QPointer<ComposerState> m_state;
    ComposerMediaLinks m_links;
    std::function<QString(const ChatMember&)> m_shownName;
    bool m_callActive = false;
    bool m_recording = false;
    QWidget* m_column = nullptr;
    QPointer<QWidget> m_recordingBar;
    bool m_textReplaced = false;
    MacMentions089* m_mentions = nullptr;

    QWidget* m_strip = nullptr;
    QLabel* m_stripIcon = nullptr;
    QWidget* m_stripBar = nullptr;
    QLabel* m_stripTitle = nullptr;
    ElidedLabel* m_stripPreview = nullptr;
    MacQuoteAttachment122* m_stripAttachment = nullptr;
    IconButton* m_stripCancel = nullptr;
    QScrollArea* m_mentionRow = nullptr;
    QHBoxLayout* m_chipRow = nullptr;
    QStringList m_chipIds;
    std::optional<ChatMentionRules089::Query> m_chipQuery;
    QWidget* m_field = nullptr;
    ComposerTextView* m_text = nullptr;
    ComposerRoundButton* m_attach = nullptr;
    IconButton* m_emoji = nullptr;
    ComposerRoundButton* m_camera = nullptr;
    ComposerRoundButton* m_voice = nullptr;
    ComposerRoundButton* m_send = nullptr;
    QPointer<QWidget> m_importing;
};

} // namespace qelt
