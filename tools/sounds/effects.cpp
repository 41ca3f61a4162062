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
    explicit additive_voice(std::vector<double> harmonics) : h_(std::move(harmonics)) {}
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

// Weapon swing: band-passed noise whoosh rising in pitch, then the hit.
waveform thwack()
{
    const double hit = 0.165;
    const std::size_t n = samples(0.27);
    waveform s(n, 0.0);
    noise_source rng(0x7a3c);
    biquad bp;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double u = std::min(1.0, t / hit);
        bp.bandpass(rate, glide(450.0, 3200.0, u), 1.4);
        const double swell = t < hit ? std::pow(std::sin(pi * 0.5 * u), 3.0) : std::exp(-(t - hit) / 0.012);
        s[i] = 1.6 * swell * bp.run(rng.bipolar());
    }
    // The impact: a pitched-down thump, a dull body and a short crack.
    additive_voice thump({1.0, 0.25});
    biquad body, crack;
    body.lowpass(rate, 1800.0, 0.8);
    crack.bandpass(rate, 2300.0, 2.0);
    for (std::size_t i = samples(hit); i < n; ++i) {
        const double t = static_cast<double>(i) / rate - hit;
        const double f = glide(190.0, 55.0, std::min(1.0, t / 0.07));
        const double noise = rng.bipolar();
        s[i] += 0.9 * thump.step(f) * attack_decay(t, 0.0015, 0.045);
        s[i] += 1.1 * body.run(noise) * attack_decay(t, 0.001, 0.022);
        s[i] += 1.3 * crack.run(noise) * attack_decay(t, 0.0005, 0.007);
    }
    return s;
}

// Footstep / landing: a soft low bump, short enough to repeat while running.
waveform thud()
{
    const std::size_t n = samples(0.10);
    waveform s(n);
    additive_voice v({1.0, 0.2});
    noise_source rng(0x0f00);
    biquad lp;
    lp.lowpass(rate, 380.0, 0.7);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double f = glide(120.0, 50.0, std::min(1.0, t / 0.06));
        s[i] = v.step(f) * attack_decay(t, 0.003, 0.03) + 2.2 * lp.run(rng.bipolar()) * attack_decay(t, 0.001, 0.012);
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

// Charging: a soft shimmering rise, repeated every ~90 ms while held, so it
// has rounded edges and no hard transient.
waveform charge()
{
    const std::size_t n = samples(0.11);
    waveform s(n);
    additive_voice a({1.0, 0.35});
    additive_voice b({1.0});
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double u = t / 0.11;
        const double f = glide(1050.0, 1480.0, u);
        const double env = std::sin(pi * u) * std::sin(pi * u) * (1.0 - 0.35 * u);
        const double trem = 0.75 + 0.25 * std::sin(two_pi * 45.0 * t);
        s[i] = env * trem * (a.step(f) + 0.5 * b.step(f * 2.003));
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
    static constexpr std::array<double, 16> partial_ratios = {1.000, 1.483, 1.932, 2.546, 2.917, 3.412, 3.986, 4.521,
                                                              5.273, 5.912, 6.748, 7.603, 8.520, 9.810, 11.24, 12.95};
    const double f0 = 104.0;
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

} // namespace

const std::vector<sound_effect> &effect_list()
{
    static const std::vector<sound_effect> effects = {
        {"jump", jump, -4.5}, {"superjump", superjump, -4.0}, {"thwack", thwack, -3.5}, {"thud", thud, -9.0},
        {"duck", duck, -5.0}, {"charge", charge, -6.5},       {"gong", gong, -7.0},     {"menuitem", menuitem, -6.0},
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

} // namespace snd
