#pragma once
// The rules-acceptance gate over the main interface: while the signed-in user has to accept
// the current rules it covers the interface, takes every click and shows a sheet of at most
// 560 x 560 with the rules in short, the links to their full texts, the last refusal, and two
// ways out, accepting them or signing out. It cannot be dismissed.

#include "Login/TermsGatePort.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace qelt {

class PrimaryButton;
class SymbolMark;

class TermsGateView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSheetSide = 560;

    // `signOut` starts the application's sign-out; without it the gate has no "Выйти".
    explicit TermsGateView(std::unique_ptr<TermsGatePort> legal, QWidget* parent = nullptr,
                       std::function<void()> signOut = {});

    PrimaryButton* acceptButton() const { return m_accept; }
    // Null without a sign-out.
    QPushButton* signOutButton() const { return m_signOut; }
    QLabel* errorLabel() const { return m_error; }
    QWidget* sheet() const { return m_sheet; }
    const std::vector<QLabel*>& pointLabels() const { return m_points; }
    const std::vector<SymbolMark*>& pointSymbols() const { return m_symbols; }
    QLabel* termsLink() const { return m_termsLink; }
    QLabel* privacyLink() const { return m_privacyLink; }
    // Follows the acceptance's state.
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();
    void place();

    std::unique_ptr<TermsGatePort> m_port;
    TermsGatePort& m_legal;
    QWidget* m_sheet = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_lead = nullptr;
    QLabel* m_fullTexts = nullptr;
    std::vector<QLabel*> m_points;
    std::vector<SymbolMark*> m_symbols;
    QLabel* m_termsLink = nullptr;
    QLabel* m_privacyLink = nullptr;
    QLabel* m_error = nullptr;
    PrimaryButton* m_accept = nullptr;
    QPushButton* m_signOut = nullptr;
    bool m_loggingOut = false;
};

} // namespace qelt
