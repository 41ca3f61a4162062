/*
 * Synthesizes the instrument and drum samples that song texts refer to by name. Each voice fills a
 * waveform and hands it to finish, which levels it and converts it to 8-bit data with its loop
 * points. Sustained voices are an attack followed by a loop of whole cycles, with the envelope
 * settled before the loop starts, so its end joins its beginning. Plucks, bells and drums pass a
 * loop length of 0 and play once. sample_library maps names to these functions, so a voice is
 * computed when a song asks for it.
 */
#include "instruments.h"

#include "dsp.h"

#include <algorithm>

namespace snd {
namespace {

// A note of period p plays at clock / (2 * p) samples per second: 214 is C-3, about 16574 Hz, and
// 113 is B-3, about 31388 Hz. Drums use these rates so that their times and frequencies are real
// at those notes.
constexpr double paula_clock = 7093789.2;   // PAL Amiga clock
const double rate_c3 = paula_clock / (2.0 * 214.0);
const double rate_b3 = paula_clock / (2.0 * 113.0);

// Sum of harmonics of a wave whose cycle is `cycle` samples long.
double harmonics(double i, double cycle, const std::vector<double> &h)
{
    double v = 0;
    for (std::size_t k = 0; k < h.size(); ++k) {
        v += h[k] * std::sin(two_pi * static_cast<double>(k + 1) * i / cycle);
    }
    return v;
}

// Smooth 1 -> 0 over n samples, reaching exactly 0 (so the loop that follows
// sees constant parameters).
double fall(std::size_t i, std::size_t n, double power)
{
    // Past n the base would be negative, and a fractional power of that is NaN. Before it,
    // fall(2000, 4000, 2.0) is 0.5 squared, 0.25.
    if (i >= n) {
        return 0.0;
    }
    return std::pow(1.0 - static_cast<double>(i) / static_cast<double>(n), power);
}

mod_sample finish(waveform s, std::size_t loop_start, std::size_t loop_length)
{
    // Only one-shots are faded and padded to the even length mod_bytes demands. Fading the end of
    // a looped voice would put a dip in every pass, so those voices must bring an even length
    // themselves.
    if (loop_length == 0) {
        fade_edges(s, 4, std::min<std::size_t>(64, s.size() / 4));
        if (s.size() % 2) {
            s.push_back(0.0);
        }
    }
    normalize(s, -0.3);
    mod_sample m;
    m.data = to_pcm8(s);
    m.loop_start = loop_start;
    m.loop_length = loop_length;
    return m;
}

// Electric-piano-like FM tone: bright strike, mellow tail, quiet sustain loop.
mod_sample epiano()
{
    const std::size_t attack = 12000, cycle = 32;
    waveform s(attack + cycle);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double x = static_cast<double>(i);
        // The FM index drops from 3.2 to 0.6 over the first 4000 samples, and the level from 1.0
        // to 0.12 over 12000. Both are flat from there on, so the last 32 samples can repeat.
        const double index = 0.6 + 2.6 * fall(i, attack / 3, 2.0);
        const double amp = 0.12 + 0.88 * fall(i, attack, 2.2);
        const double ph = two_pi * x / static_cast<double>(cycle);
        s[i] = amp * std::sin(ph + index * std::sin(ph) + 0.25 * index * std::sin(2.0 * ph));
    }
    for (std::size_t i = 0; i < 6; ++i) {
        s[i] *= static_cast<double>(i) / 6.0;
    }
    return finish(std::move(s), attack, cycle);
}

// Soft flute-ish lead: mostly fundamental, a breath of upper partials.
mod_sample flute()
{
    const std::size_t attack = 1200, cycle = 32;
    waveform s(attack + cycle);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double bright = fall(i, attack, 1.5);
        const double amp = std::min(1.0, static_cast<double>(i) / 500.0);
        // The loop starts at sample 1200, in mid-cycle. That still joins, because 32 samples are
        // one full cycle from any starting phase.
        s[i] = amp * harmonics(static_cast<double>(i), cycle,
                               {1.0, 0.3 + 0.2 * bright, 0.16, 0.07 + 0.05 * bright, 0.04});
    }
    return finish(std::move(s), attack, cycle);
}

