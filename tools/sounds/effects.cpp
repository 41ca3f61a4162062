#include "effects.h"

#include <algorithm>
#include <array>

namespace snd {
namespace {

constexpr double rate = effect_rate;

std::size_t samples(double seconds)
{
    return static_cast<std::size_t>(std::lround(seconds * rate));
}

// Additive oscillator: keeps its own phase so pitch sweeps stay smooth, and
// drops harmonics that would fold over Nyquist.
class additive_voice {
public:
    explicit additive_voice(std::vector<double> harmonics) : h_(std::move(harmonics))
    {
    }
    double step(double freq)
    {
        double v = 0;
        for (std::size_t k = 0; k < h_.size(); ++k) {
            const double n = static_cast<double>(k + 1);
            if (n * freq > rate * 0.45) {
                break;
            }
            v += h_[k] * std::sin(n * phase_);
        }
        phase_ += two_pi * freq / rate;
        if (phase_ > two_pi) {
            phase_ -= two_pi;
        }
        return v;
    }

private:
    std::vector<double> h_;
    double phase_ = 0;
};

double attack_decay(double t, double attack, double tau)
{
    if (t < attack) {
        return t / attack;
    }
    return std::exp(-(t - attack) / tau);
}

// Normal jump: a quick pulse-ish blip gliding up a sixth-and-a-bit.
waveform jump()
{
    const std::size_t n = samples(0.19);
    waveform s(n);
    additive_voice v({1.0, 0.0, 0.30, 0.0, 0.14, 0.0, 0.07});
    additive_voice sub({1.0});
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double f = glide(290.0, 780.0, std::min(1.0, t / 0.13));
        const double env = attack_decay(t, 0.004, 0.075);
        s[i] = env * (v.step(f) + 0.35 * sub.step(f * 0.5));
    }
    return s;
}

// Super jump: two voices a fifth apart sweeping two and a half octaves,
// with tremolo and a spray of high sparkles on top.
waveform superjump()
{
    const std::size_t n = samples(0.42);
    waveform s(n, 0.0);
    additive_voice a({1.0, 0.45, 0.25, 0.12, 0.06});
    additive_voice b({1.0, 0.3, 0.1});
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double f = glide(210.0, 1250.0, std::min(1.0, t / 0.30));
        const double trem = 1.0 - 0.3 * (0.5 + 0.5 * std::sin(two_pi * 19.0 * t));
        const double env = std::min(1.0, t / 0.012) * (t < 0.26 ? 1.0 : std::exp(-(t - 0.26) / 0.055));
        s[i] = 0.55 * env * trem * (a.step(f) + 0.45 * b.step(f * 1.5));
    }
    noise_source rng(0x5a17);
    for (double start = 0.03; start < 0.36; start += 0.018 + 0.012 * rng.unit()) {
        const double f = 2400.0 + 3600.0 * rng.unit() + 2000.0 * start;
        const double amp = 0.12 + 0.35 * (start / 0.36);
        const std::size_t s0 = samples(start);
        for (std::size_t i = 0; s0 + i < n && i < samples(0.05); ++i) {
            const double t = static_cast<double>(i) / rate;
            s[s0 + i] += amp * std::sin(two_pi * f * t) * attack_decay(t, 0.002, 0.014);
        }
    }
    return s;
}

// Weapon swing, played as the follow-through starts (about 200 ms long): it
// opens with the blade's ring, a bright metallic edge of inharmonic partials
// (2.6 to 8 kHz) that is there from the first sample and dies within about
// 30 ms, under a whoosh that swells as the blade passes, with a bright swish
// at about 60 ms, then trails off as the blade slows. Gently saturated, so it
// is dense rather than peaky and carries over the tunes on small speakers.
waveform thwack()
{
    const double pass = 0.06;
    const std::size_t n = samples(0.22);
    waveform s(n, 0.0);
    noise_source noise(0x7a3c);
    biquad air, swish, edge;
    swish.bandpass(rate, 3800.0, 2.5);
    edge.highpass(rate, 2500.0, 0.7);
    static constexpr std::array<double, 5> ring_hz = {2630.0, 3710.0, 4890.0, 6270.0, 7940.0};
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The air's pitch rises as the blade speeds up and falls as it leaves.
        const double centre = t < pass ? glide(1100.0, 2600.0, t / pass)
                                       : glide(2600.0, 900.0, std::min(1.0, (t - pass) / 0.14));
        air.bandpass(rate, centre, 1.3);
        const double u = std::min(1.0, t / pass);
        const double swell = t < pass ? 0.55 + 0.45 * u * u : std::exp(-(t - pass) / 0.05);
        const double white = noise.bipolar();
        double v = 1.6 * swell * air.run(white);
        // The swish: a short bright burst centred on the pass.
        const double d = (t - pass) / 0.014;
        v += 2.2 * std::exp(-d * d) * swish.run(white);
        // The ring: the blade's edge, struck into motion.
        double ring = 0;
        for (std::size_t k = 0; k < ring_hz.size(); ++k) {
            ring += std::sin(two_pi * ring_hz[k] * t + static_cast<double>(k)) /
                    (1.0 + 0.3 * static_cast<double>(k));
        }
        v += 0.55 * ring * std::exp(-t / 0.011) + 0.9 * edge.run(white) * std::exp(-t / 0.006);
        s[i] = std::tanh(1.6 * v);
    }
    return s;
}

