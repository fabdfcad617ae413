#ifndef HANDLEGUARD_H
#define HANDLEGUARD_H

// Guards the lifetime of a device handle that several threads use at once:
// any number of users (a blocking read beside a write) hold it together, and
// an owner that opens, closes or deletes the handle has it alone. An owner
// waits only for the users already inside; new users wait behind it, so a
// reader that asks again at once cannot keep a close out. The names fit
// std::shared_lock (shared use) and std::lock_guard (sole use).

#include <condition_variable>
#include <mutex>

class HandleGuard
{
public:
    void lock_shared()
    {
        std::unique_lock<std::mutex> lock(m);
        wake.wait(lock, [this] { return !owned && ownersWaiting == 0; });
        ++users;
    }

    void unlock_shared()
    {
        {
            std::lock_guard<std::mutex> lock(m);
            --users;
        }
        wake.notify_all();
    }

    void lock()
    {
        std::unique_lock<std::mutex> lock(m);
        ++ownersWaiting;
        wake.wait(lock, [this] { return !owned && users == 0; });
        --ownersWaiting;
        owned = true;
    }

    void unlock()
    {
        {
            std::lock_guard<std::mutex> lock(m);
            owned = false;
        }
        wake.notify_all();
    }

private:
    std::mutex m;
    std::condition_variable wake;
    int users = 0;
    int ownersWaiting = 0;
    bool owned = false;
};

#endif
