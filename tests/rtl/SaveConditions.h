#pragma once
// Conditions under which a save must fail or take another way: a file-size limit, and a user
// without root's right to write any file. Tests run as root in CI, where permission bits alone
// would refuse nothing.
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

// While it lives, files of this process cannot grow beyond `bytes`, and passing the limit makes
// the write fail with EFBIG instead of killing the process with SIGXFSZ.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit lower = saved_;
        lower.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lower);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &savedAction_);
    }
    ~ScopedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::sigaction(SIGXFSZ, &savedAction_, nullptr);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit saved_ {};
    struct sigaction savedAction_ {};
};

// The user "nobody": only what permission bits grant it.
inline constexpr uid_t UnprivilegedId = 65534;

// Runs `body` in a forked child as a user bound by permission bits: "nobody" when this process is
// root, else this process's own user. Returns what `body` returned (an exception's text prefixed
// by "raised: "), or nullopt when the child could not give up root (root of a user namespace with
// no other user mapped).
inline std::optional<std::string> AsUnprivileged(const std::function<std::string()>& body)
{
    int out[2];
    if (::pipe(out) != 0) return std::string("no pipe");
    const pid_t child = ::fork();
    if (child < 0) return std::string("no fork");
    if (child == 0) {
        ::close(out[0]);
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(UnprivilegedId) != 0 || ::setuid(UnprivilegedId) != 0))
            ::_exit(77);
        std::string result;
        try {
            result = body();
        } catch (const std::exception& e) {
            result = std::string("raised: ") + e.what();
        }
        for (size_t done = 0; done < result.size();) {
            const ssize_t n = ::write(out[1], result.data() + done, result.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(out[1]);
    std::string result;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) result.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::string("child failed");
    return result;
}