// Music-box bell: one-shot, decaying partials on multiples of the cycle.
mod_sample bell()
{
    const std::size_t n = 9000, cycle = 32;
    waveform s(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(i);
        // 8287 Hz is the C-2 playback rate, paula_clock / (2 * 428), so the decay times are
        // seconds at that note and halve an octave up.
        const double t = x / 8287.0;
        s[i] = std::exp(-t / 0.45) * std::sin(two_pi * x / cycle) +
               0.45 * std::exp(-t / 0.12) * std::sin(two_pi * 3.0 * x / cycle) +
               0.25 * std::exp(-t / 0.05) * std::sin(two_pi * 5.0 * x / cycle);
    }
    return finish(std::move(s), 0, 0);
}

// Chord pads: a whole triad (just intonation) in one looped wave, each tone
// doubled 5 to 8 cents sharp (one cycle more per loop) for a slow chorus. Root on a 64-byte cycle.
mod_sample chord_pad(const std::vector<int> &ratios, std::size_t period, int repeats)
{
    // The loop must hold whole cycles of each tone. For the major chord it is 256 * 56 = 14336
    // samples: the root makes 4 * 56 = 224 cycles of 64 samples, and its sharp double 225.
    const std::size_t attack = 3000, loop = period * static_cast<std::size_t>(repeats);
    waveform s(attack + loop);
    const std::vector<double> saw = {1.0, 0.42, 0.22, 0.12, 0.06};
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double x = static_cast<double>(i);
        double v = 0;
        for (int r : ratios) {
            const double cycles = static_cast<double>(r * repeats);
            v += harmonics(x, static_cast<double>(loop) / cycles, saw);
            v += 0.8 * harmonics(x, static_cast<double>(loop) / (cycles + 1.0), saw);
        }
        // The smoothed ramp reaches 1 with no slope left exactly where the loop begins.
        const double u = std::min(1.0, x / static_cast<double>(attack));
        s[i] = v * u * u * (3.0 - 2.0 * u);
    }
    return finish(std::move(s), attack, loop);
}
mod_sample pad_major()
{
    return chord_pad({4, 5, 6}, 256, 56);
}
// The root makes 10 * 22 = 220 cycles in 640 * 22 = 14080 samples, again 64 samples each, so it is
// in tune with pad_major.
mod_sample pad_minor()
{
    return chord_pad({10, 12, 15}, 640, 22);
}

// Round plucked bass on a 128-byte cycle.
mod_sample round_bass()
{
    const std::size_t attack = 4000, cycle = 128;
    waveform s(attack + cycle);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double b = fall(i, attack, 2.0);
        const double amp = 0.55 + 0.45 * fall(i, attack, 1.5);
        s[i] = amp * harmonics(static_cast<double>(i), cycle,
                               {1.0, 0.5 + 0.3 * b, 0.18 + 0.3 * b, 0.06 + 0.2 * b, 0.12 * b});
    }
    for (std::size_t i = 0; i < 8; ++i) {
        s[i] *= static_cast<double>(i) / 8.0;
    }
    return finish(std::move(s), attack, cycle);
}

// Driving saw bass: filter-style brightness falling into a darker sustain.
mod_sample saw_bass()
{
    const std::size_t attack = 3000, cycle = 128;
    waveform s(attack + cycle);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double b = fall(i, attack, 2.5);
        const double cutoff = 5.0 + 20.0 * b;   // in harmonics
        double v = 0;
        for (int k = 1; k <= 28; ++k) {
            const double kk = static_cast<double>(k);
            // Harmonic kk is halved when it equals the cutoff, which falls from 25 to 5. In the
            // sustain, harmonic 10 is down to 1 / (1 + 16), about 0.06.
            const double g = 1.0 / (1.0 + std::pow(kk / cutoff, 4.0));
            v += g / kk * std::sin(two_pi * kk * static_cast<double>(i) / static_cast<double>(cycle));
        }
        s[i] = v * (0.7 + 0.3 * fall(i, attack, 1.5));
    }
    for (std::size_t i = 0; i < 8; ++i) {
        s[i] *= static_cast<double>(i) / 8.0;
    }
    return finish(std::move(s), attack, cycle);
}

