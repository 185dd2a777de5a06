/*
 * Header-only nested all-pass whose outer feedback runs through a ModulatedAllpass and one or two
 * plain delays. allocate fixes the structure: a positive maxThird selects the three-level path,
 * otherwise process never touches third. setLengths changes lengths and depth only, and leaves the
 * number of levels as allocate set it.
 */
#pragma once

#include "ModulatedAllpass.h"
#include "ReverbDelay.h"

// All-pass whose delay element is an inner (modulated) all-pass followed by a delay; with a third
// delay a middle level wraps the inner pair the same way.
class NestedAllpass
{
public:
    void allocate (int maxInner, int maxDepth, int maxSecond, int maxThird)
    {
        inner.allocate (maxInner, maxDepth);
        second.allocate (maxSecond);
        // third always gets at least one sample of storage, even when the two-level path leaves it
        // unused.
        third.allocate (std::max (1, maxThird));
        threeLevels = maxThird > 0;
    }

    void setLengths (int innerLength, int depth, int secondLength, int thirdLength) noexcept
    {
        inner.setLength (innerLength);
        inner.setDepth (depth);
        second.setLength (std::max (1, secondLength));
        third.setLength (std::max (1, thirdLength));
    }

    void setOuter (float g, float d) noexcept { outerGain = g, outerDecay = d; }
    void setInner (float g, float d) noexcept { innerGain = g, innerDecay = d; }

    void clear() noexcept
    {
        inner.clear();
        second.clear();
        third.clear();
    }

    const ReverbDelay& innerLine() const noexcept { return inner.getLine(); }
    const ReverbDelay& secondLine() const noexcept { return second; }
    const ReverbDelay& thirdLine() const noexcept { return third; }

    float process (float x, float u, float feedbackOffset) noexcept
    {
        if (! threeLevels)
        {
            const float z = second.output();
            const float v = x + outerGain * z;
            // feedbackOffset shifts only the innermost all-pass's feedback; the outer and middle
            // gains stay as set.
            second.write (reverbSizing::flushDenormal (inner.process (v, innerGain + feedbackOffset, innerDecay, u)));
            return outerDecay * z - outerGain * v;
        }

        const float z = third.output();
        const float v = x + outerGain * z;
        // Both delay outputs are read before either line is written this sample, so each level
        // feeds back the previous state and not a value written a moment earlier.
        const float zMiddle = second.output();
        const float vMiddle = v + innerGain * zMiddle;
        third.write (reverbSizing::flushDenormal (innerDecay * zMiddle - innerGain * vMiddle));
        second.write (reverbSizing::flushDenormal (inner.process (vMiddle, innerGain + feedbackOffset, innerDecay, u)));
        return outerDecay * z - outerGain * v;
    }

private:
    ModulatedAllpass inner;
    ReverbDelay second;
    ReverbDelay third;
    bool threeLevels = false;
    float outerGain = 0.5f, outerDecay = 1.0f, innerGain = 0.5f, innerDecay = 1.0f;
};
