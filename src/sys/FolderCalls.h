#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// Calls into the file system on behalf of one object of the user-interface
// thread: each call runs on a detached worker (sys/DetachedWorkers.h), and its
// answer is handed to the owner on the owner's thread. The owner never waits
// longer than it chooses: Wait gives a call a short time to answer, after
// which the answer, if it ever comes, arrives through the event loop.
// Destroying the owner drops every answer still out. All functions on the
// owner's thread.
class TFolderCalls : public QObject
{
    Q_OBJECT
public:
    explicit TFolderCalls(QObject *parent = nullptr);
    ~TFolderCalls() override;
    TFolderCalls(const TFolderCalls &) = delete;
    TFolderCalls &operator=(const TFolderCalls &) = delete;

    // Runs work on a worker; done gets its result on this thread unless the
    // call is dropped first. Returns the call's number (never 0).
    template <typename T> quint64 Start(std::function<T()> work, std::function<void(T)> done)
    {
        auto answer = std::make_shared<std::optional<T>>();
        return StartCall([work = std::move(work), answer] { *answer = work(); },
                         [done = std::move(done), answer] { done(std::move(**answer)); });
    }

    // Gives call up to milliseconds to answer (no time while another call
    // is overdue: sys/DetachedWorkers.h); when it answers in time, its done
    // runs before this returns, and the result is true.
    // evenIfOverdue: waits the time given all the same.
    bool Wait(quint64 call, int milliseconds, bool evenIfOverdue = false);
    // Starts work and gives it the usual short time (Patience) to answer.
    template <typename T> quint64 StartAndWait(std::function<T()> work, std::function<void(T)> done)
    {
        const quint64 call = Start<T>(std::move(work), std::move(done));
        Wait(call, Patience());
        return call;
    }
    // The call's answer, should it come, is thrown away.
    void Drop(quint64 call);
    // The call has neither answered nor been dropped.
    bool Pending(quint64 call) const { return FPending.count(call) > 0; }

    // How long the user-interface thread waits for a file-system answer
    // before it goes on without it: short enough that a window that waits
    // still answers at once, long enough that a local folder answers within
    // it. A test seam may lengthen it.
    static constexpr int DefaultPatience = 40;
    static int Patience();
    static void SetPatience(int milliseconds);

private:
    struct TShared;

    quint64 StartCall(std::function<void()> work, std::function<void()> deliver);
    void DeliverArrived();

    std::shared_ptr<TShared> FShared;
    std::map<quint64, std::function<void()>> FPending;
    quint64 FLastCall = 0;
};
