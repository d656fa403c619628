// vuridev-faultfs SOURCE MOUNTPOINT RULES
//
// A read-only FUSE file system that serves the folder SOURCE at MOUNTPOINT and
// misbehaves as the file RULES says, so that tests can run the program against
// a share that hangs, answers slowly or fails. RULES is read again whenever it
// changes (write it anew and rename it over, so that no half-written rules are
// seen); a missing or empty file serves everything as it is.
//
// One rule a line, the first that fits an operation applies:
//   ACTION OPERATIONS PATTERN
//   ACTION      hang            the operation waits until no rule holds it any more
//               delay:MS        the operation waits MS milliseconds, then is served
//               fail:ERRNO      the operation fails with ERRNO (a name such as EIO,
//                               ENOTCONN, ESTALE, ENOENT, or a number)
//   OPERATIONS  a comma list of stat, list, open, read, or all
//   PATTERN     a shell pattern for the path inside the file system ("/A/b.jpg");
//               "*" matches every path, "/" included
// Lines that are empty or start with "#" are ignored.
//
// The kernel's caches are off (no attribute, entry or page cache), so every
// call of a client reaches these rules. A looked-up name that hangs ("stat" of
// a path) holds the kernel's lookups of its neighbours in the same folder as
// well, as a share that stops answering does; to hang one folder alone, hang
// its "list" and everything below it.

#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

enum class TAction
{
    Serve,
    Hang,
    Delay,
    Fail
};

struct TRule
{
    TAction Action = TAction::Serve;
    int Argument = 0; // milliseconds for Delay, errno for Fail
    std::vector<std::string> Operations;
    std::string Pattern;
};

std::string SourceFolder;
std::string RulesFile;

std::mutex RulesLock;
std::vector<TRule> Rules;
timespec RulesChanged{};
off_t RulesSize = -1;
ino_t RulesInode = 0;

int ErrnoFromText(const std::string &text)
{
    static const std::pair<const char *, int> Names[] = {
        {"EIO", EIO},
        {"ENOTCONN", ENOTCONN},
        {"ESTALE", ESTALE},
        {"ENOENT", ENOENT},
        {"EACCES", EACCES},
        {"EPERM", EPERM},
        {"ETIMEDOUT", ETIMEDOUT},
        {"EHOSTDOWN", EHOSTDOWN},
        {"ENOMEM", ENOMEM},
        {"EINTR", EINTR},
    };
    for (const auto &[name, value] : Names)
        if (text == name)
            return value;
    char *end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    return end && *end == 0 && number > 0 ? static_cast<int>(number) : EIO;
}

std::vector<TRule> ParseRules(std::istream &in)
{
    std::vector<TRule> rules;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string action;
        std::string operations;
        std::string pattern;
        if (!(words >> action) || action[0] == '#')
            continue;
        words >> operations >> pattern;
        TRule rule;
        if (action == "hang") {
            rule.Action = TAction::Hang;
        } else if (action.rfind("delay:", 0) == 0) {
            rule.Action = TAction::Delay;
            rule.Argument = std::atoi(action.c_str() + 6);
        } else if (action.rfind("fail:", 0) == 0) {
            rule.Action = TAction::Fail;
            rule.Argument = ErrnoFromText(action.substr(5));
        } else {
            std::fprintf(stderr, "vuridev-faultfs: unknown action '%s'\n", action.c_str());
            continue;
        }
        std::istringstream list(operations.empty() ? std::string("all") : operations);
        std::string operation;
        while (std::getline(list, operation, ','))
            rule.Operations.push_back(operation);
        rule.Pattern = pattern.empty() ? "*" : pattern;
        rules.push_back(rule);
    }
    return rules;
}

// Reads the rules file again when it is another file or has changed since.
void RefreshRules()
{
    struct stat info
    {
    };
    const bool present = ::stat(RulesFile.c_str(), &info) == 0;
    const std::lock_guard<std::mutex> guard(RulesLock);
    if (!present) {
        Rules.clear();
        RulesSize = -1;
        return;
    }
    if (info.st_size == RulesSize && info.st_ino == RulesInode &&
        info.st_mtim.tv_sec == RulesChanged.tv_sec && info.st_mtim.tv_nsec == RulesChanged.tv_nsec)
        return;
    std::ifstream in(RulesFile);
    Rules = ParseRules(in);
    RulesSize = info.st_size;
    RulesInode = info.st_ino;
    RulesChanged = info.st_mtim;
}

TRule RuleFor(const char *operation, const char *path)
{
    RefreshRules();
    const std::lock_guard<std::mutex> guard(RulesLock);
    for (const TRule &rule : Rules) {
        bool operationFits = false;
        for (const std::string &name : rule.Operations)
            operationFits = operationFits || name == "all" || name == operation;
        if (operationFits && ::fnmatch(rule.Pattern.c_str(), path, 0) == 0)
            return rule;
    }
    return {};
}

