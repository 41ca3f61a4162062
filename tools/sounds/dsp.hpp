// Small deterministic DSP kit shared by the effect and instrument synthesizers.
// Everything runs in double precision and is quantized once at the end, so the
// same build always writes the same bytes.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace snd {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

using Signal = std::vector<double>;

// xorshift32 with a fixed seed: our only source of noise.
class Rng {
public:
    explicit Rng(std::uint32_t seed) : state_(seed ? seed : 0x9e3779b9u) {}
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Uniform in [-1, 1).
    double bipolar() { return static_cast<double>(next() >> 8) / 8388608.0 - 1.0; }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 8) / 16777216.0; }

private:
    std::uint32_t state_;
};

// RBJ biquad; coefficients may be changed every sample for sweeps.
class Biquad {
public:
    void lowpass(double rate, double freq, double q) { design(rate, freq, q, 0); }
    void highpass(double rate, double freq, double q) { design(rate, freq, q, 1); }
    void bandpass(double rate, double freq, double q) { design(rate, freq, q, 2); }
    double run(double x) {
        const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    void design(double rate, double freq, double q, int kind);
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Exponential glide from a to b as t goes 0..1.
inline double glide(double a, double b, double t) { return a * std::pow(b / a, t); }

// Raised-cosine fade in over the first `in` samples and out over the last `out`.
void fade_edges(Signal& s, std::size_t in, std::size_t out);

// Remove DC with a gentle one-pole high-pass (~12 Hz).
void dc_block(Signal& s, double rate);

// Scale so the peak sits at `peak_db` dBFS.
void normalize(Signal& s, double peak_db);

std::vector<std::int16_t> to_pcm16(const Signal& s);
std::vector<std::int8_t> to_pcm8(const Signal& s);

// Mono 16-bit PCM RIFF/WAVE.
std::vector<std::uint8_t> wav_bytes(const std::vector<std::int16_t>& pcm, int rate);

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace snd
