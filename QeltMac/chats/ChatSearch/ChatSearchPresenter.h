#pragma once
// Presents the global search window and the conversation picker over the main window
// when the window's state asks for them (Ctrl+F, Ctrl+N, the chat list's buttons).
// A sheet's completion counts only while that sheet is the one presented, so a late
// answer of a picker the user closed neither closes a newer picker nor opens a chat.

#include "ChatSearch/ChatSearchContext.h"
#include "ChatSearch/MacConversationPicker.h"
#include "ChatSearch/MacGlobalSearch.h"
#include "ChatSearch/SheetGate.h"
#include "MainState/MainState.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>

class QWidget;

namespace qelt {

class NewChatPort;

class ChatSearchPresenter final : public QObject {
    Q_OBJECT
public:
    // The sheets are shown over `host`; the context's state must outlive the presenter.
    ChatSearchPresenter(ChatSearchContext context, QWidget* host);
    ~ChatSearchPresenter() override;

    void openSearch();
    void openPicker();
    // Closes whatever is shown (the sign-in ended); late completions then count for nothing.
    void closeAll();

    MacGlobalSearch* searchWindow() const { return m_search; }
    MacConversationPicker* picker() const { return m_picker; }
    NewChatPort* pickerStore() const { return m_pickerStore.get(); }

private:
    void handle(MainState::Request request);
    void pickerDone(SheetGate::Ticket ticket, std::optional<ChatRoute> route);
    void dropPicker();

    ChatSearchContext m_context;
    QPointer<QWidget> m_host;
    QPointer<MacGlobalSearch> m_search;
    QPointer<MacConversationPicker> m_picker;
    std::unique_ptr<NewChatPort> m_pickerStore;
    SheetGate m_pickerGate;
};

} // namespace qelt
