#pragma once
// The rules-acceptance gate over the main interface: while the signed-in user has
// to accept the current rules it covers the interface and takes every click, with
// the links to the rules and two ways out, accepting them or signing out. It cannot be
// dismissed.

#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace qelt {

class LegalStore;

class TermsGate final : public QWidget {
    Q_OBJECT
public:
    // The store outlives the gate. `signOut` starts the application's sign-out; without
    // it the gate has no "Выйти".
    explicit TermsGate(LegalStore& legal, QWidget* parent = nullptr, std::function<void()> signOut = {});

    QPushButton* acceptButton() const { return m_accept; }
    // Null without a sign-out.
    QPushButton* signOutButton() const { return m_signOut; }
    QLabel* errorLabel() const { return m_error; }
    // Follows the store's state.
    void refresh();

private:
    LegalStore& m_legal;
    QLabel* m_links = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_accept = nullptr;
    QPushButton* m_signOut = nullptr;
};

} // namespace qelt
