#pragma once

#include "ReverbDelay.h"
#include "ReverbSizing.h"

// Schroeder all-pass with an optional loss on its delayed path.
class ReverbAllpass
{
public:
    void allocate (int maxLength) { line.allocate (maxLength); }
    void setLength (int n) noexcept { line.setLength (std::max (1, n)); }
    void setFeedback (float g) noexcept { feedback = g; }
    void setDecay (float d) noexcept { decay = d; }
    void clear() noexcept { line.clear(); }
    const ReverbDelay& getLine() const noexcept { return line; }

    float process (float x) noexcept
    {
        const float z = line.tap (line.getLength());
        const float v = reverbSizing::flushDenormal (x + feedback * z);
        line.write (v);
        return decay * z - feedback * v;
    }

private:
    ReverbDelay line;
    float feedback = 0.5f;
    float decay = 1.0f;
};