// Applies the rules to one operation: 0 to serve it, else the negative errno
// to answer with.
int Gate(const char *operation, const char *path)
{
    for (;;) {
        const TRule rule = RuleFor(operation, path);
        switch (rule.Action) {
        case TAction::Serve:
            return 0;
        case TAction::Fail:
            return -rule.Argument;
        case TAction::Delay:
            std::this_thread::sleep_for(std::chrono::milliseconds(rule.Argument));
            return 0;
        case TAction::Hang:
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            break;
        }
    }
}

std::string SourcePath(const char *path)
{
    return SourceFolder + path;
}

void *Init(fuse_conn_info *, fuse_config *config)
{
    config->attr_timeout = 0;
    config->entry_timeout = 0;
    config->negative_timeout = 0;
    config->direct_io = 1;
    config->kernel_cache = 0;
    config->use_ino = 1;
    return nullptr;
}

int GetAttr(const char *path, struct stat *info, fuse_file_info *)
{
    if (const int refused = Gate("stat", path))
        return refused;
    return ::lstat(SourcePath(path).c_str(), info) == 0 ? 0 : -errno;
}

int ReadLink(const char *path, char *buffer, size_t size)
{
    if (const int refused = Gate("stat", path))
        return refused;
    const ssize_t length = ::readlink(SourcePath(path).c_str(), buffer, size - 1);
    if (length < 0)
        return -errno;
    buffer[length] = 0;
    return 0;
}

int Access(const char *path, int mode)
{
    if (const int refused = Gate("stat", path))
        return refused;
    return ::access(SourcePath(path).c_str(), mode) == 0 ? 0 : -errno;
}

int OpenDir(const char *path, fuse_file_info *)
{
    if (const int refused = Gate("list", path))
        return refused;
    DIR *folder = ::opendir(SourcePath(path).c_str());
    if (!folder)
        return -errno;
    ::closedir(folder);
    return 0;
}

int ReadDir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t, fuse_file_info *,
            fuse_readdir_flags)
{
    if (const int refused = Gate("list", path))
        return refused;
    DIR *folder = ::opendir(SourcePath(path).c_str());
    if (!folder)
        return -errno;
    while (const dirent *entry = ::readdir(folder)) {
        struct stat info
        {
        };
        info.st_ino = entry->d_ino;
        info.st_mode = static_cast<mode_t>(entry->d_type) << 12;
        if (fill(buffer, entry->d_name, &info, 0, static_cast<fuse_fill_dir_flags>(0)) != 0)
            break;
    }
    ::closedir(folder);
    return 0;
}

int Open(const char *path, fuse_file_info *file)
{
    if ((file->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    if (const int refused = Gate("open", path))
        return refused;
    const int handle = ::open(SourcePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return -errno;
    file->fh = static_cast<uint64_t>(handle);
    return 0;
}

int Read(const char *path, char *buffer, size_t size, off_t offset, fuse_file_info *file)
{
    if (const int refused = Gate("read", path))
        return refused;
    const ssize_t got = ::pread(static_cast<int>(file->fh), buffer, size, offset);
    return got < 0 ? -errno : static_cast<int>(got);
}

int Release(const char *, fuse_file_info *file)
{
    ::close(static_cast<int>(file->fh));
    return 0;
}

int StatFs(const char *path, struct statvfs *info)
{
    if (const int refused = Gate("stat", path))
        return refused;
    return ::statvfs(SourceFolder.c_str(), info) == 0 ? 0 : -errno;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SOURCE MOUNTPOINT RULES\n", argv[0]);
        return 2;
    }
    char *source = ::realpath(argv[1], nullptr);
    if (!source) {
        std::fprintf(stderr, "vuridev-faultfs: no source folder %s\n", argv[1]);
        return 2;
    }
    SourceFolder = source;
    std::free(source);
    if (SourceFolder == "/")
        SourceFolder.clear();
    RulesFile = argv[3];

    fuse_operations operations{};
    operations.init = Init;
    operations.getattr = GetAttr;
    operations.readlink = ReadLink;
    operations.access = Access;
    operations.opendir = OpenDir;
    operations.readdir = ReadDir;
    operations.open = Open;
    operations.read = Read;
    operations.release = Release;
    operations.statfs = StatFs;

    // In the foreground (the test owns this process), multi-threaded (a
    // hanging call must not hold the others), read-only; the mount goes when
    // this process ends, however it ends.
    std::vector<char *> arguments{argv[0],
                                  argv[2],
                                  const_cast<char *>("-f"),
                                  const_cast<char *>("-o"),
                                  const_cast<char *>("ro,auto_unmount,fsname=vuridev-faultfs"),
                                  const_cast<char *>("-o"),
                                  const_cast<char *>("max_threads=64")};
    return fuse_main(static_cast<int>(arguments.size()), arguments.data(), &operations, nullptr);
}
