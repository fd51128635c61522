#include "Output.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "App.h"
#include "Text.h"

namespace QuenorCli {

namespace fs = std::filesystem;

namespace {

std::string Describe(const fs::path& p) {
    return p.string();
}

/// Permissions an ordinary new file gets (0666 less the umask), for the temporaries made by mkstemp.
mode_t NewFileMode() {
    // The mask can only be read by setting it, hence the second call to restore it. A mask of 022
    // gives 0644, where mkstemp alone gives 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// ---- the signal handler's table of paths to remove ----

/// Paths the handler removes: temporary files (kFile) and folders made for outputs (kFolder). A slot is
/// filled before it is marked used, and marked free before its path may change, so the handler never
/// reads a half-written path. A job holds a handful of outputs; a full table only means no clean-up on a
/// signal for the paths beyond it.
constexpr int kSlots = 64;
enum SlotState : int { kFree = 0, kFile = 1, kFolder = 2 };
struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};
Slot g_slots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots' states");

int Register(const fs::path& p, SlotState kind) {
    std::error_code ec;
    const std::string abs = fs::absolute(p, ec).string();
    if (ec || abs.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        // Claim the slot with a state the handler ignores, fill it, then publish it.
        if (g_slots[i].state.compare_exchange_strong(expected, -1)) {
            std::memcpy(g_slots[i].path, abs.c_str(), abs.size() + 1);
            g_slots[i].state.store(kind);
            return i;
        }
    }
    return -1;
}

void Release(int slot) {
    if (slot >= 0) g_slots[slot].state.store(kFree);
}

extern "C" void RemovePendingAndReraise(int sig) {
    const int saved = errno;
    for (int i = 0; i < kSlots; ++i)
        if (g_slots[i].state.load() == kFile) ::unlink(g_slots[i].path);
    // Folders after the files in them; rmdir keeps a folder that is not empty, so a pass removes the
    // innermost ones and the next pass their parents, until a pass removes none.
    for (int pass = 0; pass < kSlots; ++pass) {
        bool removed = false;
        for (int i = 0; i < kSlots; ++i)
            if (g_slots[i].state.load() == kFolder && ::rmdir(g_slots[i].path) == 0) removed = true;
        if (!removed) break;
    }
    errno = saved;
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// ---- what an output path is ----

enum class Kind { New, Regular, Direct };

struct Resolved {
    fs::path path;  // the final target, links followed
    Kind kind = Kind::New;
    mode_t mode = 0;  // permissions of an existing regular file
};

/// True when the folder is /dev or lies inside it (after following links).
bool InDev(const fs::path& folder) {
    std::error_code ec;
    const fs::path c = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    const std::string s = c.string();
    return s == "/dev" || s.rfind("/dev/", 0) == 0;
}

Resolved Resolve(const fs::path& target) {
    Resolved r;
    r.path = target;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(r.path.c_str(), &st) != 0) {
            if (errno != ENOENT)
                throw OutputError(Describe(target) + ": cannot write the file (" + std::strerror(errno) +
                                  ")");
            r.kind = Kind::New;
            break;
        }
        if (S_ISLNK(st.st_mode)) {
            if (hops >= 40) throw OutputError(Describe(target) + ": too many symbolic links");
            std::error_code ec;
            const fs::path to = fs::read_symlink(r.path, ec);
            if (ec)
                throw OutputError(Describe(target) + ": cannot read the symbolic link (" + ec.message() +
                                  ")");
            r.path = to.is_absolute() ? to : r.path.parent_path() / to;
            continue;
        }
        if (S_ISDIR(st.st_mode))
            throw OutputError(Describe(target) + ": is a folder, the file cannot take its place");
        if (S_ISSOCK(st.st_mode))
            throw OutputError(Describe(target) +
                              ": is a socket; an output goes to a file, a device or a FIFO");
        if (S_ISREG(st.st_mode)) {
            r.kind = Kind::Regular;
            r.mode = st.st_mode & 07777;
        } else {
            r.kind = Kind::Direct;  // character or block device, FIFO
        }
        break;
    }
    if (r.kind != Kind::Direct) {
        const fs::path folder = r.path.has_parent_path() ? r.path.parent_path() : fs::path(".");
        if (InDev(folder))
            throw OutputError(Describe(target) +
                              ": no file is made or replaced in /dev (only its devices are written)");
    }
    return r;
}

/// Writes all of the bytes to fd; false when a write fails.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

void InstallCleanupHandlers() {
    struct sigaction sa {};
    sa.sa_handler = RemovePendingAndReraise;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        // A signal ignored when the program started (nohup, a background job) stays ignored.
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &sa, nullptr);
    }
}

