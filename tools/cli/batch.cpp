#include "batch.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <thread>

#include "binarize_page.hpp"
#include "decode.hpp"
#include "encode.hpp"

namespace lt_cli {

namespace {

// Input and output side by side on a mid-grey ground, for --compare.
lt_io::GreyImage sideBySide(const lt_io::GreyImage& left, const lt_io::GreyImage& right) {
    constexpr int32_t gap = 16;
    lt_io::GreyImage both{left.width + gap + right.width, std::max(left.height, right.height), {}};
    both.pixels.assign(std::size_t(both.width) * both.height, 128);
    auto paste = [&](const lt_io::GreyImage& part, int32_t left0) {
        for (int32_t y = 0; y < part.height; ++y) {
            std::copy_n(part.pixels.begin() + std::ptrdiff_t(y) * part.width, part.width,
                        both.pixels.begin() + std::ptrdiff_t(y) * both.width + left0);
        }
    };
    paste(left, 0);
    paste(right, left.width + gap);
    return both;
}

// One input from file to outputs. Returns the number of pages; throws with
// the reason on any failure, before anything is written if the reading or
// the binarization fails.
std::size_t processJob(const Job& job, const Plan& plan, const Options& options, const lt_io::GreyImage* mask) {
    lt_io::DecodeLimits limits;
    limits.maxPixels = options.maxPixels;
    const std::vector<lt_io::GreyImage> pages = lt_io::readImageFile(job.input, limits);
    std::vector<lt_io::GreyImage> results;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const lt_io::GreyImage& page = pages[i];
        const std::string where = pages.size() > 1 ? "page " + std::to_string(i + 1) + ": " : "";
        if (mask && (mask->width != page.width || mask->height != page.height)) {
            throw std::runtime_error(where + "the mask is " + std::to_string(mask->width) + " x " +
                                     std::to_string(mask->height) + " but the image is " +
                                     std::to_string(page.width) + " x " + std::to_string(page.height));
        }
        try {
            results.push_back(binarizePage(page, mask, options.params, options.road, options.invert));
        } catch (const BinarizeError& e) {
            throw std::runtime_error(where + e.what());
        }
    }
    const lt_io::OutputFormat format = *lt_io::outputFormatOf(job.output);
    if (results.size() == 1 || lt_io::holdsPages(format)) {
        lt_io::writeImageFile(job.output, results, options.bilevel);
    } else {
        for (std::size_t i = 0; i < results.size(); ++i) {
            const std::string path = pageOutputPath(job.output, int(i + 1));
            if (plan.isProtected(path)) throw std::runtime_error("refusing to write over an input: " + path);
            lt_io::writeImageFile(path, {results[i]}, options.bilevel);
        }
    }
    if (!options.comparePath.empty()) {
        lt_io::writeImageFile(options.comparePath, {sideBySide(pages[0], results[0])}, false);
    }
    return results.size();
}

}  // namespace

BatchResult runBatch(const Plan& plan, const Options& options, const lt_io::GreyImage* mask, Progress& progress) {
    BatchResult result;
    for (const Job& refused : plan.refused) {
        progress.message("localthresh: " + refused.input + ": " + refused.output);
        ++result.failed;
    }
    std::atomic<std::size_t> next{0}, succeeded{0}, failed{0}, pages{0};
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    std::size_t running = 0;

    auto work = [&]() {
        for (std::size_t i; (i = next.fetch_add(1)) < plan.jobs.size();) {
            const Job& job = plan.jobs[i];
            std::size_t count = 0;
            try {
                count = processJob(job, plan, options, mask);
                ++succeeded;
                pages += count;
            } catch (const std::exception& e) {
                progress.message("localthresh: " + job.input + ": " + e.what());
                ++failed;
            }
            progress.fileDone(count);
        }
        std::lock_guard<std::mutex> lock(doneMutex);
        --running;
        doneSignal.notify_all();
    };

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workers = std::min<std::size_t>(options.jobs ? options.jobs : cores, plan.jobs.size());
    std::vector<std::thread> threads;
    running = workers;
    for (std::size_t w = 0; w < workers; ++w) threads.emplace_back(work);
    {
        std::unique_lock<std::mutex> lock(doneMutex);
        while (running > 0) {
            lock.unlock();
            progress.draw();
            lock.lock();
            doneSignal.wait_for(lock, std::chrono::milliseconds(200), [&] { return running == 0; });
        }
    }
    for (std::thread& t : threads) t.join();
    progress.draw();
    progress.finish();
    result.succeeded = succeeded;
    result.failed += failed;
    result.pages = pages;
    return result;
}

}  // namespace lt_cli
