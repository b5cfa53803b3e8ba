// A selection of a session (data/search/selection.h) as the session keeps
// it. The session holds the head of its selections' list and, when it
// ends, detaches every selection it still holds, so that deleting the
// selection later never reaches the session that is gone.
#pragma once

class SessionSelection {
public:
    // Unlinks it from its session and forgets the session.
    virtual void DetachFromSession() = 0;

protected:
    ~SessionSelection() = default;
};
