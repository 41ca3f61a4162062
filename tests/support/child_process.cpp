// Child processes for the tests (child_process.h). The child is prepared
// before the fork as far as possible, so that the child does little more
// than move descriptors and exec.
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <utility>

// Starts a child by fork, either to exec a program or to run a function, and keeps hold of it
// until it is reaped. Both ways compute the environment in the parent, then go through one shared
// fork step that makes a temporary folder for the output files and sets the child up before
// handing over. The parent follows the child through its pid, a pidfd and files under /proc. The
// stored ending marks a child as reaped: once it is set, the number may belong to another process,
// so signalling and waiting check it first.
extern char **environ;

namespace child {

namespace {

namespace fs = std::filesystem;

// How often a child's state is looked at where the kernel cannot say when it changes.
constexpr std::chrono::milliseconds look_interval{10};

// The argument and environment arrays of an exec, built before the fork.
struct exec_arrays {
    std::vector<std::string> args;
    std::vector<std::string> vars;
    std::vector<char *> argv;
    std::vector<char *> envp;
};

bool in_list(const std::vector<std::string> &names, const std::string &name)
{
    for (const std::string &n : names) {
        if (n == name) {
            return true;
        }
    }
    return false;
}

// This process's environment with `how`'s changes applied.
std::vector<std::string> child_environment(const launch &how)
{
    // A name found in both `set` and `unset` ends up set, because the inherited entry is skipped
    // here and the `set` entries are appended afterwards without looking at `unset`.
    std::vector<std::string> vars;
    if (!how.only_set) {
        for (char **v = environ; *v != nullptr; ++v) {
            const std::string entry = *v;
            // "PATH=/bin" gives "PATH"; an entry without '=' is taken whole, since substr then
            // runs to the end.
            const std::string name = entry.substr(0, entry.find('='));
            if (!how.set.contains(name) && !in_list(how.unset, name)) {
                vars.push_back(entry);
            }
        }
    }
    for (const auto &[name, value] : how.set) {
        vars.push_back(name + "=" + value);
    }
    return vars;
}

// The pointer arrays refer to the characters of `args` and `vars` in the same object, so they are
// filled after those vectors are complete. Moving the result keeps the pointers good, as the
// strings stay where they are; a copy would still point into the original.
exec_arrays arrays_for(const launch &how)
{
    exec_arrays a{how.argv, child_environment(how), {}, {}};
    for (std::string &arg : a.args) {
        a.argv.push_back(arg.data());
    }
    for (std::string &var : a.vars) {
        a.envp.push_back(var.data());
    }
    // exec finds the end of both arrays by a null pointer.
    a.argv.push_back(nullptr);
    a.envp.push_back(nullptr);
    return a;
}

fs::path make_outputs_folder()
{
    std::string pattern = (fs::temp_directory_path() / "child-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` holds the real folder name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder for a child's output: " +
                                 std::string(std::strerror(errno)));
    }
    return pattern;
}

// In the child: writes a line on stderr and ends with 127, as a shell does
// for a program it cannot run.
[[noreturn]] void give_up(const char *what)
{
    // Taken before the first write, which could change errno.
    const char *why = std::strerror(errno);
    const ssize_t ignored_1 = write(STDERR_FILENO, what, std::strlen(what));
    const ssize_t ignored_2 = write(STDERR_FILENO, ": ", 2);
    const ssize_t ignored_3 = write(STDERR_FILENO, why, std::strlen(why));
    const ssize_t ignored_4 = write(STDERR_FILENO, "\n", 1);
    static_cast<void>(ignored_1 + ignored_2 + ignored_3 + ignored_4);
    // _exit skips exit handlers and stdio flushing, which the forked copy would otherwise run on
    // the parent's behalf.
    _exit(127);
}

void move_to(int fd, int target)
{
    if (fd < 0 || dup2(fd, target) < 0) {
        give_up("cannot set up the child's standard streams");
    }
    close(fd);
}

// In the child: its own process group, its end tied to this thread's, the
// standard streams, no other descriptor of the parent but `pass_fd`, the
// default signal handling, and the working folder.
void set_up_child(const launch &how, const fs::path &outputs)
{
    // The parent makes the same call after the fork, so the group exists before either side relies
    // on it; kill(-pid) needs it.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    move_to(open("/dev/null", O_RDONLY), STDIN_FILENO);
    move_to(open((outputs / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
    move_to(open((outputs / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
    if (how.pass_fd > STDERR_FILENO) {
        // Closes the descriptors on either side of `pass_fd`: for 7, that is 3 to 6 and then 8
        // upwards. For 3 the first range would be 3 to 2, which the kernel refuses, so nothing is
        // closed by it.
        close_range(STDERR_FILENO + 1, static_cast<unsigned int>(how.pass_fd - 1), 0);
        close_range(static_cast<unsigned int>(how.pass_fd + 1), UINT_MAX, 0);
        // Clears close-on-exec, so that the descriptor also survives the exec.
        fcntl(how.pass_fd, F_SETFD, 0);
    } else {
        close_range(STDERR_FILENO + 1, UINT_MAX, 0);
    }
    // A blocked mask and ignored signals are inherited through fork and exec, so both are put back
    // here.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int s : {SIGPIPE, SIGINT, SIGTERM, SIGALRM, SIGCHLD}) {
        signal(s, SIG_DFL);
    }
    // Comes after the output files are opened, so a failure is reported in the child's own stderr
    // file.
    if (!how.folder.empty() && chdir(how.folder.c_str()) != 0) {
        give_up(how.folder.c_str());
    }
}

// Gives -1 where the kernel has no pidfd to offer; wait() then falls back to looking at intervals.
int open_pidfd(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

std::string read_file(const fs::path &path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}   // namespace

bool ending::exited_with(int status) const
{
    // `code` is -1 after a death by signal, so `exited` is checked too.
    return exited && code == status;
}

std::string ending::describe() const
{
    if (exited) {
        return "status " + std::to_string(code);
    }
    return "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

process process::fork_child(const launch &how, const std::function<void()> &in_child)
{
    process p;
    p.outputs_ = make_outputs_folder();
    // Empties the stdio buffers first; otherwise the child would hold a copy of pending output and
    // could write it a second time.
    std::fflush(nullptr);
    p.pid_ = fork();
    if (p.pid_ < 0) {
        // The throw destroys `p`, which removes the folder just made; with no positive pid there
        // is nothing to kill.
        throw std::runtime_error("fork: " + std::string(std::strerror(errno)));
    }
    if (p.pid_ == 0) {
        set_up_child(how, p.outputs_);
        in_child();
        // The child must not return from here: destroying its copy of `p` would delete the output
        // folder the parent reads.
        _exit(127);
    }
    setpgid(p.pid_, p.pid_);   // whichever of the two runs first
    p.pidfd_ = open_pidfd(p.pid_);
    return p;
}

process process::start(const launch &how)
{
    if (how.argv.empty()) {
        throw std::invalid_argument("child::process::start: no program named");
    }
    exec_arrays a = arrays_for(how);
    return fork_child(how, [&a] {
        // A name with a slash is used as a path, and a relative one is resolved from `how.folder`,
        // as the child has already moved there. A bare name is searched for on the PATH of the
        // calling process, not the one in `envp`.
        if (a.args[0].find('/') != std::string::npos) {
            execve(a.argv[0], a.argv.data(), a.envp.data());
        } else {
            execvpe(a.argv[0], a.argv.data(), a.envp.data());
        }
        // Reached when the exec fails, as a successful one does not return.
        give_up(a.argv[0]);
    });
}

process process::run(const launch &how, const std::function<int()> &body)
{
    const std::vector<std::string> vars = child_environment(how);
    return fork_child(how, [&vars, &body] {
        // No exec replaces the environment here, so the child's own is rebuilt. putenv keeps the
        // pointer it is given instead of copying, which works because `vars` outlives the body:
        // this function does not return in the child.
        clearenv();
        for (const std::string &var : vars) {
            putenv(const_cast<char *>(var.c_str()));
        }
        int code = 125;   // what an exception out of `body` ends the child with
        try {
            code = body();
        } catch (...) {
            std::fputs("the child's work ended with an exception\n", stderr);
        }
        // Unlike _exit, this runs exit handlers and flushes stdio, so what `body` printed reaches
        // the output files.
        std::exit(code);
    });
}

// The source is left with pid and pidfd at -1 and no folder, so its destructor kills, closes and
// deletes nothing.
process::process(process &&other) noexcept
    : pid_(std::exchange(other.pid_, -1)), pidfd_(std::exchange(other.pidfd_, -1)),
      ending_(std::move(other.ending_)), outputs_(std::exchange(other.outputs_, {}))
{
}

process &process::operator=(process &&other) noexcept
{
    if (this != &other) {
        // Ends the child held so far and deletes its output before taking over the other.
        release();
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::exchange(other.pidfd_, -1);
        ending_ = std::move(other.ending_);
        outputs_ = std::exchange(other.outputs_, {});
    }
    return *this;
}

process::~process()
{
    release();
}

void process::release()
{
    if (pid_ > 0) {
        kill_all();
    }
    if (pidfd_ >= 0) {
        close(pidfd_);
        pidfd_ = -1;
    }
    if (!outputs_.empty()) {
        // Takes the error code form so that a folder that cannot be removed does not throw out of
        // the destructor.
        std::error_code ignored;
        fs::remove_all(outputs_, ignored);
        outputs_.clear();
    }
    pid_ = -1;
}

pid_t process::pid() const
{
    return pid_;
}

std::optional<ending> process::ended()
{
    if (ending_ || pid_ <= 0) {
        return ending_;
    }
    siginfo_t info{};
    // WNOWAIT leaves the ended child unreaped, and WNOHANG makes the call return 0 with si_pid
    // still 0 while it runs.
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) {
        return std::nullopt;
    }
    // Whatever it left running in its group goes with it; its number,
    // the group's, is still held until it is reaped.
    kill(-pid_, SIGKILL);
    reap();
    return ending_;
}

std::optional<ending> process::wait(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The state is looked at before the time, so a limit of zero still notices a child that has
    // ended.
    while (!ended()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        if (pidfd_ >= 0) {
            pollfd ready{pidfd_, POLLIN, 0};
            // poll takes an int of milliseconds, so a longer wait is capped and the loop goes
            // round again.
            poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
        } else {
            std::this_thread::sleep_for(std::min(left, look_interval));
        }
    }
    return ending_;
}

bool process::wait_until_catching(int signal, std::chrono::milliseconds limit) const
{
    const std::string status_path = "/proc/" + std::to_string(pid_) + "/status";
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ending_ && std::chrono::steady_clock::now() < deadline) {
        std::ifstream status(status_path);
        bool zombie = false;
        for (std::string line; std::getline(status, line);) {
            zombie = zombie || (line.starts_with("State:") && line.find('Z') != std::string::npos);
            // The mask is hexadecimal with signal n at bit n - 1: for SIGTERM, 15, the shift is 14
            // and the bit tested is 0x4000. The 7 skips "SigCgt:", and stoull passes over the
            // blank after it.
            if (line.starts_with("SigCgt:") &&
                ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1u)) {
                return true;
            }
        }
        if (zombie || !status.is_open()) {
            return false;   // ended, or gone
        }
        std::this_thread::sleep_for(look_interval);
    }
    return false;
}

bool process::wait_until_idle(std::chrono::milliseconds limit) const
{
    const std::string syscall_path = "/proc/" + std::to_string(pid_) + "/syscall";
    const std::array<std::string, 2> timer_sleeps = {std::to_string(SYS_nanosleep),
                                                     std::to_string(SYS_clock_nanosleep)};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ending_ && std::chrono::steady_clock::now() < deadline) {
        std::ifstream current(syscall_path);
        std::string number;
        // The first field is the number of the system call the main thread is blocked in, or the
        // word "running", which matches neither sleep and leads to another look.
        if (!(current >> number)) {
            return false;   // gone
        }
        if (number == timer_sleeps[0] || number == timer_sleeps[1]) {
            return true;
        }
        std::this_thread::sleep_for(look_interval);
    }
    return false;
}

bool process::send(int signal) const
{
    // A reaped child's number may be in use again, so nothing is sent once the ending is known.
    return !ending_ && pid_ > 0 && kill(pid_, signal) == 0;
}

void process::kill_all()
{
    // Does nothing on a second call or after ended() has reaped the child. The output folder
    // stays, so out() and err() still work.
    if (pid_ > 0 && !ending_) {
        kill(-pid_, SIGKILL);
        reap();
    }
}

void process::reap()
{
    int status = 0;
    rusage usage{};
    // Blocks until the child ends; both callers come here with it ended or just sent SIGKILL.
    if (wait4(pid_, &status, 0, &usage) != pid_) {
        return;
    }
    ending e;
    e.exited = WIFEXITED(status);
    e.code = e.exited ? WEXITSTATUS(status) : -1;
    e.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // Linux gives ru_maxrss in kilobytes.
    e.peak_kb = usage.ru_maxrss;
    ending_ = e;
}

std::string process::out() const
{
    return read_file(outputs_ / "stdout");
}

std::string process::err() const
{
    return read_file(outputs_ / "stderr");
}

}   // namespace child
