#include "ComposerBar/ComposerState.h"

namespace qelt {

void ComposerState::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT textChanged(m_text);
}

void ComposerState::setSelection(ComposerSelection selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    Q_EMIT selectionChanged();
}

void ComposerState::requestFocus()
{
    ++m_focusTick;
    Q_EMIT focusTickChanged(m_focusTick);
}

} // namespace qelt
