#include "measure.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fftw3.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "audio.h"
#include "stream.h"
#include "zel/text.h"

namespace zel::tool {

namespace {

constexpr double kLowHz = 20.0;
constexpr double kHighHz = 20000.0;
constexpr int kImpulseFrames = 65536;

// FFTW plans and buffers, released on every way out.
struct Fft {
    explicit Fft(int n) : size(n) {
        in = fftw_alloc_real(static_cast<size_t>(n));
        out = fftw_alloc_complex(static_cast<size_t>(n / 2 + 1));
        if (!in || !out) throw Error("out of memory for the FFT");
        plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
        if (!plan) throw Error("cannot plan the FFT");
    }
    ~Fft() {
        if (plan) fftw_destroy_plan(plan);
        fftw_free(in);
        fftw_free(out);
    }
    int size;
    double* in = nullptr;
    fftw_complex* out = nullptr;
    fftw_plan plan = nullptr;
};

std::string numberText(double v) {
    std::string s;
    appendGeneral9(s, v);
    return s;
}

std::string hzText(double hz) {
    if (hz >= 1000.0) return numberText(hz / 1000.0) + "k";
    return numberText(hz);
}

struct Frame {
    double left, top, right, bottom;
    double lowDb, highDb;
    double x(double hz) const { return left + (right - left) * std::log(hz / kLowHz) / std::log(kHighHz / kLowHz); }
    double y(double db) const { return top + (bottom - top) * (highDb - db) / (highDb - lowDb); }
};

void chooseRange(const Response& r, const PlotStyle& style, double& low, double& high) {
    if (style.range > 0.0) {
        low = -style.range;
        high = style.range;
        return;
    }
    double lo = 0.0, hi = 0.0;
    for (const auto& ch : r.levels)
        for (double v : ch)
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
    high = std::clamp(std::ceil((hi + 1.0) / 6.0) * 6.0, 12.0, 60.0);
    low = std::clamp(std::floor((lo - 1.0) / 6.0) * 6.0, -60.0, -12.0);
}

void setColour(cairo_t* cr, size_t channel) {
    static constexpr double kColours[][3] = {
        {0.12, 0.47, 0.71}, {0.90, 0.42, 0.05}, {0.17, 0.63, 0.17}, {0.84, 0.15, 0.16}, {0.58, 0.40, 0.74}};
    const auto& c = kColours[channel % 5];
    cairo_set_source_rgb(cr, c[0], c[1], c[2]);
}

void drawText(cairo_t* cr, const std::string& text, double x, double y, double alignX) {
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    cairo_move_to(cr, x - ext.width * alignX - ext.x_bearing, y);
    cairo_show_text(cr, text.c_str());
}

bool sameCurve(const std::vector<double>& a, const std::vector<double>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (std::fabs(a[i] - b[i]) > 0.01 && !(std::isinf(a[i]) && a[i] == b[i])) return false;
    return a.size() == b.size();
}

// Cairo and fontconfig keep font caches for the life of the process; hand them back at exit so that leak
// checkers see only real leaks.
void releaseFontCachesAtExit() {
    static const bool registered = [] {
        std::atexit([] {
            cairo_debug_reset_static_data();
            FcFini();
        });
        return true;
    }();
    (void)registered;
}

void drawPlot(cairo_t* cr, const Response& r, const PlotStyle& style) {
    releaseFontCachesAtExit();
    const double w = style.width, h = style.height;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    Frame f{64.0, 48.0, w - 32.0, h - 48.0, 0.0, 0.0};
    chooseRange(r, style, f.lowDb, f.highDb);

    // Title.
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_font_size(cr, 16.0);
    drawText(cr, style.title, w / 2.0, 28.0, 0.5);

    // Frequency grid: every 1-2-...-9 step, labels on 2 and 5 steps of each decade.
    cairo_set_font_size(cr, 11.0);
    cairo_set_line_width(cr, 1.0);
    for (double decade = 10.0; decade <= 10000.0; decade *= 10.0) {
        for (int k = 1; k <= 9; ++k) {
            const double hz = decade * k;
            if (hz < kLowHz || hz > kHighHz) continue;
            const bool major = k == 1 || k == 2 || k == 5;
            cairo_set_source_rgb(cr, major ? 0.78 : 0.9, major ? 0.78 : 0.9, major ? 0.78 : 0.9);
            cairo_move_to(cr, std::round(f.x(hz)) + 0.5, f.top);
            cairo_line_to(cr, std::round(f.x(hz)) + 0.5, f.bottom);
            cairo_stroke(cr);
            if (major) {
                cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
                drawText(cr, hzText(hz), f.x(hz), f.bottom + 16.0, 0.5);
            }
        }
    }
    cairo_set_source_rgb(cr, 0.78, 0.78, 0.78);
    cairo_move_to(cr, std::round(f.x(kHighHz)) + 0.5, f.top);
    cairo_line_to(cr, std::round(f.x(kHighHz)) + 0.5, f.bottom);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    drawText(cr, "20k", f.x(kHighHz), f.bottom + 16.0, 0.5);
    drawText(cr, "Hz", (f.left + f.right) / 2.0, f.bottom + 34.0, 0.5);

    // Level grid.
    const double step = (f.highDb - f.lowDb) > 72.0 ? 12.0 : 6.0;
    for (double db = std::ceil(f.lowDb / step) * step; db <= f.highDb + 1e-9; db += step) {
        const bool zero = std::fabs(db) < 1e-9;
        const double grey = zero ? 0.45 : 0.82;
        cairo_set_source_rgb(cr, grey, grey, grey);
        cairo_move_to(cr, f.left, std::round(f.y(db)) + 0.5);
        cairo_line_to(cr, f.right, std::round(f.y(db)) + 0.5);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        drawText(cr, (db > 0 ? "+" : "") + numberText(db), f.left - 8.0, f.y(db) + 4.0, 1.0);
    }
    drawText(cr, "dB", f.left - 8.0, f.top - 10.0, 1.0);

    // Curves, clipped to the frame. Outputs with the same response share one curve and one legend entry.
    std::vector<std::vector<size_t>> groups;
    for (size_t c = 0; c < r.levels.size(); ++c) {
        bool placed = false;
        for (auto& g : groups)
            if (sameCurve(r.levels[g.front()], r.levels[c])) {
                g.push_back(c);
                placed = true;
                break;
            }
        if (!placed) groups.push_back({c});
    }
    cairo_save(cr);
    cairo_rectangle(cr, f.left, f.top, f.right - f.left, f.bottom - f.top);
    cairo_clip(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (size_t g = 0; g < groups.size(); ++g) {
        const auto& levels = r.levels[groups[g].front()];
        setColour(cr, g);
        cairo_set_line_width(cr, g == 0 ? 3.0 : 2.0);
        bool started = false;
        for (size_t i = 0; i < r.frequencies.size(); ++i) {
            const double db = std::clamp(levels[i], f.lowDb - 40.0, f.highDb + 40.0);
            if (!std::isfinite(db)) continue;
            const double x = f.x(r.frequencies[i]), y = f.y(db);
            if (!started)
                cairo_move_to(cr, x, y);
            else
                cairo_line_to(cr, x, y);
            started = true;
        }
        cairo_stroke(cr);
    }
    cairo_restore(cr);

    // Frame and legend.
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, f.left + 0.5, f.top + 0.5, f.right - f.left - 1.0, f.bottom - f.top - 1.0);
    cairo_stroke(cr);
    double lx = f.right - 12.0;
    for (size_t g = groups.size(); g-- > 0;) {
        std::string label = "Out ";
        for (size_t k = 0; k < groups[g].size(); ++k) label += (k ? ", " : "") + std::to_string(groups[g][k] + 1);
        cairo_text_extents_t ext;
        cairo_text_extents(cr, label.c_str(), &ext);
        lx -= ext.x_advance;
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        cairo_move_to(cr, lx, f.top + 18.0);
        cairo_show_text(cr, label.c_str());
        setColour(cr, g);
        cairo_set_line_width(cr, 3.0);
        cairo_move_to(cr, lx - 26.0, f.top + 14.0);
        cairo_line_to(cr, lx - 6.0, f.top + 14.0);
        cairo_stroke(cr);
        lx -= 40.0;
    }
}

void checkSurface(cairo_surface_t* s, const std::string& path) {
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        const std::string why = cairo_status_to_string(cairo_surface_status(s));
        cairo_surface_destroy(s);
        throw Error("cannot draw '" + path + "': " + why);
    }
}

}  // namespace

