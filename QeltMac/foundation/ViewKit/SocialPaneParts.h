#pragma once
// The small parts the social and people panes share: the header bar (its title gives
// way to the connection's status line), the whole-pane empty state over the heritage
// background, and the loading-or-failure state with its retry. No state of their own;
// they follow the theme.

#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace qelt {

class KitSpinner;
class NetTitle;
class SymbolMark;

class SocialPaneHeader final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 52;
    // `trailing` (may be none) sits at the bar's right end.
    SocialPaneHeader(const QString& title, QWidget* trailing, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return m_title; }
    NetTitle* netTitle() const { return m_net; }

private:
    void restyle();
    QLabel* m_title = nullptr;
    NetTitle* m_net = nullptr;
};

class SocialEmptyPane final : public QWidget {
    Q_OBJECT
public:
    // The people and statuses panes' look; a section may give its own.
    struct Look {
        double symbolPoints = 46;
        double symbolOpacity = 0.55;
        KitTextStyle titleStyle = KitTextStyle::title3;
    };
    SocialEmptyPane(const QString& systemImage, const QString& title, std::optional<QString> text,
                    QWidget* parent = nullptr);
    SocialEmptyPane(const QString& systemImage, const QString& title, std::optional<QString> text, Look look,
                    QWidget* parent = nullptr);
    const Look& look() const { return m_look; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* textLabel() const { return m_text; }
    SymbolMark* symbol() const { return m_symbol; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void restyle();
    double symbolBox() const;
    QWidget* m_backdrop = nullptr;
    SymbolMark* m_symbol = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QString m_systemImage;
    Look m_look;
};

// The one loading-or-failure state of the panes and the section pages.
class SocialStateView : public QWidget {
    Q_OBJECT
public:
    static inline const QString retryText = QStringLiteral("Повторить");
    explicit SocialStateView(QWidget* parent = nullptr, int spinnerSide = 20);
    // None: still loading, the spinner alone (even with a retry). A text: the text, and
    // the retry button when there is a retry.
    void show(std::optional<QString> message, std::function<void()> retry);
    KitSpinner* spinner() const { return m_spinner; }
    QLabel* messageLabel() const { return m_message; }
    QPushButton* retryButton() const { return m_retry; }

private:
    void restyle();
    KitSpinner* m_spinner = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_retry = nullptr;
    std::function<void()> m_action;
};

} // namespace qelt
