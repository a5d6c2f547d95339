/*
 * Checks answerCommandLine. No arguments give no answer, so the program goes on. --version and
 * --help alone each answer on standard output with exit code 0. Any other list, including both
 * flags together or a bare word, gets exit code 2, nothing on standard output and an error naming
 * the first argument.
 */
#include <gtest/gtest.h>

#include "app/command_line.h"

using namespace nembra;

TEST(CommandLine, HelpAndVersionPrintAnythingElseIsAnError) {
    EXPECT_FALSE(answerCommandLine({}));
    const auto version = answerCommandLine({"--version"});
    ASSERT_TRUE(version);
    EXPECT_EQ(version->exitCode, 0);
    EXPECT_EQ(version->out, std::string("nembra ") + NEMBRA_VERSION + "\n");
    const auto help = answerCommandLine({"--help"});
    ASSERT_TRUE(help);
    EXPECT_EQ(help->exitCode, 0);
    EXPECT_NE(help->out.find("usage: nembra"), std::string::npos);
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"-x"}, {"--help", "--version"}, {"start"}}) {
        const auto answer = answerCommandLine(wrong);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->exitCode, 2);
        EXPECT_TRUE(answer->out.empty());
        EXPECT_EQ(answer->err, "nembra: unknown argument '" + wrong[0] + "'; usage: nembra [--help | --version]\n");
    }
}
