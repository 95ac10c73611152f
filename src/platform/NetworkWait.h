#pragma once

#include <functional>

namespace db {

// While one lives, a connection that waits for a database server asks it about ten times a
// second whether to go on waiting; false gives the wait up, and the connection fails with
// "已取消". A window sets one while it waits, so that it repaints and hears its 取消.
// Without one a connection waits up to its time-out.
class NetworkWait {
public:
    explicit NetworkWait(std::function<bool()> keepWaiting);
    ~NetworkWait();
    NetworkWait(const NetworkWait &) = delete;
    NetworkWait &operator=(const NetworkWait &) = delete;

    static bool active();
    // True when no wait is set, or when the one set says go on.
    static bool keepWaiting();

private:
    std::function<bool()> m_previous;
};

}  // namespace db
