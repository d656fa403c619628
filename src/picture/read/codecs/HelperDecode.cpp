// The reader's side of a decoder helper program (HelperReply.h): the file
// goes in through an anonymous in-memory file, the records and rows come back
// through a pipe. The helper is started with posix_spawn, which runs nothing
// of ours between the fork and the exec and so is safe from any thread. Its
// crash, a time limit passed or a malformed reply all become a recorded
// failure.

#include "picture/read/codecs/HelperDecode.h"

#include "picture/read/codecs/HelperReply.h"
#include "sys/PQProg.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using TClock = std::chrono::steady_clock;

constexpr int DefaultBaseMilliseconds = 10000;

struct THelperSettings
{
    QString Program;
    int BaseMilliseconds = DefaultBaseMilliseconds;
};

constexpr std::size_t HelperDecoderCount = static_cast<std::size_t>(THelperDecoder::Jxl) + 1;

std::mutex SettingsLock;
std::array<THelperSettings, HelperDecoderCount> Settings;

THelperSettings CurrentSettings(const THelperCodec &codec)
{
    const std::lock_guard<std::mutex> guard(SettingsLock);
    THelperSettings settings = Settings[static_cast<std::size_t>(codec.Decoder)];
    if (settings.Program.isEmpty()) {
        // The executable's own folder, not a folder a test may have given the
        // program-wide object.
        static const QString beside = TPQProg().ProgramFolder();
        settings.Program = beside + QLatin1String(codec.Program);
    }
    return settings;
}

class TFileDescriptor
{
public:
    explicit TFileDescriptor(int fd = -1) : FFd(fd) {}
    ~TFileDescriptor() { Reset(); }
    TFileDescriptor(const TFileDescriptor &) = delete;
    TFileDescriptor &operator=(const TFileDescriptor &) = delete;
    int Get() const { return FFd; }
    void Reset(int fd = -1)
    {
        if (FFd >= 0)
            close(FFd);
        FFd = fd;
    }

private:
    int FFd;
};

