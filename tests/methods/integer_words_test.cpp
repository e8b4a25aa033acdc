// The word decisions of Bradley-Roth and mean - C on every lane target
// against the rules written from their definitions in 64-bit integers:
// neighbourhoods on their exact tie and one unit of sum either side, at the
// counts where 32-bit products would wrap and up to the largest the words
// take (2^23 - 1 pixels), with every edge value of the parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "integer_words_runs.hpp"
#include "support/random_images.hpp"

namespace {

using lt_test::uniformInt;
using lt_words::Neighbourhood;

constexpr int32_t largestWordCount = (1 << 23) - 1;

bool bradleyDark(int32_t percent, const Neighbourhood& c) {
    return !(100 * int64_t(c.n) * c.pixel >= int64_t(100 - percent) * c.sum);
}
bool meanLessConstantDark(int32_t constant, const Neighbourhood& c) {
    return !(int64_t(c.n) * c.pixel - c.sum + int64_t(constant) * c.n >= 0);
}

// The sum a neighbourhood of n pixels holding p can have, nearest s.
int32_t possibleSum(int64_t s, int32_t n, int32_t p) {
    return int32_t(std::clamp<int64_t>(s, p, p + 255 * int64_t(n - 1)));
}

// Neighbourhoods about the tie of each (n, p): the sum the rule's two sides
// are equal at (rounded down where it is not a whole number), one either
// side, and the extremes.
std::vector<Neighbourhood> casesAbout(bool bradley, int32_t parameter, lt_test::Rng& rng) {
    std::vector<Neighbourhood> cases;
    const int32_t counts[] = {1, 2, 3, 84215, 84216, 1 << 22, largestWordCount};
    for (int i = 0; i < 400; ++i) {
        const int32_t n = i < 7 * 8 ? counts[i % 7] : uniformInt(rng, 1, largestWordCount);
        const int32_t p = i % 8 == 0 ? 0 : i % 8 == 1 ? 255 : uniformInt(rng, 0, 255);
        const int64_t kept = 100 - parameter;
        const int64_t tie = bradley ? (kept == 0 ? 0 : 100 * int64_t(n) * p / kept) : int64_t(n) * (p + parameter);
        for (const int64_t s : {tie - 1, tie, tie + 1, int64_t(0), 255 * int64_t(n)}) {
            cases.push_back({n, possibleSum(s, n, p), p});
        }
    }
    return cases;
}

TEST(IntegerWords, EveryTargetDecidesTiesAndTheirNeighboursAsTheDefinitions) {
    lt_test::Rng rng(61);
    const std::vector<lt_words::WordTarget> targets = lt_words::wordTargets();
    int64_t ties = 0, checked = 0;
    for (const bool bradley : {true, false}) {
        const std::vector<int32_t> parameters =
            bradley ? std::vector<int32_t>{0, 1, 15, 50, 99, 100} : std::vector<int32_t>{-255, -7, -1, 0, 1, 7, 255};
        for (const int32_t parameter : parameters) {
            const std::vector<Neighbourhood> cases = casesAbout(bradley, parameter, rng);
            std::vector<uint8_t> expected(cases.size());
            for (std::size_t i = 0; i < cases.size(); ++i) {
                const Neighbourhood& c = cases[i];
                expected[i] = bradley ? bradleyDark(parameter, c) : meanLessConstantDark(parameter, c);
                const int64_t lhs = bradley ? 100 * int64_t(c.n) * c.pixel : int64_t(c.n) * (c.pixel + parameter);
                const int64_t rhs = bradley ? int64_t(100 - parameter) * c.sum : c.sum;
                ties += lhs == rhs;
            }
            for (const lt_words::WordTarget& target : targets) {
                std::vector<uint8_t> dark(cases.size(), 2);
                target.run(bradley, parameter, cases.data(), cases.size(), dark.data());
                for (std::size_t i = 0; i < cases.size(); ++i) {
                    ASSERT_EQ(dark[i], expected[i])
                        << (bradley ? "bradley " : "mean-c ") << parameter << " on " << target.name << ": n "
                        << cases[i].n << ", S " << cases[i].sum << ", p " << cases[i].pixel;
                }
                checked += int64_t(cases.size());
            }
        }
    }
    std::string names;
    for (const auto& t : targets) names += " " + t.name;
    std::printf("[ integer words ] targets run:%s; %lld verdicts, %lld neighbourhoods on their tie\n", names.c_str(),
                (long long)checked, (long long)ties);
    EXPECT_GT(ties, 1000);
}

}  // namespace
