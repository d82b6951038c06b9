// What the corpus runs of the command-line program share: the list of plain decks and the
// check that a deck still looks the same.
#pragma once

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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
