#pragma once
// The sheet in which the user reports a person or a chat message: what is reported, the
// reasons (a click sends at once, except "Другое", which opens a comment of at most 500
// characters sent with "Отправить" or Return), and the failure line. One send at a
// time; while it runs every control waits. Closes through `close` with whether the
// report was sent; a failure keeps it open with the comment as it was.

#include "SafetyStores/ReportRequest.h"

#include <QCoro/QCoroTask>

#include <QtWidgets/QAbstractButton>
#include <QtCore/QMargins>
#include <QtWidgets/QDialog>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qelt {

class KitSpinner;

// One reason of the sheet: its label, and at the trailing edge the spinner while it is
// sent, or for "Другое" the chevron of the comment area.
class ReportReasonRow final : public QAbstractButton {
    Q_OBJECT
public:
    ReportReasonRow(ReportReason reason, int padding, int minHeight, QWidget* parent = nullptr);
    ReportReason reason() const { return m_reason; }
    void setSending(bool sending);
    void setExpanded(bool expanded);
    bool expanded() const { return m_expanded; }
    KitSpinner* spinner() const { return m_spinner; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ReportReason m_reason;
    int m_padding;
    int m_minHeight;
    KitSpinner* m_spinner;
    bool m_expanded = false;
};

class ReportSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;
    static constexpr int kMinHeight = 380;

    // Sends the complaint and returns at once; `answered` gets, once, nothing on success,
    // else the text shown (SafetyUI::reportSubmit makes one over an awaited send).
    using Answered = std::function<void(std::optional<QString> failure)>;
    using Submit = std::function<void(ReportReason, std::optional<QString>, Answered)>;

    // Where the parts sit: the chats' sheet pads each part, the social panes' sheet the whole.
    struct Spacing {
        int sheet = 0;
        int header = 16;
        QMargins subtitle{16, 0, 16, 8};
        QMargins box{16, 0, 16, 0};
        QMargins comment{16, 16, 16, 16};
        int commentSpacing = 10;
        int commentMinLines = 3;
        QMargins error{16, 16, 16, 16};
        int bottom = 16;
        int minHeight = kMinHeight;
        int rowPadding = 14;
        int rowMinHeight = 38;
        // From the leading edge; none: a full-width line under each row but the last.
        std::optional<int> separatorInset = 14;
        // "Отправить" filled in the danger colour, its spinner in place of the title.
        bool prominentSend = false;
        // Return in the comment sends "Другое"; otherwise it starts a new line.
        bool returnSends = true;
    };

    ReportSheet(ReportTarget target, Submit submit, std::function<void(bool sent)> close, QWidget* parent = nullptr);
    ~ReportSheet() override;

    void setCloseAction(std::function<void(bool sent)> close) { m_closeAction = std::move(close); }
    const ReportTarget& target() const { return m_target; }
    std::optional<ReportReason> sending() const { return m_sending; }
    bool commentShown() const { return m_expanded; }

    void pick(ReportReason reason);
    void send(ReportReason reason);

    // --- for the tests and the screenshots ---
    ReportReasonRow* row(ReportReason reason) const;
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* sendButton() const { return m_send; }
    QPlainTextEdit* commentField() const { return m_comment; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* subtitleLabel() const { return m_subtitle; }

    void reject() override;

protected:
    ReportSheet(ReportTarget target, Submit submit, std::function<void(bool sent)> close, QWidget* parent,
                const Spacing& spacing);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void answered(std::optional<QString> failure);
    void refresh();
    void limitComment();
    // The comment grows with its lines, from its first lines to six.
    void fitComment();

    ReportTarget m_target;
    Submit m_submit;
    std::function<void(bool)> m_closeAction;
    std::optional<ReportReason> m_sending;
    bool m_expanded = false;
    bool m_closed = false;
    QList<ReportReasonRow*> m_rows;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_cancel = nullptr;
    QWidget* m_commentArea = nullptr;
    QPlainTextEdit* m_comment = nullptr;
    int m_commentMinLines = 3;
    bool m_returnSends = true;
    QPushButton* m_send = nullptr;
    QLabel* m_error = nullptr;
};

// The sheet of the social panes (a post, a comment, a status, a person): the same parts
// within 20 points of the edge, and a comment that starts at two lines, in which Return
// starts a new line: only "Отправить" sends it.
class SocialReportSheet final : public ReportSheet {
    Q_OBJECT
public:
    SocialReportSheet(ReportTarget target, Submit submit, std::function<void(bool sent)> close,
                      QWidget* parent = nullptr);

    static Spacing spacing();
};

} // namespace qelt
