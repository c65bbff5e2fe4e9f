/*
 * Restarts a forked child as the test binary and reads through a pipe what it prints.
 */
#include "updater/restart.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vl::updater {

TEST(Process, RestartRunsTheSameProgramInTheSameProcess) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The test binary itself, asked to list one test: it prints the test's name.
        dup2(pipe_fds[1], STDOUT_FILENO);
        (void)restart_program(program_path(), {"velloran_tests", "--gtest_list_tests", "--gtest_filter=Process.*"});
        // Reached only when the restart failed; _exit skips the exit handlers and buffers copied
        // from the parent.
        _exit(99);
    }
    // While the parent holds a write end, the read loop would never see the end.
    close(pipe_fds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(out.find("RestartRunsTheSameProgramInTheSameProcess"), std::string::npos) << out;
}

}  // namespace vl::updater
