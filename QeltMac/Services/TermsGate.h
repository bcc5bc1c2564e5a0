#pragma once
// The rules-acceptance gate over the main interface: while the signed-in user has
// to accept the current rules it covers the interface and takes every click, with
// the links to the rules and one way out, accepting them. It cannot be dismissed.

#include <QtWidgets/QWidget>

class QLabel;
class QPushButton;

namespace qelt {

class LegalStore;

class TermsGate final : public QWidget {
    Q_OBJECT
public:
    // The store outlives the gate.
    TermsGate(LegalStore& legal, QWidget* parent = nullptr);

    QPushButton* acceptButton() const { return m_accept; }
    QLabel* errorLabel() const { return m_error; }
    // Follows the store's state.
    void refresh();

private:
    LegalStore& m_legal;
    QLabel* m_links = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_accept = nullptr;
};

} // namespace qelt