OutputSet::~OutputSet() {
    for (const auto& item : m_items) {
        if (!m_committed && !item.direct) {
            std::error_code ec;
            fs::remove(item.temp, ec);
        }
        Release(item.slot);
    }
    for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) {
        if (!m_committed) {
            std::error_code ec;
            if (fs::is_empty(it->first, ec) && !ec) fs::remove(it->first, ec);
        }
        Release(it->second);
    }
}

void OutputSet::MakeFolder(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return;
    if (fs::exists(folder, ec) || fs::is_symlink(folder, ec))
        throw OutputError(Describe(folder) + ": exists and is not a folder");
    // The missing folders, outermost first, so that they can be removed again innermost first.
    std::vector<fs::path> missing;
    fs::path start = fs::absolute(folder, ec).lexically_normal();
    if (!start.has_filename() && start != start.root_path()) start = start.parent_path();  // "D/" is D
    for (fs::path p = start; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing.insert(missing.begin(), p);
        if (p == p.parent_path()) break;
    }
    for (const fs::path& p : missing) {
        if (InDev(p.parent_path())) throw OutputError(Describe(folder) + ": no folder is made in /dev");
        fs::create_directory(p, ec);
        if (ec) throw OutputError(Describe(folder) + ": cannot make the folder (" + ec.message() + ")");
        m_made.emplace_back(p, Register(p, kFolder));
    }
}

fs::path OutputSet::Reserve(const fs::path& target) {
    std::error_code ec;
    const fs::path key = fs::absolute(target, ec).lexically_normal();
    for (const auto& item : m_items)
        if (fs::absolute(item.target, ec).lexically_normal() == key)
            throw OutputError(Describe(target) + ": the same file is asked for twice");
    for (const auto& input : m_inputs)
        if (input != "-" && fs::equivalent(input, target, ec))
            throw OutputError(Describe(target) + ": is an input file of this job and is not overwritten");
    const Resolved r = Resolve(target);
    const fs::path finalKey = fs::absolute(r.path, ec).lexically_normal();
    for (const auto& item : m_items)
        if (fs::absolute(item.final, ec).lexically_normal() == finalKey ||
            (r.kind != Kind::New && fs::equivalent(item.final, r.path, ec)))
            throw OutputError(Describe(target) + ": the same file is asked for twice");
    if (r.kind == Kind::Direct) {
        m_items.push_back({r.path, target, r.path, true, -1});
        return r.path;
    }
    const fs::path folder = r.path.has_parent_path() ? r.path.parent_path() : fs::path(".");
    // The temporary name carries the target's name when that is valid UTF-8 (the library's writers take
    // UTF-8 names); the rename gives the target its own bytes whatever they are.
    const std::string base = r.path.filename().string();
    std::string name(1, '.');
    name.append(IsUtf8(base) ? base : std::string("quenor")).append(".tmp-XXXXXX");
    std::string pattern = (folder / name).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw OutputError(Describe(target) + ": cannot write in " + Describe(folder) + " (" +
                          std::strerror(errno) + ")");
    const int slot = Register(pattern, kFile);
    ::fchmod(fd, r.kind == Kind::Regular ? r.mode : NewFileMode());
    ::close(fd);
    // The rename goes to the link's final target: the link stays a link.
    m_items.push_back({fs::path(pattern), target, r.path, false, slot});
    return m_items.back().temp;
}

