// The tools' one source of noise: a fixed-seed generator, so every run of a
// generator makes the same bytes.
#pragma once

#include <cstdint>

// Marsaglia's xorshift32; a zero seed, which would give only zeros, starts from 1.
class xorshift32 {
public:
    explicit xorshift32(std::uint32_t seed) : state(seed != 0 ? seed : 1u)
    {
    }

    // The next number of the sequence, never 0.
    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

private:
    std::uint32_t state;
};
