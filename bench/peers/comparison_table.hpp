// The comparison's output: one Markdown table of every method's time per
// pixel at every window, with each of our paths as a ratio to each peer of
// the same formula and to memcpy, and the targets checked against
// those figures.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace lt_bench {

// Method keys: "opencv:<formula>" (niblack, sauvola, wolf, nick, mean-c), "leptonica", "leptonica-tiled",
// "memcpy", and ours as "<path>" or "<path>:<formula>", path as windowPathName.
using Figures = std::map<std::string, double>;  // key -> ns per pixel
using FiguresByWindow = std::map<int32_t, Figures>;
using FiguresBySide = std::map<int32_t, Figures>;

// The peers' keys in table order, and how each is labelled.
struct MethodRow {
    std::string key;
    std::string label;
};
const std::vector<MethodRow>& peerRows();

// Requires the peers' keys (peerRows and morePeers) at every window of
// byWindow; ours lists our methods in table order. An our-key
// "<path>:<formula>" is set against "opencv:<formula>" where that is measured.
void printComparisonTable(std::FILE* out, const FiguresByWindow& byWindow,
                          const std::vector<MethodRow>& ours, const std::vector<MethodRow>& morePeers = {});

// The page-size table (window fixed) of the paths in bySide.
void printSizeTable(std::FILE* out, const FiguresBySide& bySide, int32_t window,
                    const std::vector<MethodRow>& ours);

// One line per target: the worst measured ratio, the limit, met or not.
// bySide may be empty (the size target is then reported as not measured).
void printTargets(std::FILE* out, const FiguresByWindow& byWindow, const FiguresBySide& bySide);

}  // namespace lt_bench
