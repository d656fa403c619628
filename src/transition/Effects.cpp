#include "transition/Effects.h"

#include "picture/bitmap/RowChunks.h"
#include "picture/resample/AreaScale.h"
#include "picture/resample/RowKernels.h"
#include "picture/resample/ScalePyramid.h"
#include "transition/Drawing.h"
#include "transition/RandomInt.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

int Nearest(double value)
{
    // The default rounding mode rounds halves to the even neighbour.
    return static_cast<int>(std::nearbyint(value));
}

namespace {

using TRule = void (*)(const TEffectFrame &, int, int &);

// Random points pay for the second thread from about this many picks a frame.
constexpr std::uint64_t ParallelPicks = 1 << 15;

bool TwoThreadsFor(const TEffectFrame &f)
{
    return WorthSharing(std::int64_t(f.Width) * f.Height);
}

std::size_t RowBytes(const TEffectFrame &f)
{
    return static_cast<std::size_t>(f.Width) * 3;
}

// (a * b) >> 10 for the non-negative products of the rules.
int Shift10(std::int64_t a, std::int64_t b)
{
    return static_cast<int>((a * b) >> 10);
}

void StartCopy(const TEffectFrame &f)
{
    for (int row = 0; row < f.Height; ++row)
        std::memcpy(f.FrameRows[row], f.StartRows[row], RowBytes(f));
}

// --- Blends ---------------------------------------------------------------

// One row of the background colour, so that a fade is a blend of two rows.
std::vector<std::uint8_t> BackgroundRow(const TEffectFrame &f)
{
    std::vector<std::uint8_t> row(RowBytes(f));
    for (std::size_t i = 0; i < row.size(); i += 3) {
        row[i] = static_cast<std::uint8_t>(f.Background & 0xFF);
        row[i + 1] = static_cast<std::uint8_t>((f.Background >> 8) & 0xFF);
        row[i + 2] = static_cast<std::uint8_t>((f.Background >> 16) & 0xFF);
    }
    return row;
}

void CrossDissolve(const TEffectFrame &f, int s, int &)
{
    for (int row = 0; row < f.Height; ++row)
        BlendRow(f.StartRows[row], f.TargetRows[row], f.FrameRows[row], RowBytes(f), s);
}

void FadeOutAt(const TEffectFrame &f, int s)
{
    const std::vector<std::uint8_t> background = BackgroundRow(f);
    for (int row = 0; row < f.Height; ++row)
        BlendRow(f.StartRows[row], background.data(), f.FrameRows[row], RowBytes(f), s);
}

void FadeInAt(const TEffectFrame &f, int s)
{
    const std::vector<std::uint8_t> background = BackgroundRow(f);
    for (int row = 0; row < f.Height; ++row)
        BlendRow(background.data(), f.TargetRows[row], f.FrameRows[row], RowBytes(f), s);
}

void FadeOut(const TEffectFrame &f, int s, int &)
{
    FadeOutAt(f, s);
}

void FadeIn(const TEffectFrame &f, int s, int &)
{
    FadeInAt(f, s);
}

void FadeOutIn(const TEffectFrame &f, int s, int &)
{
    if (s < 512)
        FadeOutAt(f, 2 * s);
    else
        FadeInAt(f, 2 * s - 1024);
}

// --- Wipes ----------------------------------------------------------------

void LeftRight(const TEffectFrame &f, int s, bool redLine)
{
    if (s == 0)
        StartCopy(f);
    const int c = Shift10(s, f.Width);
    CopyRect(f.TargetRows, f.FrameRows, f.Width, f.Height, 0, 0, c, f.Height);
    if (redLine)
        VerticalRedLine(f.FrameRows, f.Width, f.Height, c);
}

void RightLeft(const TEffectFrame &f, int s, bool redLine)
{
    if (s == 0)
        StartCopy(f);
    const int x = Nearest(double(1024 - s) * f.Width / 1024.0);
    const int w = Nearest(double(s) * f.Width / 1024.0);
    CopyRect(f.TargetRows, f.FrameRows, f.Width, f.Height, x, 0, w, f.Height);
    if (redLine)
        VerticalRedLine(f.FrameRows, f.Width, f.Height, x);
}

void UpDown(const TEffectFrame &f, int s, bool redLine)
{
    if (s == 0)
        StartCopy(f);
    const int h = Nearest(double(s) * f.Height / 1024.0);
    CopyRect(f.TargetRows, f.FrameRows, f.Width, f.Height, 0, 0, f.Width, h);
    if (redLine)
        HorizontalRedLine(f.FrameRows, f.Width, f.Height, h);
}

void DownUp(const TEffectFrame &f, int s, bool redLine)
{
    if (s == 0)
        StartCopy(f);
    const int y = Nearest(double(1024 - s) * f.Height / 1024.0);
    const int h = Nearest(double(s) * f.Height / 1024.0);
    CopyRect(f.TargetRows, f.FrameRows, f.Width, f.Height, 0, y, f.Width, h);
    if (redLine)
        HorizontalRedLine(f.FrameRows, f.Width, f.Height, y);
}

void LeftRight1(const TEffectFrame &f, int s, int &)
{
    LeftRight(f, s, false);
}
void LeftRight2(const TEffectFrame &f, int s, int &)
{
    LeftRight(f, s, true);
}
void RightLeft1(const TEffectFrame &f, int s, int &)
{
    RightLeft(f, s, false);
}
void RightLeft2(const TEffectFrame &f, int s, int &)
{
    RightLeft(f, s, true);
}
void UpDown1(const TEffectFrame &f, int s, int &)
{
    UpDown(f, s, false);
}
void UpDown2(const TEffectFrame &f, int s, int &)
{
    UpDown(f, s, true);
}
void DownUp1(const TEffectFrame &f, int s, int &)
{
    DownUp(f, s, false);
}
void DownUp2(const TEffectFrame &f, int s, int &)
{
    DownUp(f, s, true);
}

// --- Slide-ins ------------------------------------------------------------

// signX, signY: -1 when the target comes from the left or the top.
void SlideIn(const TEffectFrame &f, int s, int signX, int signY)
{
    if (s == 0)
        StartCopy(f);
    const int dx = Shift10(1024 - s, f.Width);
    const int dy = Shift10(1024 - s, f.Height);
    PlaceImage(f.TargetRows, f.FrameRows, f.Width, f.Height, signX * dx, signY * dy);
}

void FromUpLeft(const TEffectFrame &f, int s, int &)
{
    SlideIn(f, s, -1, -1);
}
void FromUpRight(const TEffectFrame &f, int s, int &)
{
    SlideIn(f, s, 1, -1);
}
void FromBottomLeft(const TEffectFrame &f, int s, int &)
{
    SlideIn(f, s, -1, 1);
}
void FromBottomRight(const TEffectFrame &f, int s, int &)
{
    SlideIn(f, s, 1, 1);
}

// --- Moves ----------------------------------------------------------------

// Each frame row is two runs: columns 0 to c - 1 from `left` starting at
// column leftFrom, columns c to W - 1 from `right` starting at rightFrom.
void MoveColumns(const TEffectFrame &f, int c, const std::uint8_t *const *left, int leftFrom,
                 const std::uint8_t *const *right, int rightFrom)
{
    const std::size_t leftBytes = static_cast<std::size_t>(c) * 3;
    const std::size_t rightBytes = RowBytes(f) - leftBytes;
    for (int row = 0; row < f.Height; ++row) {
        std::uint8_t *out = f.FrameRows[row];
        std::memcpy(out, left[row] + static_cast<std::size_t>(leftFrom) * 3, leftBytes);
        std::memcpy(out + leftBytes, right[row] + static_cast<std::size_t>(rightFrom) * 3,
                    rightBytes);
    }
}

// Frame rows 0 to c - 1 from `top` starting at row topFrom, rows c to H - 1
// from `bottom` starting at bottomFrom.
void MoveRows(const TEffectFrame &f, int c, const std::uint8_t *const *top, int topFrom,
              const std::uint8_t *const *bottom, int bottomFrom)
{
    for (int row = 0; row < c; ++row)
        std::memcpy(f.FrameRows[row], top[topFrom + row], RowBytes(f));
    for (int row = c; row < f.Height; ++row)
        std::memcpy(f.FrameRows[row], bottom[bottomFrom + row - c], RowBytes(f));
}

void MoveLeftRight1(const TEffectFrame &f, int s, int &)
{
    const int c = Shift10(s, f.Width);
    MoveColumns(f, c, f.TargetRows, f.Width - c, f.StartRows, 0);
}
void MoveLeftRight2(const TEffectFrame &f, int s, int &)
{
    const int c = Shift10(s, f.Width);
    MoveColumns(f, c, f.TargetRows, 0, f.StartRows, 0);
}
void MoveRightLeft1(const TEffectFrame &f, int s, int &)
{
    const int c = Shift10(1024 - s, f.Width);
    MoveColumns(f, c, f.StartRows, f.Width - c, f.TargetRows, 0);
}
void MoveRightLeft2(const TEffectFrame &f, int s, int &)
{
    const int c = Shift10(1024 - s, f.Width);
    MoveColumns(f, c, f.StartRows, 0, f.TargetRows, 0);
}
void MoveUpDown1(const TEffectFrame &f, int s, int &)
{
    const int c = Shift10(s, f.Height);
    MoveRows(f, c, f.TargetRows, f.Height - c, f.StartRows, 0);
}
void MoveUpDown2(const TEffectFrame &f, int s, int &)
{
    const int c = Shift10(s, f.Height);
    MoveRows(f, c, f.TargetRows, 0, f.StartRows, 0);
}
void MoveDownUp1(const TEffectFrame &f, int s, int &)
{
    const int c = Shift10(1024 - s, f.Height);
    MoveRows(f, c, f.StartRows, f.Height - c, f.TargetRows, 0);
}
void MoveDownUp2(const TEffectFrame &f, int s, int &)
{
    // Rows c to H - 1 keep their place in the target.
    const int c = Shift10(1024 - s, f.Height);
    MoveRows(f, c, f.StartRows, f.Height - c, f.TargetRows, c);
}

// --- Random pieces --------------------------------------------------------

// How many pieces should be out by step s: grows with the square of the
// progress. count * s is an integer product (64-bit, so no size overflows).
int RandomTotal(std::int64_t count, int s)
{
    return Nearest(double(count * s) * (double(s) / 180.0) / 1024.0);
}

// The generator's state after k further draws from seed s is
// Mul * s + Add: a jump that lets draws far ahead be worked out at once.
struct TRandomJump
{
    std::uint32_t Mul, Add;
};

// One draw after the other makes the same affine map each time, so k draws
// are that map applied k times: squared up along the bits of k.
constexpr TRandomJump RandomJump(std::uint64_t k)
{
    TRandomJump result{1, 0}, power{RandomMultiplier, 1};
    for (; k != 0; k >>= 1) {
        if (k & 1)
            result = {power.Mul * result.Mul, power.Mul * result.Add + power.Add};
        power = {power.Mul * power.Mul, power.Mul * power.Add + power.Add};
    }
    return result;
}

constexpr std::uint32_t Jumped(std::uint32_t state, TRandomJump jump)
{
    return state * jump.Mul + jump.Add;
}

// The picks of rows [begin, end), `fresh` in each, with the first draw made
// from `state`.
void PickRows(const TEffectFrame &f, int begin, int end, int fresh, std::uint32_t state)
{
    // Each draw of the generator waits for the one before, which is slower
    // than the copy it chooses. So the seeds of a row are worked out in
    // Lanes independent chains, each jumping Lanes draws at a time, which
    // gives the same sequence; the picks then copy in any order alike, as
    // each copies a target pixel onto its own place.
    constexpr int Lanes = 8;
    constexpr TRandomJump Ahead = RandomJump(Lanes);
    const std::size_t perRow = static_cast<std::size_t>(std::max(fresh, Lanes));
    std::vector<std::uint32_t> seeds(2 * perRow);
    const std::uint64_t range = static_cast<std::uint32_t>(f.Width);
    const auto draw = [&](std::uint32_t *seed) {
        const int first = std::min(fresh, Lanes);
        for (int i = 0; i < first; ++i) {
            state = state * RandomMultiplier + 1u;
            seed[i] = state;
        }
        for (int i = Lanes; i < fresh; ++i)
            seed[i] = seed[i - Lanes] * Ahead.Mul + Ahead.Add;
        state = seed[fresh - 1];
    };
    const auto column = [range](std::uint32_t seed) {
        return static_cast<std::size_t>((seed * range) >> 32) * 3;
    };
    // The picks of one row land all over it in no order the processor can
    // foresee, so each cache line they touch would be a wait of its own:
    // the next row's picks are drawn one row early and their pixels fetched
    // while this row's are copied.
    std::uint32_t *now = seeds.data(), *next = now + perRow;
    draw(now);
    for (int row = begin; row < end; ++row) {
        if (row + 1 < end) {
            draw(next);
            const std::uint8_t *nextFrom = f.TargetRows[row + 1];
            const std::uint8_t *nextTo = f.FrameRows[row + 1];
            for (int i = 0; i < fresh; ++i) {
                const std::size_t x = column(next[i]);
                __builtin_prefetch(nextFrom + x, 0);
                __builtin_prefetch(nextTo + x, 1);
            }
        }
        const std::uint8_t *from = f.TargetRows[row];
        std::uint8_t *to = f.FrameRows[row];
        for (int i = 0; i < fresh; ++i) {
            const std::size_t x = column(now[i]);
            std::memcpy(to + x, from + x, 3);
        }
        std::swap(now, next);
    }
}

void RandomPoints(const TEffectFrame &f, int s, int &randomDone)
{
    if (s == 0) {
        StartCopy(f);
        return;
    }
    const int total = RandomTotal(f.Width, s);
    const int fresh = total - randomDone;
    randomDone = total;
    if (fresh <= 0)
        return;
    // Row r's draws come (fresh * r) draws after the first, so each chunk of
    // rows can jump to its own draws and pick on either thread.
    const std::uint32_t state = RandomSeed();
    const std::uint64_t draws = std::uint64_t(fresh) * std::uint64_t(f.Height);
    const bool split = TwoThreadsFor(f) && draws >= ParallelPicks;
    RunInChunks(f.Height, ChunkRows(f.Height), split, [&](int begin, int end) {
        PickRows(f, begin, end, fresh,
                 Jumped(state, RandomJump(std::uint64_t(fresh) * std::uint64_t(begin))));
    });
    SetRandomSeed(Jumped(state, RandomJump(draws)));
}

void RandomBoxes(const TEffectFrame &f, int s, int &randomDone)
{
    if (s == 0) {
        StartCopy(f);
        return;
    }
    const std::int64_t cells = (std::int64_t(f.Width) * f.Height) / 64;
    const int total = RandomTotal(cells, s);
    const int fresh = total - randomDone;
    randomDone = total;
    TRandomRun random;
    for (int i = 0; i < fresh; ++i) {
        const int x = random.Next(f.Width) & ~7;
        const int y = random.Next(f.Height) & ~7;
        CopyRect(f.TargetRows, f.FrameRows, f.Width, f.Height, x, y, 8, 8);
    }
}

// --- Centre effects -------------------------------------------------------

struct TCentreRect
{
    int X, Y, W, H;
};

// The rectangle at progress p (0 to 1024) around the centre.
TCentreRect CentreRect(const TEffectFrame &f, int p)
{
    const int hw = f.Width / 2, hh = f.Height / 2;
    return {hw - Shift10(p, hw), hh - Shift10(p, hh), Shift10(p, f.Width), Shift10(p, f.Height)};
}

void Center1(const TEffectFrame &f, int s, int &)
{
    if (s == 0)
        StartCopy(f);
    const TCentreRect r = CentreRect(f, s);
    CopyRect(f.TargetRows, f.FrameRows, f.Width, f.Height, r.X, r.Y, r.W, r.H);
}

// The step the frame shows now, when it shows one drawn by the same rule in
// this run; then records `s` as the new one.
bool PreviousStep(const TEffectFrame &f, int s, int &previous)
{
    if (!f.DrawnStep)
        return false;
    previous = *f.DrawnStep;
    *f.DrawnStep = s;
    return previous >= 0 && previous <= s;
}

// A frame that shows `inside` within the rectangle `before` and `outside`
// around it is made to show the same with the rectangle `after`: only the
// pixels in one rectangle and not the other change. With inside null the
// part within `after` is left for the caller to draw.
void MoveWindow(const TEffectFrame &f, const std::uint8_t *const *outside,
                const std::uint8_t *const *inside, const TCentreRect &before,
                const TCentreRect &after)
{
    struct TClipped
    {
        int Left, Top, Right, Bottom;
    };
    const auto clip = [&f](const TCentreRect &r) {
        if (r.W <= 0 || r.H <= 0)
            return TClipped{0, 0, 0, 0};
        return TClipped{std::max(r.X, 0), std::max(r.Y, 0), std::min(r.X + r.W, f.Width),
                        std::min(r.Y + r.H, f.Height)};
    };
    const TClipped a = clip(before), b = clip(after);
    const auto copy = [](const std::uint8_t *from, std::uint8_t *to, int left, int right) {
        if (right > left)
            std::memcpy(to + std::size_t(left) * 3, from + std::size_t(left) * 3,
                        std::size_t(right - left) * 3);
    };
    const int top = std::min(a.Top, b.Top), bottom = std::max(a.Bottom, b.Bottom);
    for (int row = top; row < bottom; ++row) {
        // The spans of the row within each rectangle (empty: left == right).
        const bool inA = row >= a.Top && row < a.Bottom && a.Left < a.Right;
        const bool inB = row >= b.Top && row < b.Bottom && b.Left < b.Right;
        const int aLeft = inA ? a.Left : 0, aRight = inA ? a.Right : 0;
        const int bLeft = inB ? b.Left : 0, bRight = inB ? b.Right : 0;
        std::uint8_t *out = f.FrameRows[row];
        // In `before` only: back to the outside image.
        if (!inB) {
            copy(outside[row], out, aLeft, aRight);
        } else {
            copy(outside[row], out, aLeft, std::min(aRight, bLeft));
            copy(outside[row], out, std::max(aLeft, bRight), aRight);
        }
        if (!inside)
            continue;
        // In `after` only: the inside image.
        if (!inA) {
            copy(inside[row], out, bLeft, bRight);
        } else {
            copy(inside[row], out, bLeft, std::min(bRight, aLeft));
            copy(inside[row], out, std::max(bLeft, aRight), bRight);
        }
    }
}

// A target copy that the start rectangle then covers: only the target outside
// the rectangle is copied, which leaves the same bytes. After a frame of this
// run, only the pixels between the old and the new rectangle change.
void Center2(const TEffectFrame &f, int s, int &)
{
    const TCentreRect r = CentreRect(f, 1024 - s);
    int previous = -1;
    if (PreviousStep(f, s, previous)) {
        MoveWindow(f, f.TargetRows, f.StartRows, CentreRect(f, 1024 - previous), r);
        return;
    }
    CopyOutsideRect(f.TargetRows, f.FrameRows, f.Width, f.Height, r.X, r.Y, r.W, r.H);
    CopyRect(f.StartRows, f.FrameRows, f.Width, f.Height, r.X, r.Y, r.W, r.H);
}

void ScaleWhole(const std::uint8_t *const *rows, TScalePyramid *pyramid, const TEffectFrame &f,
                const TCentreRect &r)
{
    if (pyramid)
        pyramid->ScaleInto(rows, f.Width, f.Height, f.FrameRows, f.Width, f.Height, r.X, r.Y, r.W,
                           r.H, TwoThreadsFor(f));
    else
        ScaleRect(rows, 0, 0, f.Width, f.Height, f.FrameRows, f.Width, f.Height, r.X, r.Y, r.W,
                  r.H);
}

void CenterZoom1(const TEffectFrame &f, int s, int &)
{
    if (s == 0)
        StartCopy(f);
    const TCentreRect r = CentreRect(f, s);
    ScaleWhole(f.TargetRows, f.TargetPyramid, f, r);
}

void CenterZoom2(const TEffectFrame &f, int s, int &)
{
    // As in Center2, the target copy skips what the scaled start then covers,
    // and after a frame of this run only the target between the old and the
    // new rectangle is copied.
    const TCentreRect r = CentreRect(f, 1024 - s);
    int previous = -1;
    if (PreviousStep(f, s, previous))
        MoveWindow(f, f.TargetRows, nullptr, CentreRect(f, 1024 - previous), r);
    else
        CopyOutsideRect(f.TargetRows, f.FrameRows, f.Width, f.Height, r.X, r.Y, r.W, r.H);
    ScaleWhole(f.StartRows, f.StartPyramid, f, r);
}

constexpr TRule Rules[CatalogueEffectCount] = {
    CrossDissolve,  FadeOut,        FadeIn,         FadeOutIn,       LeftRight1,     LeftRight2,
    RightLeft1,     RightLeft2,     UpDown1,        UpDown2,         DownUp1,        DownUp2,
    FromUpLeft,     FromUpRight,    FromBottomLeft, FromBottomRight, MoveLeftRight1, MoveLeftRight2,
    MoveRightLeft1, MoveRightLeft2, MoveUpDown1,    MoveUpDown2,     MoveDownUp1,    MoveDownUp2,
    RandomPoints,   RandomBoxes,    Center1,        Center2,         CenterZoom1,    CenterZoom2,
};

} // namespace

namespace {

// The blends and the sideways moves make each frame row from the same rows of
// start and target alone, so any band of rows can be made on its own.
bool RowsStandAlone(TTransitionType effect)
{
    return (effect >= 1 && effect <= 4) || (effect >= 17 && effect <= 20);
}

} // namespace

void DrawCatalogueEffect(TTransitionType effect, const TEffectFrame &frame, int step,
                         int &randomDone)
{
    if (effect < 1 || effect > CatalogueEffectCount || frame.Width <= 0 || frame.Height <= 0)
        return;
    const TRule rule = Rules[effect - 1];
    // A screen-sized frame of these rules is made on two threads, each
    // taking bands of rows; they touch no random state.
    if (RowsStandAlone(effect) && TwoThreadsFor(frame)) {
        RunInChunks(frame.Height, ChunkRows(frame.Height), true, [&](int begin, int end) {
            TEffectFrame band = frame;
            band.StartRows = frame.StartRows + begin;
            band.TargetRows = frame.TargetRows + begin;
            band.FrameRows = frame.FrameRows + begin;
            band.Height = end - begin;
            band.DrawnStep = nullptr;
            int unused = randomDone;
            rule(band, step, unused);
        });
        return;
    }
    rule(frame, step, randomDone);
}