Response measureResponse(Host& host, double impulseLevel, double settleSeconds, int onlyInput, int points) {
    const double rate = host.sampleRate();
    const int64_t settle = static_cast<int64_t>(std::max(0.0, settleSeconds) * rate);
    Audio input;
    input.sampleRate = static_cast<int>(rate);
    input.channels = std::max(1, host.numInputs());
    input.samples.assign(static_cast<size_t>(settle + kImpulseFrames) * static_cast<size_t>(input.channels), 0.0f);
    for (int c = 0; c < input.channels; ++c)
        if (onlyInput < 0 || c == onlyInput)
            input.samples[static_cast<size_t>(settle * input.channels + c)] = static_cast<float>(impulseLevel);
    const Audio out = processAudio(host, input);

    Response r;
    r.sampleRate = rate;
    const double top = std::min(kHighHz, rate * 0.4999);
    for (int i = 0; i < points; ++i)
        r.frequencies.push_back(kLowHz * std::pow(top / kLowHz, static_cast<double>(i) / (points - 1)));

    Fft fft(kImpulseFrames);
    for (int c = 0; c < out.channels; ++c) {
        for (int i = 0; i < kImpulseFrames; ++i)
            fft.in[i] = out.samples[static_cast<size_t>((settle + i) * out.channels + c)] / impulseLevel;
        fftw_execute(fft.plan);
        std::vector<double> bins(static_cast<size_t>(kImpulseFrames / 2 + 1));
        for (size_t k = 0; k < bins.size(); ++k)
            bins[k] = 20.0 * std::log10(std::max(1e-15, std::hypot(fft.out[k][0], fft.out[k][1])));
        r.bins.push_back(std::move(bins));
    }
    r.binHz = rate / kImpulseFrames;
    for (size_t c = 0; c < r.bins.size(); ++c) {
        std::vector<double> levels;
        for (double hz : r.frequencies) levels.push_back(levelAt(r, c, hz));
        r.levels.push_back(std::move(levels));
    }
    return r;
}

