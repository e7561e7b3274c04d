#pragma once
// Runs a check as an ordinary user: permission bits mean nothing to root, so under root the
// check runs in a child process switched to nobody (65534); other users run it as themselves,
// also in a child, so that nothing of the switch reaches the test.

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

// The child's exit status: what check returned (0 to 98), 99 when the switch to nobody failed,
// 100 when the child did not end normally.
inline int asOrdinaryUser(const std::function<int()> &check) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(99);
        _exit(check());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return 100;
    return WEXITSTATUS(status);
}

} // namespace test_support
