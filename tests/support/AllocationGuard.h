#pragma once

/** Counts heap allocations and mutex locks made on the current thread while a
    guard is alive. The test binary replaces malloc, operator new and
    pthread_mutex_lock to do the counting, so any library code is caught too. */
class RealtimeGuard
{
public:
    RealtimeGuard();
    ~RealtimeGuard();

    int allocations() const;
    int locks() const;

    RealtimeGuard (const RealtimeGuard&) = delete;
    RealtimeGuard& operator= (const RealtimeGuard&) = delete;

private:
    int allocationsAtStart, locksAtStart;
};
