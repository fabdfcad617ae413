#ifndef RXRING_H
#define RXRING_H

// The serial channel's receive ring: one writer (the GUI thread's receive
// slot moves head), one reader (the manager thread moves tail). Each side
// publishes its index with release and reads the other's with acquire. One
// slot stays free, so 4095 bytes fit.

#include <atomic>
#include <cstdint>

class RxRing
{
public:
    static constexpr int Capacity = 4096;

    // Producer side. Stores all n bytes or none (a truncated frame in the ring
    // would corrupt the next one too).
    bool Push(const uint8_t* data, int n)
    {
        const int h = head.load(std::memory_order_relaxed);
        const int t = tail.load(std::memory_order_acquire);
        const int used = h >= t ? h - t : h + Capacity - t;
        if (n < 0 || n > Capacity - 1 - used)
            return false;
        int pos = h;
        for (int i = 0; i < n; ++i) {
            buffer[pos] = data[i];
            pos = (pos + 1) % Capacity;
        }
        head.store(pos, std::memory_order_release);
        return true;
    }

    // Producer side: everything received so far is to be dropped by the
    // consumer at its next access (a new connection starts with an empty ring).
    void DiscardPending()
    {
        discardMark.store(head.load(std::memory_order_relaxed), std::memory_order_relaxed);
        discardRequested.store(true, std::memory_order_release);
    }

    // Producer side: free space.
    int Free() const
    {
        const int h = head.load(std::memory_order_relaxed);
        const int t = tail.load(std::memory_order_acquire);
        const int used = h >= t ? h - t : h + Capacity - t;
        return Capacity - 1 - used;
    }

    // Consumer side.
    bool Empty() { return Count() == 0; }

    int Count()
    {
        applyDiscard();
        const int h = head.load(std::memory_order_acquire);
        const int t = tail.load(std::memory_order_relaxed);
        return h >= t ? h - t : h + Capacity - t;
    }

    // Byte at offset from tail; offset must be below Count().
    uint8_t Peek(int offset)
    {
        const int t = tail.load(std::memory_order_relaxed);
        return buffer[(t + offset) % Capacity];
    }

    bool Pop(uint8_t* out)
    {
        if (Count() == 0)
            return false;
        const int t = tail.load(std::memory_order_relaxed);
        *out = buffer[t];
        tail.store((t + 1) % Capacity, std::memory_order_release);
        return true;
    }

    // Takes up to n bytes; returns how many were taken.
    int Take(uint8_t* out, int n)
    {
        const int available = Count();
        if (n > available)
            n = available;
        int t = tail.load(std::memory_order_relaxed);
        for (int i = 0; i < n; ++i) {
            out[i] = buffer[t];
            t = (t + 1) % Capacity;
        }
        tail.store(t, std::memory_order_release);
        return n;
    }

private:
    void applyDiscard()
    {
        if (discardRequested.exchange(false, std::memory_order_acquire))
            tail.store(discardMark.load(std::memory_order_relaxed), std::memory_order_release);
    }

    std::atomic<int> head{0};
    std::atomic<int> tail{0};
    std::atomic<int> discardMark{0};
    std::atomic<bool> discardRequested{false};
    uint8_t buffer[Capacity] = {};
};

#endif
