#include "LineConverter.h"

#include "PlainLines.h"
#include "WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace orvalis {

namespace {

bool IsBreak(char c) noexcept
{
    return c == '\n' || c == '\r';
}

// A piece of a file's text counted on its own, with what joins it to the pieces around
// it: a CR LF split between two pieces is one break, and a NUL or the end of a file that
// shrank ends the text in the piece.
struct CountedPiece {
    std::size_t breaks = 0; // lines that end with a break in it, its first byte's excepted
    char first = 0;         // its first and last bytes (none: 0)
    char last = 0;
    std::uint64_t end = 0; // where its text ends
    bool ended = false;    // the text ends in it
};

// here: counted by the thread that opens the file, which reports its progress (and may
// be cancelled) between chunks, as a count in one piece does.
CountedPiece CountPiece(SnapshotFile& file, std::uint64_t from, std::uint64_t to,
                        const std::atomic<bool>& abandoned, bool here)
{
    const std::size_t chunk = file.Chunk();
    const std::unique_ptr<char[]> text(new char[chunk + 1]);
    CountedPiece piece;
    piece.end = from;
    char last = 0;
    while (piece.end < to) {
        file.ThrowIfCancelled();
        if (abandoned.load(std::memory_order_relaxed))
            break;
        if (here)
            file.Opened(piece.end);
        std::size_t got =
            file.ReadAt(piece.end, text.get(),
                        static_cast<std::size_t>(std::min<std::uint64_t>(chunk, to - piece.end)));
        if (got == 0) {
            piece.ended = true; // it shrank since it was opened
            break;
        }
        text[got] = 0;
        std::size_t lines = 0;
        const bool clean = CountLines(text.get(), got, lines);
        if (!clean) {
            got = static_cast<std::size_t>(
                static_cast<const char*>(std::memchr(text.get(), 0, got)) - text.get());
            CountLines(text.get(), got, lines);
        }
        if (got > 0) {
            if (piece.end == from)
                piece.first = text[0];
            piece.breaks += lines - !IsBreak(text[got - 1]) - (last == '\r' && text[0] == '\n');
            last = text[got - 1];
        }
        piece.end += got;
        if (!clean) {
            piece.ended = true;
            break;
        }
    }
    piece.last = last;
    return piece;
}

} // namespace

// CountFrom, in pieces counted at once on the pool's threads and joined in order here,
// where the progress is reported.
std::size_t LineConverter::CountInPieces(std::uint64_t offset, bool afterCr, WorkerPool& pool,
                                         std::size_t pieceBytes)
{
    const std::uint64_t textBytes = file_.TextEnd();
    const std::size_t count = static_cast<std::size_t>((textBytes - offset - 1) / pieceBytes) + 1;
    std::vector<CountedPiece> pieces(count);
    std::vector<WorkerPool::Job> jobs(count);
    std::atomic<bool> abandoned{false};
    // Whatever ends the count, no piece is counted on.
    struct FinishAll {
        std::vector<WorkerPool::Job>& jobs;
        std::atomic<bool>& abandoned;
        ~FinishAll()
        {
            abandoned = true;
            for (WorkerPool::Job& job : jobs)
                job.Finish();
        }
    } finishAll{jobs, abandoned};
    const auto bounds = [&](std::size_t k) {
        const std::uint64_t from = offset + std::uint64_t{k} * pieceBytes;
        return std::pair(from, std::min<std::uint64_t>(textBytes, from + pieceBytes));
    };
    for (std::size_t k = 0; k < count; ++k)
        jobs[k] = WorkerPool::Submit(
            &pool,
            [this, &pieces, &abandoned, k, range = bounds(k)] {
                pieces[k] = CountPiece(file_, range.first, range.second, abandoned, false);
            },
            true);
    std::size_t breaks = 0;
    char last = afterCr ? '\r' : 0;
    std::uint64_t end = offset;
    for (std::size_t k = 0; k < count; ++k) {
        file_.ThrowIfCancelled();
        if (jobs[k].Withdraw()) {
            const auto [from, to] = bounds(k);
            pieces[k] = CountPiece(file_, from, to, abandoned, true);
        } else {
            while (!jobs[k].WaitFor(std::chrono::milliseconds(5)))
                file_.Opened(end);
            jobs[k].Wait();
        }
        const CountedPiece& piece = pieces[k];
        if (piece.end > bounds(k).first) {
            breaks += piece.breaks - (last == '\r' && piece.first == '\n');
            last = piece.last;
        }
        end = piece.end;
        file_.Opened(end);
        if (piece.ended)
            break;
    }
    file_.SetTextEnd(end);
    file_.SetOpened(end);
    return breaks + (end > offset && !IsBreak(last));
}

} // namespace orvalis
