/*
 * Checks StartProgram against real processes: a shell that looks for a descriptor it must not
 * have, and a path that does not exist.
 */
#include "tools/common/program_start.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace mv2::tools {
namespace {

int ExitStatusOf(pid_t pid) {
    int status = 0;
    // A signal or failed wait gives -1, which cannot pass for success.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(ProgramStart, StartedProgramInheritsNoOpenFiles) {
    const int inheritable = open("/dev/null", O_RDONLY);  // no close-on-exec on purpose
    // Descriptors 0 to 2 are passed on, so a lower number would prove nothing.
    ASSERT_GE(inheritable, 3);
    const std::string check = "test ! -e /proc/self/fd/" + std::to_string(inheritable);
    std::string error;
    const pid_t pid = StartProgram("/bin/sh", {"-c", check}, "/", &error);
    close(inheritable);
    ASSERT_GT(pid, 0) << error;
    EXPECT_EQ(ExitStatusOf(pid), 0);
}

TEST(ProgramStart, MissingProgramIsAnErrorWithItsName) {
    std::string error;
    EXPECT_EQ(StartProgram("/nonexistent/program", {}, {}, &error), -1);
    EXPECT_NE(error.find("/nonexistent/program"), std::string::npos);
}

}  // namespace
}  // namespace mv2::tools