// Footstep / landing: a low bump for weight under a woody knock (damped
// resonances at 330 Hz to 1.9 kHz) and a short click (1-4 kHz), short enough
// to repeat every quarter second while running. The knock and the click are
// what small speakers play, which have nothing under 200 Hz, so they carry it
// over the tunes; saturation keeps the knock dense rather than peaky.
waveform thud()
{
    const std::size_t n = samples(0.10);
    waveform s(n);
    additive_voice v({1.0, 0.2});
    noise_source noise(0x0f00);
    biquad lp, click_band;
    lp.lowpass(rate, 380.0, 0.7);
    click_band.bandpass(rate, 2200.0, 1.1);
    static constexpr std::array<double, 4> knock_hz = {330.0, 610.0, 1040.0, 1870.0};
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double f = glide(120.0, 50.0, std::min(1.0, t / 0.06));
        const double white = noise.bipolar();
        double x =
            v.step(f) * attack_decay(t, 0.003, 0.03) + 2.2 * lp.run(white) * attack_decay(t, 0.001, 0.012);
        x += 3.0 * click_band.run(white) * attack_decay(t, 0.0004, 0.008);
        double knock = 0;
        for (std::size_t k = 0; k < knock_hz.size(); ++k) {
            knock += std::sin(two_pi * knock_hz[k] * t) *
                     std::exp(-t / (0.03 / (1.0 + 0.4 * static_cast<double>(k))));
        }
        x += 0.9 * knock * std::min(1.0, t / 0.001);
        s[i] = std::tanh(1.5 * x);
    }
    return s;
}

// Duck: a short downward blip.
waveform duck()
{
    const std::size_t n = samples(0.12);
    waveform s(n);
    additive_voice v({1.0, 0.0, 0.11, 0.0, 0.04});
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double f = glide(640.0, 250.0, std::min(1.0, t / 0.10));
        s[i] = v.step(f) * attack_decay(t, 0.004, 0.05);
    }
    return s;
}

// Charging: played again every fourth frame (88 ms) for as long as the charged
// strike is held, on whichever channel is free, so it is built for that
// cadence. Each copy lasts two cadences under a raised-cosine (Hann) swell,
// starting and ending at silence, and two copies a cadence apart add up to a
// steady level: the repeats join into one continuous hum instead of a train
// of chirps. The mixer starts a sound at the start of its next 1024-sample
// buffer, so the hum's partials complete whole cycles in one buffer (five for
// the fundamental, 215 Hz, near the tunes' A): however the copies fall, they
// meet in phase. A quiet breathy voice, band-passed noise, sweeps up inside
// each copy for the rising feel; like the hum it stays under 2 kHz.
waveform charge()
{
    constexpr double cadence = 0.088;
    constexpr double mixer_buffer = 1024.0;
    constexpr double hum_hz = 5.0 * rate / mixer_buffer;
    const std::size_t n = samples(2 * cadence);
    waveform s(n);
    additive_voice hum({1.0, 0.8, 0.55, 0.35, 0.2, 0.12, 0.07});
    noise_source noise(0xc4a2);
    biquad breath;
    for (std::size_t i = 0; i < n; ++i) {
        const double u = static_cast<double>(i) / static_cast<double>(n);
        const double swell = std::sin(pi * u) * std::sin(pi * u);
        breath.bandpass(rate, glide(500.0, 1400.0, u), 4.0);
        s[i] = swell * (hum.step(hum_hz) + 0.5 * breath.run(noise.bipolar()));
    }
    return s;
}

