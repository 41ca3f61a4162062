// The C library's random numbers as the GNU C library gives them, so that
// the game's sparkles, blinks and drifts (std::rand, seeded or not) run as on
// Linux, and every golden replay gives Linux's trace: the C runtime of
// Windows has a generator of its own. This is glibc's default generator: an
// additive feedback generator over 31 words, r[i] = r[i-31] + r[i-3], seeded
// by the minimal standard generator, its first 310 numbers dropped.
#include <array>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::size_t words = 31;
constexpr std::size_t near_tap = 3;
constexpr std::size_t dropped = 310;
constexpr std::int32_t multiplier = 16807;
constexpr std::int32_t modulus = 2147483647;   // 2^31 - 1
constexpr std::int32_t quotient = modulus / multiplier;
constexpr std::int32_t remainder = modulus % multiplier;

std::array<std::uint32_t, words> ring{};
std::size_t next_index = 0;   // the index of the next word, counted from the seed's first
bool seeded = false;

std::uint32_t next_word()
{
    const std::size_t slot = next_index % words;
    ring[slot] += ring[(next_index - near_tap) % words];   // ring[slot] still holds r[i-31]
    ++next_index;
    return ring[slot];
}

void seed_with(unsigned seed)
{
    std::int32_t word = seed == 0 ? 1 : static_cast<std::int32_t>(seed);
    ring[0] = static_cast<std::uint32_t>(word);
    for (std::size_t i = 1; i < words; ++i) {
        // word = word * 16807 mod (2^31 - 1), without overflow (Schrage's method)
        word = multiplier * (word % quotient) - remainder * (word / quotient);
        if (word < 0) {
            word += modulus;
        }
        ring[i] = static_cast<std::uint32_t>(word);
    }
    // r[31..33] repeat r[0..2], which their slots already hold.
    next_index = words + near_tap;
    for (std::size_t i = 0; i < dropped; ++i) {
        next_word();
    }
    seeded = true;
}

}   // namespace

extern "C" {

void srand(unsigned seed)
{
    seed_with(seed);
}

int rand(void)
{
    if (!seeded) {
        seed_with(1);
    }
    return static_cast<int>(next_word() >> 1);
}
}