// The helper's standard input: an anonymous in-memory file with the bytes.
int InputFile(const std::uint8_t *data, std::size_t size)
{
    const int fd = memfd_create("vuridev-helper-input", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            close(fd);
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    if (lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A running helper; the destructor makes sure it is gone and reaped.
class THelperProcess
{
public:
    ~THelperProcess()
    {
        if (FPid > 0) {
            kill(FPid, SIGKILL);
            Wait(nullptr);
        }
    }

    // Starts program with its input from inputFd; false with errno's text in
    // error when it cannot be started.
    bool Start(const QString &program, int inputFd, std::int64_t maxPixels, QString &error)
    {
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0) {
            error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        FOutput.Reset(pipeFds[0]);
        TFileDescriptor writeEnd(pipeFds[1]);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // Descriptors other threads open meanwhile without close-on-exec
        // stay out of the helper.
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // The helper starts with no blocked signals and default dispositions,
        // whatever this thread has set: a helper that writes to a reader that
        // gave up must die of SIGPIPE.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        const QByteArray path = QFile::encodeName(program);
        const QByteArray budget = QByteArray::number(static_cast<qlonglong>(maxPixels));
        char *const arguments[] = {const_cast<char *>(path.constData()),
                                   const_cast<char *>(budget.constData()), nullptr};
        const int failure =
            posix_spawn(&FPid, path.constData(), &actions, &attributes, arguments, environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (failure != 0) {
            FPid = -1;
            error = QString::fromLocal8Bit(std::strerror(failure));
            return false;
        }
        return true;
    }

    // Reads exactly size bytes before the deadline; false on end of output,
    // an error or the deadline.
    bool Read(void *target, std::size_t size, TClock::time_point deadline)
    {
        auto *p = static_cast<std::uint8_t *>(target);
        while (size > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now())
                    .count();
            if (left <= 0) {
                FTimedOut = true;
                return false;
            }
            pollfd wait{FOutput.Get(), POLLIN, 0};
            const int ready = poll(&wait, 1, static_cast<int>(std::min<long long>(left, 60000)));
            if (ready < 0 && errno != EINTR)
                return false;
            if (ready <= 0)
                continue;
            const ssize_t n = read(FOutput.Get(), p, size);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                return false;
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    // Ends the helper once its reply is read, waiting until the deadline for
    // it to exit. True when it exited normally with status 0.
    bool Finish(TClock::time_point deadline)
    {
        FOutput.Reset();
        int status = 0;
        for (;;) {
            const pid_t done = waitpid(FPid, &status, WNOHANG);
            if (done == FPid)
                break;
            if (done < 0 && errno != EINTR) {
                // Someone else reaped it (SIGCHLD ignored): its reply decides.
                FPid = -1;
                return errno == ECHILD;
            }
            if (TClock::now() >= deadline) {
                FTimedOut = true;
                return false; // the destructor kills it
            }
            usleep(1000);
        }
        FPid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // How the helper ended after a failed read: a text for the error.
    QString Ending()
    {
        if (FTimedOut)
            return QStringLiteral("the decoder took too long and was stopped");
        FOutput.Reset();
        int status = 0;
        if (FPid > 0 && Wait(&status)) {
            FPid = -1;
            if (WIFSIGNALED(status))
                return QStringLiteral("the decoder failed on damaged data (signal %1)")
                    .arg(WTERMSIG(status));
            if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
                return QStringLiteral("the decoder failed (exit status %1)")
                    .arg(WEXITSTATUS(status));
        }
        return QStringLiteral("the decoder gave an incomplete reply");
    }

    bool TimedOut() const { return FTimedOut; }

private:
    // A reply cut short with the helper still running (it closed its output
    // and went on) must not block: wait briefly, then kill it.
    bool Wait(int *status)
    {
        int ignored = 0;
        int &result = status ? *status : ignored;
        for (int i = 0; i < 2000; ++i) {
            const pid_t done = waitpid(FPid, &result, WNOHANG);
            if (done == FPid)
                return true;
            if (done < 0 && errno != EINTR)
                return false;
            usleep(1000);
        }
        kill(FPid, SIGKILL);
        while (waitpid(FPid, &result, 0) < 0)
            if (errno != EINTR)
                return false;
        return true;
    }

    pid_t FPid = -1;
    TFileDescriptor FOutput;
    bool FTimedOut = false;
};

} // namespace

void SetDecoderHelper(THelperDecoder decoder, const QString &program, int baseMilliseconds)
{
    const std::size_t index = static_cast<std::size_t>(decoder);
    if (index >= HelperDecoderCount)
        return;
    const std::lock_guard<std::mutex> guard(SettingsLock);
    Settings[index].Program = program;
    Settings[index].BaseMilliseconds =
        baseMilliseconds > 0 ? baseMilliseconds : DefaultBaseMilliseconds;
}

bool DecodeInHelper(const THelperCodec &codec, const TCodecInput &input, TDecodedPicture &picture,
                    TCodecResult &result)
{
    auto failure = [&](const QString &text) {
        result.Error = CodecError(codec.Name, text);
        return false;
    };
    auto malformed = [&] { return failure(QStringLiteral("the decoder gave a malformed reply")); };
    if (!input.Data || input.Size == 0)
        return failure(QStringLiteral("the file is empty"));
    const THelperSettings settings = CurrentSettings(codec);
    const TFileDescriptor inputFile(InputFile(input.Data, input.Size));
    if (inputFile.Get() < 0)
        return failure(QString::fromLocal8Bit(std::strerror(errno)));

    const std::int64_t budget = std::min(input.MaxPixels, MaxPicturePixels);
    THelperProcess helper;
    QString error;
    if (!helper.Start(settings.Program, inputFile.Get(), budget, error))
        return failure(QStringLiteral("cannot start %1: %2").arg(settings.Program, error));
    TClock::time_point deadline =
        TClock::now() + std::chrono::milliseconds(settings.BaseMilliseconds);

    // The first record is either the size or, for a file refused early, the
    // result; every record begins with its magic number.
    std::uint32_t magic = 0;
    if (!helper.Read(&magic, sizeof magic, deadline))
        return failure(helper.Ending());
    std::int64_t width = 0, height = 0;
    if (magic == HelperSizeMagic) {
        THelperSizeRecord size;
        if (!helper.Read(reinterpret_cast<std::uint8_t *>(&size) + sizeof magic,
                         sizeof size - sizeof magic, deadline))
            return failure(helper.Ending());
        width = size.Width;
        height = size.Height;
        if (!CheckPictureSize(input, width, height, codec.Name, result))
            return false;
        deadline += std::chrono::milliseconds(static_cast<std::int64_t>(
            static_cast<double>(width * height) * codec.MillisecondsPerPixel));
        if (!helper.Read(&magic, sizeof magic, deadline))
            return failure(helper.Ending());
    }
    QByteArray profile;
    if (magic == HelperProfileMagic) {
        THelperProfileRecord record;
        if (!helper.Read(reinterpret_cast<std::uint8_t *>(&record) + sizeof magic,
                         sizeof record - sizeof magic, deadline))
            return failure(helper.Ending());
        if (width == 0 || record.ProfileLength == 0 || record.ProfileLength >= HelperMaxProfile)
            return malformed();
        profile.resize(static_cast<qsizetype>(record.ProfileLength));
        if (!helper.Read(profile.data(), record.ProfileLength, deadline) ||
            !helper.Read(&magic, sizeof magic, deadline))
            return failure(helper.Ending());
    }
    if (magic != HelperResultMagic)
        return malformed();
    THelperResultRecord reply;
    if (!helper.Read(reinterpret_cast<std::uint8_t *>(&reply) + sizeof magic,
                     sizeof reply - sizeof magic, deadline))
        return failure(helper.Ending());
    if (reply.Status != HelperDecoded) {
        const std::uint32_t length = std::min(reply.MessageLength, HelperMaxMessage);
        char text[HelperMaxMessage] = {};
        if (length > 0 && !helper.Read(text, length, deadline))
            return failure(helper.Ending());
        return failure(length > 0 ? QString::fromLatin1(text, length)
                                  : QStringLiteral("the decoder failed"));
    }
    if (width == 0 || (reply.Channels != 3 && reply.Channels != 4))
        return malformed();

    if (!AllocatePixels(input, picture.Pixels, width, height, codec.Name, result))
        return false;
    picture.FullSize = QSize(static_cast<int>(width), static_cast<int>(height));
    const std::size_t rowBytes = static_cast<std::size_t>(width) * reply.Channels;
    std::unique_ptr<std::uint8_t[]> row;
    if (reply.Channels == 4)
        row.reset(new (std::nothrow) std::uint8_t[rowBytes]);
    if (reply.Channels == 4 && !row)
        return failure(QStringLiteral("out of memory"));
    for (int y = 0; y < height; ++y) {
        std::uint8_t *out = picture.Pixels.Row(y);
        if (!helper.Read(row ? row.get() : out, rowBytes, deadline))
            return failure(helper.Ending());
        if (row)
            ComposeRow(row.get(), BgraOrder, out, static_cast<int>(width), input.Background);
    }
    if (!helper.Finish(deadline))
        return failure(helper.TimedOut() ? helper.Ending()
                                         : QStringLiteral("the decoder did not end cleanly"));
    result.ColourProfile = profile;
    return true;
}
