#pragma once
// The signed-in account's calls as the container drives them across a sign-out.

namespace qelt {

class CallCenterPort {
public:
    virtual ~CallCenterPort() = default;
    virtual bool hasActiveCall() const = 0;
    virtual void leaveAll() = 0;
    virtual void closeAllWindows() = 0;
};

} // namespace qelt
