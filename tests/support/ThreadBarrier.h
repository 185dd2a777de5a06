#pragma once

#include <atomic>
#include <thread>

// A reusable meeting point for a fixed number of threads: none leaves arriveAndWait() until all have
// arrived, so that the work each starts next really overlaps. Spins, yielding, instead of sleeping:
// a sleeping thread would wake too late to overlap anything.
class ThreadBarrier
{
public:
    explicit ThreadBarrier (int numThreads) : parties (numThreads) {}

    void arriveAndWait()
    {
        const int round = generation.load();
        if (waiting.fetch_add (1) + 1 == parties)
        {
            waiting.store (0);
            generation.fetch_add (1);
            return;
        }
        while (generation.load() == round)
            std::this_thread::yield();
    }

private:
    const int parties;
    std::atomic<int> waiting { 0 };
    std::atomic<int> generation { 0 };
};
