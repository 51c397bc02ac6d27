// The response plot: grid, curves at rest, the band of movement of dynamic bands, legend and title.
#include "plot.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "output_file.h"
#include "zel/text.h"

namespace zel::tool {

namespace {

// Draws a measured response on a cairo surface and writes it out as PNG or SVG. Both writers open
// an OutputFile first, let drawPlot() paint a surface of their own kind, pass the encoded bytes
// through writeToOutput(), and commit only after cairo reports success. The title is drawn before
// the plot area is laid out, because a second title line moves the area down; grid, curves, frame
// and legend then follow from back to front. The drawing helpers share the cairo context, so
// colour, font size, line width and dashes stay as the last helper left them.
constexpr double kTitleSize = 16.0;
constexpr double kLabelSize = 11.0;

std::string numberText(double v) {
    std::string s;
    appendGeneral9(s, v);
    return s;
}

// From 1000 Hz up the value is divided by 1000 and marked with k: 2000 is written as 2 and a k,
// 500 as it stands.
std::string hzText(double hz) { return hz >= 1000.0 ? numberText(hz / 1000.0) + "k" : numberText(hz); }

// The rectangle the curves are drawn in (pixels) and the levels it spans; x and y map hertz and dB onto it.
struct PlotArea {
    // Cairo's y grows downwards, so bottom is the larger number.
    double left, top, right, bottom;
    double lowDb, highDb;
    // Equal frequency ratios get equal widths: the geometric mean of the two limits lands halfway.
    // The logarithm needs hz above 0.
    double x(double hz) const {
        return left + (right - left) * std::log(hz / kResponseLowHz) / std::log(kResponseHighHz / kResponseLowHz);
    }
    // With levels from -12 to 12, 6 dB lies (12 - 6) / 24, a quarter of the way down. highDb must
    // differ from lowDb, or this divides by zero.
    double y(double db) const { return top + (bottom - top) * (highDb - db) / (highDb - lowDb); }
};

// Only ever moves lo down and hi up, so the caller's starting values stay inside the range.
// Infinite levels are skipped: a single minus infinity would drag the automatic range to its -60
// dB limit.
void widen(const std::vector<std::vector<double>>& curves, double& lo, double& hi) {
    for (const auto& ch : curves)
        for (double v : ch)
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
}

void chooseRange(const Response& r, const PlotStyle& style, double& low, double& high) {
    if (style.range > 0.0) {
        low = -style.range;
        high = style.range;
        return;
    }
    // Starting both at 0 keeps the 0 dB line in the plot even when every level lies on one side of
    // it.
    double lo = 0.0, hi = 0.0;
    widen(r.levels, lo, hi);
    for (const auto& d : r.dynamic) widen(d.levels, lo, hi);
    // Leaves at least 1 dB of headroom, then rounds outwards to a multiple of 6. A peak of 11.5
    // gives 12.5 / 6, rounded up to 3, so 18 dB; a lowest level of -3 gives -6, which the clamp
    // widens to -12.
    high = std::clamp(std::ceil((hi + 1.0) / 6.0) * 6.0, 12.0, 60.0);
    low = std::clamp(std::floor((lo - 1.0) / 6.0) * 6.0, -60.0, -12.0);
}

constexpr double kColours[][3] = {
    {0.12, 0.47, 0.71}, {0.90, 0.42, 0.05}, {0.17, 0.63, 0.17}, {0.84, 0.15, 0.16}, {0.58, 0.40, 0.74}};

// The sixth group gets the first colour again. The 5 must follow the number of rows in kColours.
void setColour(cairo_t* cr, size_t group, double alpha = 1.0) {
    const auto& c = kColours[group % 5];
    cairo_set_source_rgba(cr, c[0], c[1], c[2], alpha);
}

void setGrey(cairo_t* cr, double grey) { cairo_set_source_rgb(cr, grey, grey, grey); }

// Measures the advance, which counts trailing spaces, in the font and size set at the moment; set
// the size before calling.
double textWidth(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    return ext.x_advance;
}

// alignX 0 puts the left edge of the ink at x, 0.5 its middle and 1 its right edge; y is the
// baseline. Taking off x_bearing makes this hold for the visible ink: width 40, bearing 1, x 100
// and alignX 1 start the text at 59, and the ink covers 60 to 100.
void drawText(cairo_t* cr, const std::string& text, double x, double y, double alignX) {
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    cairo_move_to(cr, x - ext.width * alignX - ext.x_bearing, y);
    cairo_show_text(cr, text.c_str());
}

void line(cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

// The longest start of text, cut at a space where it can be, that fits in width with an ellipsis.
std::string fitted(cairo_t* cr, const std::string& text, double width, std::string& rest) {
    // An empty rest tells the caller that the whole text fitted.
    rest.clear();
    if (textWidth(cr, text) <= width) return text;
    size_t cut = text.size();
    while (cut > 0 && textWidth(cr, text.substr(0, cut) + "...") > width) --cut;
    // A space counts only in the second half of what fits, so that a long word does not leave a
    // very short line. With cut at 40, a space at 35 is used, while one at 10 is ignored and the
    // word is split.
    const size_t space = text.rfind(' ', cut);
    if (space != std::string::npos && space > cut / 2) cut = space;
    rest = text.substr(cut);
    while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    return text.substr(0, cut);
}

// A title too long for one line takes two, and an ellipsis ends the second when that is not enough.
// Returns the height the title needs.
double drawTitle(cairo_t* cr, const std::string& title, double width) {
    setGrey(cr, 0.1);
    cairo_set_font_size(cr, kTitleSize);
    // Leaves 24 pixels free on each side of the centred title.
    const double room = width - 48.0;
    std::string rest, more;
    const std::string first = fitted(cr, title, room, rest);
    if (rest.empty()) {
        drawText(cr, first, width / 2.0, 28.0, 0.5);
        return 0.0;
    }
    std::string second = fitted(cr, rest, room, more);
    // fitted() has already kept room for these three dots, but leaves adding them to the caller.
    if (!more.empty()) second += "...";
    drawText(cr, first, width / 2.0, 24.0, 0.5);
    drawText(cr, second, width / 2.0, 44.0, 0.5);
    return 18.0;
}

// Every 1-2-...-9 step of each decade, labels on the 1, 2 and 5 steps; 20 kHz closes the axis.
void drawFrequencyGrid(cairo_t* cr, const PlotArea& f) {
    cairo_set_font_size(cr, kLabelSize);
    cairo_set_line_width(cr, 1.0);
    for (double decade = 10.0; decade <= 10000.0; decade *= 10.0)
        for (int k = 1; k <= 9; ++k) {
            const double hz = decade * k;
            // The decades run from 10 to 90000 Hz, past the axis; a step exactly on either limit
            // is kept.
            if (hz < kResponseLowHz || hz > kResponseHighHz) continue;
            const bool major = k == 1 || k == 2 || k == 5;
            setGrey(cr, major ? 0.78 : 0.9);
            // A line one pixel wide centred on a half coordinate fills one pixel column instead of
            // blurring over two.
            line(cr, std::round(f.x(hz)) + 0.5, f.top, std::round(f.x(hz)) + 0.5, f.bottom);
            if (!major) continue;
            setGrey(cr, 0.3);
            drawText(cr, hzText(hz), f.x(hz), f.bottom + 16.0, 0.5);
        }
    setGrey(cr, 0.3);
    drawText(cr, "Hz", (f.left + f.right) / 2.0, f.bottom + 34.0, 0.5);
}

// Level lines every 6 dB (12 dB on tall ranges), 0 dB darker; the unit along the axis.
void drawLevelGrid(cairo_t* cr, const PlotArea& f) {
    const double step = (f.highDb - f.lowDb) > 72.0 ? 12.0 : 6.0;
    // Starts at the first multiple of step inside the range: from -20 dB with step 6 that is -18.
    // The small allowance keeps the top line when the additions round slightly upwards.
    for (double db = std::ceil(f.lowDb / step) * step; db <= f.highDb + 1e-9; db += step) {
        setGrey(cr, std::fabs(db) < 1e-9 ? 0.45 : 0.82);
        line(cr, f.left, std::round(f.y(db)) + 0.5, f.right, std::round(f.y(db)) + 0.5);
        setGrey(cr, 0.3);
        drawText(cr, (db > 0 ? "+" : "") + numberText(db), f.left - 8.0, f.y(db) + 4.0, 1.0);
    }
    // The rotation turns everything drawn after it, so it is undone once the unit is written.
    // Moving the origin first makes the text turn about its own place.
    cairo_save(cr);
    cairo_translate(cr, 16.0, (f.top + f.bottom) / 2.0);
    cairo_rotate(cr, -std::numbers::pi / 2.0);
    drawText(cr, "dB", 0.0, 0.0, 0.5);
    cairo_restore(cr);
}

// Only adds to the current path; the caller strokes or fills it. A forward trace starts a new
// piece, while a backward one goes on from the current point, which lets two traces form one
// outline. hz and levels must be equally long.
void tracePath(cairo_t* cr, const PlotArea& f, const std::vector<double>& hz, const std::vector<double>& levels,
               bool forward) {
    bool started = false;
    for (size_t k = 0; k < hz.size(); ++k) {
        const size_t i = forward ? k : hz.size() - 1 - k;
        // Limits levels to 40 dB beyond the range, so a minus infinity still draws a line running
        // out of the frame. NaN passes through the clamp and is skipped below, and its neighbours
        // are joined directly.
        const double db = std::clamp(levels[i], f.lowDb - 40.0, f.highDb + 40.0);
        if (!std::isfinite(db)) continue;
        if (!started && forward)
            cairo_move_to(cr, f.x(hz[i]), f.y(db));
        else
            cairo_line_to(cr, f.x(hz[i]), f.y(db));
        started = true;
    }
}

void strokeCurve(cairo_t* cr, const PlotArea& f, const std::vector<double>& hz, const std::vector<double>& levels) {
    tracePath(cr, f, hz, levels, true);
    cairo_stroke(cr);
}

// Dash patterns: the full range, then the held levels in turn.
constexpr double kDashes[][2] = {{8.0, 5.0}, {2.0, 3.0}, {5.0, 2.0}, {1.0, 1.5}};

// From the fourth dynamic entry on, all share the last pattern. Curves and legend both index by
// position in r.dynamic, which keeps their dashes matching.
const double* dashesFor(size_t dynamicIndex) { return kDashes[std::min<size_t>(dynamicIndex, 3)]; }

// The stretch a dynamic band moves through: shaded between the curve at rest and at its full range,
// the full range dashed, every held level in a dash pattern of its own.
void drawMovement(cairo_t* cr, const PlotArea& f, const Response& r, size_t channel, size_t group) {
    for (size_t k = 0; k < r.dynamic.size(); ++k) {
        const Curves& d = r.dynamic[k];
        const bool full = d.column == "full";
        if (full) {
            // Along the curve at rest from left to right, then back along the full range: closed,
            // the two enclose just the area between them.
            tracePath(cr, f, r.frequencies, r.levels[channel], true);
            tracePath(cr, f, r.frequencies, d.levels[channel], false);
            cairo_close_path(cr);
            setColour(cr, group, 0.18);
            cairo_fill(cr);
        }
        cairo_set_dash(cr, dashesFor(k), 2, 0.0);
        setColour(cr, group, 0.9);
        cairo_set_line_width(cr, full ? 2.0 : 1.5);
        strokeCurve(cr, f, r.frequencies, d.levels[channel]);
        // Back to solid lines, or the next curves would be dashed too.
        cairo_set_dash(cr, nullptr, 0, 0.0);
    }
}

void drawCurves(cairo_t* cr, const PlotArea& f, const Response& r, const std::vector<std::vector<size_t>>& groups) {
    cairo_save(cr);
    cairo_rectangle(cr, f.left, f.top, f.right - f.left, f.bottom - f.top);
    // Cuts off curves that leave the range; the restore at the end lifts the clip for the frame
    // and legend.
    cairo_clip(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // All shading goes down before the first curve at rest, so no group's shading covers another's
    // curve. The front view stands for its whole group.
    for (size_t g = 0; g < groups.size(); ++g) drawMovement(cr, f, r, groups[g].front(), g);
    for (size_t g = 0; g < groups.size(); ++g) {
        setColour(cr, g);
        // Later curves are thinner, so the first still shows at both sides where they coincide.
        cairo_set_line_width(cr, g == 0 ? 3.0 : 2.0);
        strokeCurve(cr, f, r.frequencies, r.levels[groups[g].front()]);
    }
    cairo_restore(cr);
}

struct LegendEntry {
    std::string label;
    size_t group;
    const double* dashes;  // null for a solid line
};

// Legend entries from the right edge leftwards along the top of the plot area.
void drawLegend(cairo_t* cr, const PlotArea& f, const std::vector<LegendEntry>& entries) {
    cairo_set_font_size(cr, kLabelSize);
    double x = f.right - 12.0;
    // Walked from the back because x moves left, which leaves the first entry leftmost.
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        x -= textWidth(cr, e->label);
        setGrey(cr, 0.2);
        cairo_move_to(cr, x, f.top + 18.0);
        cairo_show_text(cr, e->label.c_str());
        setColour(cr, e->group);
        cairo_set_line_width(cr, 3.0);
        if (e->dashes) cairo_set_dash(cr, e->dashes, 2, 0.0);
        line(cr, x - 26.0, f.top + 14.0, x - 6.0, f.top + 14.0);
        cairo_set_dash(cr, nullptr, 0, 0.0);
        // The line sample reaches 26 pixels left of the label, so 14 remain as a gap: a label at
        // 500 has its sample from 474 to 494, and the next label ends at 460.
        x -= 40.0;
    }
}

std::vector<LegendEntry> legendFor(const Response& r, const std::vector<std::vector<size_t>>& groups) {
    std::vector<LegendEntry> entries;
    for (size_t g = 0; g < groups.size(); ++g) {
        const std::string label = viewsLabel(r, groups[g]);
        entries.push_back({label + (r.dynamic.empty() ? "" : " at rest"), g, nullptr});
    }
    // Dynamic entries all take the first group's colour; their dashes tell them apart.
    for (size_t k = 0; k < r.dynamic.size(); ++k) entries.push_back({r.dynamic[k].name, 0, dashesFor(k)});
    return entries;
}

// Cairo and fontconfig keep font caches for the life of the process; hand them back at exit so that leak
// checkers see only real leaks.
void releaseFontCachesAtExit() {
    // The static is initialised once, so the handler is registered once however many plots are
    // drawn.
    static const bool registered = [] {
        std::atexit([] {
            // Cairo's font caches hold fontconfig objects, so they must go before FcFini().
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
    setGrey(cr, 1.0);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    const double titleExtra = drawTitle(cr, style.title, w);
    // The margins hold the axis labels. At 1000 by 560 with a one-line title the area runs from 64
    // to 968 across and 48 to 512 down. The levels stay 0 until chooseRange() sets them, which
    // must happen before y() is used.
    PlotArea f{64.0, 48.0 + titleExtra, w - 32.0, h - 48.0, 0.0, 0.0};
    chooseRange(r, style, f.lowDb, f.highDb);
    drawFrequencyGrid(cr, f);
    drawLevelGrid(cr, f);
    const auto groups = groupAlikeViews(r);
    drawCurves(cr, f, r, groups);
    setGrey(cr, 0.3);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, f.left + 0.5, f.top + 0.5, f.right - f.left - 1.0, f.bottom - f.top - 1.0);
    cairo_stroke(cr);
    drawLegend(cr, f, legendFor(r, groups));
}

// Cairo reports a failed creation through the surface's status, not a null pointer. On failure the
// surface is released here; otherwise it stays with the caller.
void checkSurface(cairo_surface_t* s, const std::string& path) {
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) return;
    const std::string why = cairo_status_to_string(cairo_surface_status(s));
    cairo_surface_destroy(s);
    throw Error("cannot draw '" + path + "': " + why);
}

// Called from cairo's C code, which no exception may cross; writeAll() never throws and keeps the
// reason for writeFailure().
extern "C" cairo_status_t writeToOutput(void* output, const unsigned char* data, unsigned int length) {
    return static_cast<OutputFile*>(output)->writeAll(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

std::string writeFailure(const OutputFile& out, cairo_status_t status) {
    return status == CAIRO_STATUS_WRITE_ERROR ? out.lastError() : cairo_status_to_string(status);
}

}  // namespace

void writeResponsePng(const std::string& path, const Response& r, const PlotStyle& style) {
    // Opened before any drawing, so a destination that cannot be used is refused first. Throwing
    // before commit() discards the temporary file.
    OutputFile out(path);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, style.width, style.height);
    checkSurface(surface, path);
    cairo_t* cr = cairo_create(surface);
    drawPlot(cr, r, style);
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, writeToOutput, &out);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) throw Error("cannot write '" + path + "': " + writeFailure(out, status));
    out.commit();
}

void writeResponseSvg(const std::string& path, const Response& r, const PlotStyle& style) {
    OutputFile out(path);
    cairo_surface_t* surface = cairo_svg_surface_create_for_stream(writeToOutput, &out, style.width, style.height);
    checkSurface(surface, path);
    cairo_t* cr = cairo_create(surface);
    drawPlot(cr, r, style);
    cairo_destroy(cr);
    // Finishing sends the remaining SVG through the callback, so out must still exist, and the
    // status is complete only afterwards. It has to be read before the surface is destroyed.
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) throw Error("cannot write '" + path + "': " + writeFailure(out, status));
    out.commit();
}

}  // namespace zel::tool
