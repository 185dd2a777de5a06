#pragma once

#include <algorithm>
#include <vector>

// Circular delay line: storage fixed by allocate(), length movable within it without losing contents.
class ReverbDelay
{
public:
    void allocate (int maxLength)
    {
        int size = 1;
        while (size < maxLength + 2)
            size <<= 1;
        buffer.assign ((size_t) size, 0.0f);
        mask = size - 1;
        capacity = maxLength;
        writePos = 0;
        length = std::min (length, capacity);
    }

    void setLength (int newLength) noexcept { length = std::clamp (newLength, 0, capacity); }
    int getLength() const noexcept { return length; }
    int getCapacity() const noexcept { return capacity; }

    void clear() noexcept { std::fill (buffer.begin(), buffer.end(), 0.0f); }

    // Storage for block readers: a power-of-two ring, where the next write goes to getWritePosition().
    const float* getStorage() const noexcept { return buffer.data(); }
    int getStorageSize() const noexcept { return mask + 1; }
    int getWritePosition() const noexcept { return writePos; }

    // The sample written k steps ago (k = 1 is the newest).
    float tap (int k) const noexcept { return buffer[(size_t) ((writePos - k) & mask)]; }

    void write (float x) noexcept
    {
        buffer[(size_t) writePos] = x;
        writePos = (writePos + 1) & mask;
    }

    // write() for each of numSamples samples, in at most two runs split where the ring wraps.
    void writeBlock (const float* x, int numSamples) noexcept
    {
        const int size = mask + 1;
        for (int done = 0; done < numSamples;)
        {
            const int run = std::min (numSamples - done, size - writePos);
            std::copy (x + done, x + done + run, buffer.begin() + writePos);
            done += run;
            writePos = (writePos + run) & mask;
        }
    }

    float process (float x) noexcept
    {
        if (length == 0)
            return x;
        const float y = tap (length);
        write (x);
        return y;
    }

    float output() const noexcept { return length == 0 ? 0.0f : tap (length); }

private:
    std::vector<float> buffer = std::vector<float> (2, 0.0f);
    int mask = 1;
    int capacity = 0;
    int writePos = 0;
    int length = 0;
};
