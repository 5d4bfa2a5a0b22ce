#include "SegmentHelper.h"

#include "Errors.h"

#include <utility>

namespace orvalis {

void SegmentHelper::Stop() noexcept
{
    if (job_.Valid()) {
        converter_->File().Cancel();
        job_.Finish();
    }
}

void SegmentHelper::Start(WorkerPool* pool, std::size_t chunkBytes, ChannelFile& file,
                          const std::string& fileName, std::uint64_t begin, std::uint64_t end)
{
    if (!converter_)
        converter_ = std::make_unique<LineConverter>(chunkBytes, 0);
    end_ = end;
    converter_->File().ClearCancel();
    auto job = [converter = converter_.get(), source = &file, name = fileName, begin, end] {
        ConvertSegment(*converter, *source, name, begin, end);
    };
    // The reader waits for segments in order: they go before a channel opened ahead.
    job_ = WorkerPool::Submit(pool, std::move(job), true);
}

// A helper's job: the lines of file's bytes [begin, end) into the lines handed out
// first, as Open converts the first lines of a file, with the bad line that stops it.
void SegmentHelper::ConvertSegment(LineConverter& converter, ChannelFile& file,
                                   const std::string& fileName, std::uint64_t begin,
                                   std::uint64_t end)
{
    converter.Reset();
    converter.File().Borrow(file, fileName);
    converter.StartAt(begin, end);
    const auto room = static_cast<std::size_t>((end - begin) / 2 + 1);
    const std::size_t limit = converter.ConvertIntoFirst(room);
    if (converter.FirstFault() == LineFault::None && converter.FirstCount() == limit &&
        limit < room)
        throw EOutOfMemory();
}

} // namespace orvalis
