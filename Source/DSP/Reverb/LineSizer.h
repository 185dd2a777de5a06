#pragma once

#include "ModulatedAllpass.h"
#include "NestedAllpass.h"
#include "ReverbAllpass.h"
#include "ReverbDelay.h"

// Lets one walk over a stage's lines serve both allocation for the largest room and the lengths for the
// current one; only the allocating walk may touch the heap.
class LineSizer
{
public:
    enum Action
    {
        allocate,
        setLength
    };

    explicit LineSizer (Action a) noexcept
        : action (a)
    {
    }

    void operator() (ReverbDelay& line, int length) const
    {
        if (action == allocate)
            line.allocate (length);
        else
            line.setLength (length);
    }

    void operator() (ReverbAllpass& allpass, int length) const
    {
        if (action == allocate)
            allpass.allocate (length);
        else
            allpass.setLength (length);
    }

    void operator() (ModulatedAllpass& allpass, int length, int depth) const
    {
        if (action == allocate)
        {
            allpass.allocate (length, depth);
            return;
        }
        allpass.setLength (length);
        allpass.setDepth (depth);
    }

    void operator() (NestedAllpass& allpass, int inner, int depth, int second, int third) const
    {
        if (action == allocate)
            allpass.allocate (inner, depth, second, third);
        else
            allpass.setLengths (inner, depth, second, third);
    }

private:
    Action action;
};