// Gong for the scene start: inharmonic partials in slightly detuned pairs
// (the beating gives the shimmer). The middle partials bloom a little after
// the strike, as on a real plate, and the high ones die first.
waveform gong()
{
    const std::size_t n = samples(2.6);
    waveform s(n, 0.0);
    static constexpr std::array<double, 16> partial_ratios = {1.000, 1.483, 1.932, 2.546, 2.917, 3.412,
                                                              3.986, 4.521, 5.273, 5.912, 6.748, 7.603,
                                                              8.520, 9.810, 11.24, 12.95};
    const double f0 = 110.0;   // A, the root of the scene tune
    for (std::size_t k = 0; k < partial_ratios.size(); ++k) {
        const double ratio = partial_ratios[k];
        const double amp = 1.0 / (1.0 + 0.28 * static_cast<double>(k));
        const double tau = 1.5 / std::sqrt(ratio);
        const double bloom = (k >= 2 && k <= 9) ? 0.6 : 0.0;
        const double spread = 0.0008 + 0.0004 * static_cast<double>(k % 4);
        for (double detune : {1.0 - spread, 1.0 + spread}) {
            const double w = two_pi * f0 * ratio * detune / rate;
            for (std::size_t i = 0; i < n; ++i) {
                const double t = static_cast<double>(i) / rate;
                const double env = attack_decay(t, 0.005, tau) * (1.0 - bloom * std::exp(-t / 0.18));
                s[i] += 0.5 * amp * std::sin(w * static_cast<double>(i)) * env;
            }
        }
    }
    // Mallet: a dull, low-passed knock.
    noise_source rng(0x60f6);
    biquad lp;
    lp.lowpass(rate, 900.0, 0.7);
    for (std::size_t i = 0; i < samples(0.06); ++i) {
        const double t = static_cast<double>(i) / rate;
        s[i] += 2.5 * lp.run(rng.bipolar()) * attack_decay(t, 0.002, 0.012);
    }
    // Shimmer: high partials that bloom just after the strike and ring on.
    static constexpr std::array<double, 6> shimmer_ratios = {24.13, 27.71, 31.36, 34.92, 38.47, 42.9};
    for (std::size_t k = 0; k < shimmer_ratios.size(); ++k) {
        const double w = two_pi * f0 * shimmer_ratios[k] / rate;
        const double beat = 2.0 + 0.7 * static_cast<double>(k);
        for (std::size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / rate;
            const double env = (1.0 - std::exp(-t / 0.09)) * std::exp(-t / 0.8) *
                               (0.75 + 0.25 * std::cos(two_pi * beat * t));
            s[i] += 0.07 * env * std::sin(w * static_cast<double>(i));
        }
    }
    fade_edges(s, 0, samples(0.7));
    return s;
}

// Menu move: a crisp, short tick.
waveform menuitem()
{
    const std::size_t n = samples(0.06);
    waveform s(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        s[i] = std::sin(two_pi * 1760.0 * t) * attack_decay(t, 0.0015, 0.016) +
               0.35 * std::sin(two_pi * 3520.0 * t) * attack_decay(t, 0.001, 0.006);
    }
    return s;
}

}   // namespace

const std::vector<sound_effect> &effect_list()
{
    // Peaks of -7 to -10.5 dBFS: the tunes peak near -8 dBFS, and an effect, or
    // a strike and a landing together, must not clip over them. The strike and
    // the footstep are dense, so they stand well over the tunes with lower
    // peaks; the crouch blip sits under the action sounds.
    static const std::vector<sound_effect> effects = {
        {"jump", jump, -7.5},  {"superjump", superjump, -7.0}, {"thwack", thwack, -10.5},
        {"thud", thud, -10.5}, {"duck", duck, -12.0},          {"charge", charge, -12.0},
        {"gong", gong, -8.0},  {"menuitem", menuitem, -7.5},
    };
    return effects;
}

std::vector<std::int16_t> render_effect(const sound_effect &e)
{
    waveform s = e.render();
    dc_block(s, rate);
    fade_edges(s, samples(0.0015), samples(0.008));
    normalize(s, e.peak_db);
    return to_pcm16(s);
}

}   // namespace snd