// Pulse lead (25% duty) with its edges softened, sustaining.
mod_sample pulse_lead()
{
    const std::size_t attack = 800, cycle = 32;
    std::vector<double> h;
    for (int k = 1; k <= 15; ++k) {
        // Fourier weights of a 25% pulse, in which harmonics 4, 8 and 12 vanish. Stopping at 15
        // stays below half the 32-sample cycle, where aliasing would begin.
        h.push_back(std::sin(pi * k * 0.25) / k * std::exp(-0.03 * k));
    }
    waveform s(attack + cycle);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double amp = std::min(1.0, static_cast<double>(i) / 60.0) * (0.8 + 0.2 * fall(i, attack, 1.0));
        s[i] = amp * harmonics(static_cast<double>(i), cycle, h);
    }
    return finish(std::move(s), attack, cycle);
}

// Short square pluck for arpeggios.
mod_sample square_pluck()
{
    const std::size_t n = 3600, cycle = 32;
    waveform s(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Seconds at C-3; lower notes ring longer in proportion.
        const double t = static_cast<double>(i) / 16574.0;
        const double bright = std::exp(-t / 0.05);
        s[i] = std::exp(-t / 0.11) *
               harmonics(static_cast<double>(i), cycle,
                         {1.0, 0.0, 0.33 * (0.4 + 0.6 * bright), 0.0, 0.2 * bright, 0.0, 0.14 * bright});
    }
    return finish(std::move(s), 0, 0);
}

// The kick's body: a pitch drop from 165 Hz to 45 Hz, with the beater's
// click (band-passed noise around 3 kHz) in its first few milliseconds.
double kick_voice(double t, double &phase, double r, noise_source &noise, biquad &click_band)
{
    const double f = 45.0 + 120.0 * std::exp(-t / 0.035);
    // The pitch changes from sample to sample, so phase is accumulated rather than computed from
    // t. The caller must therefore keep phase and the filter between calls and go through the
    // samples in order.
    phase += two_pi * f / r;
    const double body =
        std::sin(phase) * std::exp(-t / 0.11) + 0.3 * std::sin(phase * 2.0) * std::exp(-t / 0.02);
    return body + 1.4 * click_band.run(noise.bipolar()) * std::exp(-t / 0.0025);
}

mod_sample kick()
{
    const double r = rate_c3;
    // This comes to 5303 samples, an odd count that finish pads to 5304.
    const std::size_t n = static_cast<std::size_t>(0.32 * r);
    waveform s(n);
    double phase = 0;
    noise_source noise(0x6b1c);
    biquad click_band;
    click_band.bandpass(r, 3000.0, 0.9);
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = kick_voice(static_cast<double>(i) / r, phase, r, noise, click_band);
    }
    return finish(std::move(s), 0, 0);
}

mod_sample snare(double decay, double tone_mix, std::uint32_t seed)
{
    const double r = rate_c3;
    // Six decay times take the noise down to exp(-6), about 0.25%. Clearing the low bit makes the
    // length even: the soft snare's 4475 becomes 4474.
    const std::size_t n = static_cast<std::size_t>(decay * 6.0 * r) & ~std::size_t{1};
    waveform s(n);
    noise_source rng(seed);
    biquad bp, hp;
    bp.bandpass(r, 3000.0, 0.7);
    hp.highpass(r, 700.0, 0.7);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / r;
        const double noise = hp.run(bp.run(rng.bipolar()));
        s[i] = 1.6 * noise * std::exp(-t / decay) +
               tone_mix * (std::sin(two_pi * 185.0 * t) + 0.5 * std::sin(two_pi * 330.0 * t)) *
                   std::exp(-t / 0.04);
    }
    return finish(std::move(s), 0, 0);
}
mod_sample hard_snare()
{
    return snare(0.06, 0.6, 0x5a4e);
}
mod_sample soft_snare()
{
    return snare(0.045, 0.3, 0x50f7);
}

