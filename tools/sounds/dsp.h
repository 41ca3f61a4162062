// Small deterministic DSP kit shared by the effect and instrument synthesizers.
// Everything runs in double precision and is quantized once at the end, so the
// same build always writes the same bytes.
#pragma once

#include <cmath>
#include <cstdint>

#include "xorshift.h"
#include <string>
#include <vector>

namespace snd {

constexpr double pi = 3.14159265358979323846;
constexpr double two_pi = 2.0 * pi;

using waveform = std::vector<double>;

// The tools' fixed-seed generator, read as audio noise: our only source of noise.
class noise_source {
public:
    explicit noise_source(std::uint32_t seed) : generator(seed)
    {
    }
    // Uniform in [-1, 1).
    double bipolar()
    {
        return static_cast<double>(generator.next() >> 8) / 8388608.0 - 1.0;
    }
    // Uniform in [0, 1).
    double unit()
    {
        return static_cast<double>(generator.next() >> 8) / 16777216.0;
    }

private:
    xorshift32 generator;
};

// RBJ biquad; coefficients may be changed every sample for sweeps.
class biquad {
public:
    // Redesigns the filter in place (its state carries on): low-, high- or band-pass at freq Hz.
    void lowpass(double rate, double freq, double q)
    {
        design(rate, freq, q, 0);
    }
    void highpass(double rate, double freq, double q)
    {
        design(rate, freq, q, 1);
    }
    void bandpass(double rate, double freq, double q)
    {
        design(rate, freq, q, 2);
    }
    // Filters one sample.
    double run(double x)
    {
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
inline double glide(double a, double b, double t)
{
    return a * std::pow(b / a, t);
}

// Raised-cosine fade in over the first `in` samples and out over the last `out`.
void fade_edges(waveform &s, std::size_t in, std::size_t out);

// Remove DC with a gentle one-pole high-pass (~12 Hz).
void dc_block(waveform &s, double rate);

// Scale so the peak sits at `peak_db` dBFS.
void normalize(waveform &s, double peak_db);

// Quantizes -1..1 to 16-bit samples, clamping anything beyond.
std::vector<std::int16_t> to_pcm16(const waveform &s);
// Quantizes -1..1 to 8-bit samples, clamping anything beyond.
std::vector<std::int8_t> to_pcm8(const waveform &s);

// The bytes of a mono 16-bit PCM RIFF/WAVE file.
std::vector<std::uint8_t> wav_bytes(const std::vector<std::int16_t> &pcm, int rate);

// Writes the bytes to path, replacing it; throws std::runtime_error on failure.
void write_file(const std::string &path, const std::vector<std::uint8_t> &bytes);

}   // namespace snd
