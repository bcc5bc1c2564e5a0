#pragma once
// The container's port to the main window's state: its sign-out reset reaches the
// one state the window shows, whether or not a window exists.

#include "MainState/MainState.h"
#include "Services/ServicePorts.h"

namespace qelt {

class MainStateLink final : public MainStatePort {
public:
    // The state outlives the container.
    explicit MainStateLink(MainState& state) : m_state(state) {}
    void reset() override { m_state.reset(); }
    void open(const ChatRoute& route) override { m_state.open(route); }
    void writeInOpenChat() override { m_state.send(MainState::Request::writeInChat); }

private:
    MainState& m_state;
};

} // namespace qelt