mod_sample hat(double decay, std::uint32_t seed)
{
    // Half the B-3 rate leaves room up to about 15.7 kHz, where C-3 would stop near 8.3 kHz,
    // little above the 6.5 kHz filters.
    const double r = rate_b3;
    const std::size_t n = static_cast<std::size_t>(decay * 6.0 * r) & ~std::size_t{1};
    waveform s(n);
    noise_source rng(seed);
    biquad hp1, hp2;
    hp1.highpass(r, 6500.0, 0.7);
    hp2.highpass(r, 6500.0, 0.7);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / r;
        s[i] = hp2.run(hp1.run(rng.bipolar())) * std::exp(-t / decay);
    }
    return finish(std::move(s), 0, 0);
}
mod_sample closed_hat()
{
    return hat(0.026, 0x4a7);
}
mod_sample open_hat()
{
    return hat(0.12, 0x0e4a7);
}

// Downbeat of a new section: the kick with a crash cymbal on top, so one
// drum channel can mark it without losing the kick.
mod_sample kick_crash()
{
    const double r = rate_c3;
    const std::size_t n = static_cast<std::size_t>(1.1 * r) & ~std::size_t{1};
    waveform s(n, 0.0);
    double phase = 0;
    noise_source rng(0xc4a5);
    // The click has its own noise source, seeded as in kick, so the crash drawing from rng does
    // not change the click.
    noise_source click_noise(0x6b1c);
    biquad hp, bp, click_band;
    hp.highpass(r, 3000.0, 0.7);
    bp.bandpass(r, 5500.0, 0.9);
    click_band.bandpass(r, 3000.0, 0.9);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / r;
        const double noise = rng.bipolar();
        s[i] = kick_voice(t, phase, r, click_noise, click_band) +
               (0.55 * hp.run(noise) + 0.5 * bp.run(noise)) * std::exp(-t / 0.35) * std::min(1.0, t / 0.002);
    }
    return finish(std::move(s), 0, 0);
}

// Shaker: noise with a soft swell, for the calm tune.
mod_sample shaker()
{
    const double r = rate_c3;
    const std::size_t n = static_cast<std::size_t>(0.09 * r) & ~std::size_t{1};
    waveform s(n);
    noise_source rng(0x5ea);
    biquad bp;
    bp.bandpass(r, 5200.0, 1.2);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / r;
        // The swell t / 0.015 * exp(1 - t / 0.015) rises from 0 to exactly 1 at 15 ms, then dies
        // away.
        s[i] = bp.run(rng.bipolar()) * (t / 0.015) * std::exp(1.0 - t / 0.015);
    }
    return finish(std::move(s), 0, 0);
}

}   // namespace

const voice_library &sample_library()
{
    // The keys are the names a song's sample lines use, so renaming one breaks the songs that
    // mention it. The entries are functions, not finished samples.
    static const voice_library library = {
        {"epiano", epiano},
        {"flute", flute},
        {"bell", bell},
        {"pad_major", pad_major},
        {"pad_minor", pad_minor},
        {"round_bass", round_bass},
        {"saw_bass", saw_bass},
        {"pulse_lead", pulse_lead},
        {"square_pluck", square_pluck},
        {"kick", kick},
        {"kick_crash", kick_crash},
        {"hard_snare", hard_snare},
        {"soft_snare", soft_snare},
        {"closed_hat", closed_hat},
        {"open_hat", open_hat},
        {"shaker", shaker},
    };
    return library;
}

}   // namespace snd
