// The command-line program and the handler tool as processes: outputs they must not replace.
#include "FtypeTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef SVTR_CLI_PATH
#error "SVTR_CLI_PATH must name the command-line program"
#endif
#ifndef SVTR_HANDLER_PATH
#error "SVTR_HANDLER_PATH must name the handler tool"
#endif

namespace {

namespace fs = std::filesystem;
using svtrtest::shellQuote;

std::vector<std::string> listing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string fixture(const std::string& name)
{
    return svtrtest::generatedFixtures(svtrtest::testdataDir() + "/api/make_fixtures.py") + "/" + name;
}

// Every driver's output, through the program that reaches it: a folder, a named pipe, a
// character device or a link to a pipe standing at the output is refused before any work
// (the command line checks before the engine starts; the handlers make no progress call),
// with exit status 2 and a message saying so, and stays as it was; nothing else appears
// beside it. (The kinds of node are spread over the drivers: which nodes are refused is
// one rule, tested on its own in the foundation.)
TEST(ProgramOutputs, WhatIsNotARegularFileIsRefusedAndLeftAsItIs)
{
    svtrtest::ScopedTempDir dir;
    // Type detection's view of a Word 97-2003 document: the handler refuses the output
    // before it reads anything.
    const std::string doc = dir.file("letter.doc");
    ftypetest::buildCompoundFile(doc, {{L"WordDocument", "w"}, {L"1Table", "t"}});
    const std::string cli = shellQuote(SVTR_CLI_PATH);
    // The handler tool logs every progress call: none is made before the refusal.
    const std::string log = dir.file("progress.log");
    const std::string handler = shellQuote(SVTR_HANDLER_PATH) + " --log " + shellQuote(log);
    struct Row {
        std::string command;  // up to the input path
        std::string input;
        const char* node;     // a special node's kind, or "link" to a named pipe
    } rows[] = {
        {cli + " -i", svtrtest::testdataDir() + "/stats/counted.pptx", "fifo"},
        {cli + " -i", svtrtest::testdataDir() + "/stats/counted.ppt", "device"},
        {cli + " -i", svtrtest::testdataDir() + "/stats/counted.ppt", "link"},
        {handler + " --kind docx -i", fixture("letter.docx"), "folder"},
        {handler + " --kind xlsx -i", fixture("sheet.xlsx"), "link"},
        {handler + " --kind xls -i", svtrtest::testdataDir() + "/xls/pictures.xls", "fifo"},
        {handler + " --kind doc -i", doc, "device"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command + " " + row.input + ", a " + row.node + " at the output");
        svtrtest::ScopedTempDir outputs;
        const std::string out = outputs.file("out" + row.input.substr(row.input.rfind('.')));
        if (std::string(row.node) == "link") {
            ASSERT_TRUE(svtrtest::makeSpecialNode("fifo", outputs.file("pipe")));
            ASSERT_EQ(0, ::symlink(outputs.file("pipe").c_str(), out.c_str()));
        } else if (!svtrtest::makeSpecialNode(row.node, out)) {
            std::printf("no character device can be made here: that case is left out\n");
            continue;
        }
        const std::vector<std::string> before = listing(outputs.path());
        const std::string node = svtrtest::nodeIdentity(out), pipe = svtrtest::nodeIdentity(outputs.file("pipe"));

        ::unlink(log.c_str());
        const svtrtest::CommandResult r =
            svtrtest::run(row.command + " " + shellQuote(row.input) + " -o " + shellQuote(out));
        EXPECT_EQ(2, r.exitCode) << r.output;
        EXPECT_TRUE(!svtrtest::fileExists(log) || svtrtest::fileSize(log) == 0) << "progress before the refusal";
        EXPECT_NE(std::string::npos, r.output.find("not a regular file")) << r.output;
        EXPECT_EQ(node, svtrtest::nodeIdentity(out));
        EXPECT_EQ(pipe, svtrtest::nodeIdentity(outputs.file("pipe")));
        EXPECT_EQ(before, listing(outputs.path()));
    }
}

} // namespace
