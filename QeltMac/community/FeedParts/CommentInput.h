#pragma once
// The bottom of the comments column: the strip naming the comment being answered,
// a field that grows from one line to four and then scrolls (Return sends,
// Shift+Return breaks the line), and the round send button with its spinner.

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace qelt {

struct FeedCommentQuote;

class GrowingTextEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int maxLines = 4;
    explicit GrowingTextEdit(QWidget* parent = nullptr);
    std::function<void()> submit;
    int shownLines() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fit();
};

class SendCircle final : public QAbstractButton {
    Q_OBJECT
public:
    // The paper plane is set in 13 points: at the text scale, or fixed where its panel says so.
    enum class Symbol { scaled, fixed };
    explicit SendCircle(QWidget* parent = nullptr, Symbol symbol = Symbol::scaled);
    void setSending(bool sending);
    bool isSending() const { return m_sending; }
    double symbolSide() const;
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol m_symbol;
    bool m_sending = false;
    int m_step = 0;
    QTimer* m_spin = nullptr;
};

class CommentInput final : public QWidget {
    Q_OBJECT
public:
    static inline const QString sendTooltip = QStringLiteral("Отправить (Enter)");
    static inline const QString sendName = QStringLiteral("Отправить комментарий");
    static inline const QString fieldName = QStringLiteral("Комментарий");
    explicit CommentInput(QWidget* parent = nullptr);

    std::function<void()> send;
    std::function<void()> cancelReply;

    QString text() const { return m_field->toPlainText(); }
    void setText(const QString& text) { m_field->setPlainText(text); }
    void setQuote(const std::optional<FeedCommentQuote>& quote);
    void setSending(bool sending);
    GrowingTextEdit* field() const { return m_field; }
    SendCircle* sendButton() const { return m_send; }
    QWidget* replyStrip() const { return m_strip; }
    QLabel* replyName() const { return m_replyName; }
    QLabel* replyText() const { return m_replyText; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cutReplyText();

    QString m_quoteText;
    QWidget* m_strip = nullptr;
    QLabel* m_replyName = nullptr;
    QLabel* m_replyText = nullptr;
    GrowingTextEdit* m_field = nullptr;
    SendCircle* m_send = nullptr;
};

} // namespace qelt
