// What the corpus runs of the command-line program share: the list of plain decks and the
// check that a deck still looks the same.
#pragma once

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace corpusrun {

// The corpus files with the extension, as paths relative to the corpus, sorted, less those
// listed. A corpus that cannot be read gives "missing-corpus" instead, which the tests fail on.
inline std::vector<std::string> corpusFiles(const std::string& extension, const std::set<std::string>& notPlain)
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    try {
        const std::string corpus = svtrtest::corpusDir();
        for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
            if (!entry.is_regular_file() || entry.path().extension() != extension)
                continue;
            const std::string name = fs::relative(entry.path(), corpus).string();
            if (!notPlain.count(name))
                names.push_back(name);
        }
    } catch (const std::exception&) {
        names.push_back("missing-corpus");
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A test name made of a deck's path.
inline std::string testName(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// Decks a sweep renders with one LibreOffice start.
constexpr size_t kSweepChunk = 8;

// One sweep over a format's decks per test run, shared by the tests of every deck: before a deck's
// test checks its own run, the decks of its chunk (every chunks-th deck of the list, so that tests
// running side by side take different chunks) are optimized by the same program and their inputs
// and outputs rendered with one LibreOffice start. The deck's own comparison then finds both
// renders in the run cache when the program writes the same bytes again, and renders what it
// does not find itself. Nothing is checked here: a failure leaves the work to the deck's test.
inline void sweep(const std::string& format, const std::vector<std::string>& names, const std::string& name,
                  const std::function<std::string(const std::string&)>& inputPath,
                  const std::function<svtrtest::CommandResult(const std::string&, const std::string&)>& optimize)
{
    const auto at = std::find(names.begin(), names.end(), name);
    if (at == names.end())
        return;
    const size_t chunks = (names.size() + kSweepChunk - 1) / kSweepChunk;
    const size_t chunk = static_cast<size_t>(at - names.begin()) % chunks;
    try {
        svtrtest::cachedFolder("sweep" + format, std::to_string(chunk) + "-of-" + std::to_string(chunks),
                               [&](const std::string& work) {
            std::vector<std::string> files;
            for (size_t i = chunk; i < names.size(); i += chunks) {
                const std::string in = inputPath(names[i]);
                const std::string out = work + "/" + std::to_string(i) + format;
                files.push_back(in);
                if (optimize(in, out).exitCode == 0)
                    files.push_back(out);
            }
            svtrtest::prerender(files);
        });
    } catch (const std::exception& e) {
        std::cout << "sweep of chunk " << chunk << " failed, the test renders what it needs: " << e.what() << "\n";
    }
}

// The output renders as the input does. An input LibreOffice cannot render at all leaves
// only the structural checks of the caller.
inline void expectLooksTheSame(const std::string& name, const std::string& in, const std::string& out)
{
    const svtrtest::RenderComparison looks = svtrtest::renderCompare(in, out);
    if (looks.status == 2 && svtrtest::renderCompare(in, in).status == 2) {
        std::cout << name << ": LibreOffice cannot render the input, checked structurally\n";
    } else {
        EXPECT_EQ(0, looks.status) << looks.report;
    }
}

} // namespace corpusrun
