/*
 * Shapes sound held as doubles, then turns it into integer samples and file bytes. The biquad's
 * design sets the coefficients that its run method applies to each sample, while the fade, DC and
 * level functions rewrite a whole waveform in place. Levelling belongs after filtering and fading,
 * since both can move the peak, and just before conversion to PCM. The WAV bytes are built in
 * memory and written in one go.
 */
#include "dsp.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace snd {

// Sets coefficients only and leaves the past samples alone, so a sweep can call it between
// samples. q must be above zero.
void biquad::design(double rate, double freq, double q, int kind)
{
    // Stays below half the sample rate, where sin(w) would reach zero: at 44100 Hz the cap is
    // 21609 Hz.
    freq = std::clamp(freq, 10.0, rate * 0.49);
    const double w = two_pi * freq / rate;
    const double cw = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    double b0 = 0, b1 = 0, b2 = 0;
    switch (kind) {
    case 0:
        b0 = (1.0 - cw) / 2.0;
        b1 = 1.0 - cw;
        b2 = b0;
        break;
    case 1:
        b0 = (1.0 + cw) / 2.0;
        b1 = -(1.0 + cw);
        b2 = b0;
        break;
    default:
        b0 = alpha;
        b1 = 0.0;
        b2 = -alpha;
        break;
    }
    // Dividing by a0 here lets run() work without a division per sample.
    b0_ = b0 / a0;
    b1_ = b1 / a0;
    b2_ = b2 / a0;
    a1_ = -2.0 * cw / a0;
    a2_ = (1.0 - alpha) / a0;
}

void fade_edges(waveform &s, std::size_t in, std::size_t out)
{
    const std::size_t n = s.size();
    in = std::min(in, n);
    out = std::min(out, n);
    // The gain starts at 0 and is 0.5 halfway; sample `in` is the first left untouched. A zero
    // length skips the loop and its division.
    for (std::size_t i = 0; i < in; ++i) {
        s[i] *= 0.5 - 0.5 * std::cos(pi * static_cast<double>(i) / static_cast<double>(in));
    }
    for (std::size_t i = 0; i < out; ++i) {
        s[n - 1 - i] *= 0.5 - 0.5 * std::cos(pi * static_cast<double>(i) / static_cast<double>(out));
    }
}

void dc_block(waveform &s, double rate)
{
    // At 44100 Hz r is about 0.9983. A constant input cancels in v - x1, and what remains in y1
    // shrinks by r each sample.
    const double r = 1.0 - two_pi * 12.0 / rate;
    double x1 = 0, y1 = 0;
    for (double &v : s) {
        const double y = v - x1 + r * y1;
        x1 = v;
        y1 = y;
        v = y;
    }
}

void normalize(waveform &s, double peak_db)
{
    double peak = 0;
    for (double v : s) {
        peak = std::max(peak, std::fabs(v));
    }
    // Silent or empty input is left as it is, avoiding a division by zero.
    if (peak <= 0) {
        return;
    }
    // For -20 dB and a measured peak of 0.5, the gain is 0.1 / 0.5 = 0.2.
    const double gain = std::pow(10.0, peak_db / 20.0) / peak;
    for (double &v : s) {
        v *= gain;
    }
}

std::vector<std::int16_t> to_pcm16(const waveform &s)
{
    std::vector<std::int16_t> out(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Clamping comes before the narrowing cast, so 1.5 becomes 32767 instead of wrapping. The
        // range is symmetric: -32768 is not produced.
        out[i] = static_cast<std::int16_t>(std::clamp(std::lround(s[i] * 32767.0), -32767L, 32767L));
    }
    return out;
}

std::vector<std::int8_t> to_pcm8(const waveform &s)
{
    std::vector<std::int8_t> out(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        out[i] = static_cast<std::int8_t>(std::clamp(std::lround(s[i] * 127.0), -127L, 127L));
    }
    return out;
}

namespace {
// Low byte first, as RIFF requires; bits above the lowest 16 are dropped.
void put16(std::vector<std::uint8_t> &b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v & 0xff));
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}
void put32(std::vector<std::uint8_t> &b, std::uint32_t v)
{
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}
// The tag must have at least four characters; its terminator is not written.
void put_tag(std::vector<std::uint8_t> &b, const char *tag)
{
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<std::uint8_t>(tag[i]));
    }
}
}   // namespace

std::vector<std::uint8_t> wav_bytes(const std::vector<std::int16_t> &pcm, int rate)
{
    const auto data_size = static_cast<std::uint32_t>(pcm.size() * 2);
    std::vector<std::uint8_t> b;
    b.reserve(44 + data_size);
    put_tag(b, "RIFF");
    // Counts everything after this field: three samples make 6 data bytes, 42 here and 50 in the
    // whole file.
    put32(b, 36 + data_size);
    put_tag(b, "WAVE");
    put_tag(b, "fmt ");
    put32(b, 16);
    put16(b, 1);   // PCM
    put16(b, 1);   // mono
    put32(b, static_cast<std::uint32_t>(rate));
    // Bytes per second, at two bytes per mono sample.
    put32(b, static_cast<std::uint32_t>(rate) * 2);
    put16(b, 2);    // block align
    put16(b, 16);   // bits per sample
    put_tag(b, "data");
    put32(b, data_size);
    for (std::int16_t v : pcm) {
        put16(b, static_cast<std::uint16_t>(v));
    }
    return b;
}

void write_file(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) {
        throw std::runtime_error("cannot write " + path);
    }
    f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) {
        throw std::runtime_error("write failed: " + path);
    }
}

}   // namespace snd