double levelAt(const Response& r, size_t channel, double hz) {
    if (channel >= r.bins.size() || r.bins[channel].size() < 2 || !(hz >= 0.0)) return std::nan("");
    const auto& bins = r.bins[channel];
    const double pos = hz / r.binHz;
    const size_t k = std::min(static_cast<size_t>(pos), bins.size() - 2);
    const double t = std::min(1.0, pos - static_cast<double>(k));
    return bins[k] * (1.0 - t) + bins[k + 1] * t;
}

void writeResponsePng(const std::string& path, const Response& r, const PlotStyle& style) {
    OutputFile out(path);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, style.width, style.height);
    checkSurface(surface, path);
    cairo_t* cr = cairo_create(surface);
    drawPlot(cr, r, style);
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(surface, out.tempPath().c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) throw Error("cannot write '" + path + "': " + cairo_status_to_string(status));
    out.commit();
}

void writeResponseSvg(const std::string& path, const Response& r, const PlotStyle& style) {
    OutputFile out(path);
    cairo_surface_t* surface = cairo_svg_surface_create(out.tempPath().c_str(), style.width, style.height);
    checkSurface(surface, path);
    cairo_t* cr = cairo_create(surface);
    drawPlot(cr, r, style);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) throw Error("cannot write '" + path + "': " + cairo_status_to_string(status));
    out.commit();
}

std::string responseCsv(const Response& r) {
    std::string out = "frequency_hz";
    for (size_t c = 0; c < r.levels.size(); ++c) out += ",out" + std::to_string(c + 1) + "_db";
    out += "\n";
    for (size_t i = 0; i < r.frequencies.size(); ++i) {
        appendFixed(out, r.frequencies[i], 2);
        for (const auto& ch : r.levels) {
            out += ",";
            appendFixed(out, ch[i], 3);
        }
        out += "\n";
    }
    return out;
}

}  // namespace zel::tool