const OutputSet::Item& OutputSet::Find(const fs::path& temp) const {
    for (const auto& item : m_items)
        if (item.temp == temp) return item;
    throw OutputError(Describe(temp) + ": is not a reserved output");
}

Host::String OutputSet::HostPathOf(const fs::path& temp) const {
    const Item& item = Find(temp);
    if (!IsUtf8(temp.native()))
        throw OutputError(
            Describe(item.target) +
            ": the library's report writers take UTF-8 file names, and this folder's name is not UTF-8");
    return Utf8ToUtf16(temp.native());
}

void OutputSet::Write(const fs::path& temp, const std::string& bytes) {
    Write(temp, [&](const std::function<void(std::string_view)>& sink) { sink(bytes); });
}

void OutputSet::Write(const fs::path& temp,
                      const std::function<void(const std::function<void(std::string_view)>&)>& produce) {
    const Item& item = Find(temp);
    // A temporary file is emptied; a device or FIFO is opened as it is: never created, never truncated.
    const int fd = item.direct ? ::open(temp.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC)
                               : ::open(temp.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw OutputError(Describe(item.target) + ": cannot write the file (" + std::strerror(errno) + ")");
    bool ok = true;
    int error = 0;
    try {
        produce([&](std::string_view piece) {
            if (ok && !WriteAll(fd, piece)) {
                ok = false;
                error = errno;
            }
        });
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok)
        throw OutputError(Describe(item.target) + ": cannot write the file (" + std::strerror(error) + ")");
}

void OutputSet::Commit() {
    for (const auto& item : m_items) {
        if (item.direct) continue;
        // The same rules once more just before the renames: a target that became a folder, a device or
        // another link while the job ran is not replaced.
        const Resolved r = Resolve(item.target);
        if (r.kind == Kind::Direct || r.path != item.final)
            throw OutputError(Describe(item.target) + ": changed while the job ran and is not replaced");
    }
    for (const auto& item : m_items) {
        if (item.direct) continue;
        std::error_code ec;
        fs::rename(item.temp, item.final, ec);
        if (ec) throw OutputError(Describe(item.target) + ": cannot write the file (" + ec.message() + ")");
    }
    m_committed = true;
}

std::vector<fs::path> OutputSet::Targets() const {
    std::vector<fs::path> t;
    for (const auto& item : m_items) t.push_back(item.target);
    return t;
}

void MakeFolder(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return;
    if (fs::exists(folder, ec)) throw OutputError(Describe(folder) + ": exists and is not a folder");
    fs::create_directories(folder, ec);
    if (ec) throw OutputError(Describe(folder) + ": cannot make the folder (" + ec.message() + ")");
}

bool InFolder(const fs::path& target, const fs::path& folder) {
    std::error_code ec;
    const fs::path parent = fs::absolute(target, ec).lexically_normal().parent_path();
    fs::path f = fs::absolute(folder, ec).lexically_normal();
    if (!f.has_filename() && f.has_parent_path() && f != f.root_path()) f = f.parent_path();  // "D/" as "D"
    return parent == f;
}

void FailComputation(const std::string& message, const std::function<void()>& write) {
    try {
        write();
    } catch (const OutputError& e) {
        throw ComputeError(message, e.what());
    }
    throw ComputeError(message);
}

Host::String HostPath(const fs::path& path) {
    const std::string& native = path.native();
    if (!IsUtf8(native)) throw OutputError(Describe(path) + ": the file name is not valid UTF-8");
    return Utf8ToUtf16(native);
}

void WriteStdout(const std::string& bytes) {
    const bool ok =
        std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
    if (!ok) throw OutputError("cannot write to standard output");
}

void WriteStdout(const std::function<void(const std::function<void(std::string_view)>&)>& produce) {
    bool ok = true;
    produce([&](std::string_view piece) {
        ok = ok && std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
    });
    if (!(ok && std::fflush(stdout) == 0)) throw OutputError("cannot write to standard output");
}

}  // namespace QuenorCli
