#include "input_listing.hpp"

#include <algorithm>
#include <cctype>
#include <set>

namespace lt_cli {

namespace fs = std::filesystem;

bool hasImageName(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    static const std::set<std::string> known = {".png", ".jpg", ".jpeg", ".tif", ".tiff", ".jp2", ".j2k",
                                                ".j2c", ".pbm", ".pgm",  ".ppm", ".pnm"};
    return known.count(ext) != 0;
}

FolderListing listFolder(const fs::path& folder, bool recursive) {
    FolderListing listing;
    std::vector<fs::path> pending = {folder};
    while (!pending.empty()) {
        const fs::path current = pending.back();
        pending.pop_back();
        for (const fs::directory_entry& entry : fs::directory_iterator(current)) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || name[0] == '.') continue;
            const fs::file_status status = entry.symlink_status();
            if (fs::is_directory(status)) {
                if (recursive) pending.push_back(entry.path());
            } else if (fs::is_symlink(status) && fs::is_directory(entry.status())) {
                continue;  // not followed: a link to a folder could lead back up
            } else if (hasImageName(entry.path())) {
                listing.images.push_back(entry.path());
            } else {
                listing.skipped.push_back(entry.path());
            }
        }
    }
    std::sort(listing.images.begin(), listing.images.end());
    std::sort(listing.skipped.begin(), listing.skipped.end());
    return listing;
}

std::string skippedSummary(const std::vector<std::string>& skipped) {
    if (skipped.empty()) return "";
    std::string text = "skipped " + std::to_string(skipped.size()) +
                       (skipped.size() == 1 ? " file that is not an image: " : " files that are not images: ");
    constexpr std::size_t shown = 10;
    for (std::size_t i = 0; i < std::min(shown, skipped.size()); ++i) {
        text += (i ? ", " : "") + skipped[i];
    }
    if (skipped.size() > shown) text += ", and " + std::to_string(skipped.size() - shown) + " more";
    return text;
}

std::string toolOutputName(const fs::path& input, const std::string& suffix) {
    return input.filename().string() + suffix;
}

}  // namespace lt_cli
