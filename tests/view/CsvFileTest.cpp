#include "CsvFile.h"
#include "Errors.h"
#include "ReplacedFile.h"
#include "TestChannels.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

namespace orvalis {
namespace {

const QByteArray kOldCsv = "old,file\n1,2\n";

// Channels of different lengths and a calibration, some 20 MB of CSV: many blocks, each
// written past the buffer, and several stretches handed to the disk early.
const ChannelStore& LongStore()
{
    static const ChannelStore store = [] {
        ChannelStore made;
        made.GraphData[0].push_back(test::Channel("a0.txt", test::Wave(1'500'000, 65535, 0)));
        made.GraphData[0].push_back(test::Channel("a1.txt", test::Wave(1'200'003, 40, 7)));
        made.GraphData[2].push_back(test::Channel("m0.txt", test::Wave(999, 65535, 3)));
        made.Units[0].rate = 10000;
        made.Units[0].calibrations = {Calibration{0.00015259, -5, "V"}};
        return made;
    }();
    return store;
}

std::string CsvText(const ChannelStore& store, const CsvOptions& options)
{
    std::string text;
    WriteCsv(
        store, {}, [&](const char* data, std::size_t size) { text.append(data, size); }, {},
        options);
    return text;
}

// A folder holding only the old export, at the path returned.
std::string WriteOldCsv(const QTemporaryDir& folder)
{
    const QString path = folder.filePath("export.csv");
    QFile old(path);
    EXPECT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(kOldCsv);
    return QFile::encodeName(path).toStdString();
}

QByteArray Contents(const std::string& path)
{
    QFile file(QFile::decodeName(path.c_str()));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The old file exactly as it was, and nothing written beside it left behind.
void ExpectOldFileAlone(const QTemporaryDir& folder, const std::string& path)
{
    EXPECT_EQ(Contents(path), kOldCsv);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"export.csv"});
}

TEST(CsvFile, TheFileHoldsExactlyTheTextWriteCsvGives)
{
    const CsvOptions cases[] = {{}, {true, false, false}, {true, true, true}};
    for (const CsvOptions& options : cases) {
        QTemporaryDir folder;
        const std::string path = WriteOldCsv(folder);
        SaveCsv(LongStore(), {}, path, {}, options);
        const std::string expected = CsvText(LongStore(), options);
        const QByteArray written = Contents(path);
        ASSERT_EQ(std::size_t(written.size()), expected.size()) << options.index << options.time;
        EXPECT_TRUE(written.toStdString() == expected) << options.index << options.time;
    }
}

TEST(CsvFile, ACancelMidwayLeavesTheOldFile)
{
    QTemporaryDir folder;
    const std::string path = WriteOldCsv(folder);
    int pulses = 0;
    EXPECT_THROW(SaveCsv(LongStore(), {}, path, [&](double) { return ++pulses == 5; }),
                 ECsvCancelled);
    EXPECT_EQ(pulses, 5);
    ExpectOldFileAlone(folder, path);
}

// A file size limit makes one write short and the next fail, as a disk that fills does.
TEST(CsvFile, AWriteFailingMidwayNamesTheFileAndLeavesTheOldOne)
{
    QTemporaryDir folder;
    const std::string path = WriteOldCsv(folder);
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
    const rlimit small{3'000'017, original.rlim_max};
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    try {
        SaveCsv(LongStore(), {}, path);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write " + path + ": File too large");
    }
    setrlimit(RLIMIT_FSIZE, &original);
    signal(SIGXFSZ, oldHandler);
    ExpectOldFileAlone(folder, path);
}

// Pieces below, at and above the buffer's size, in any order, land in the order given; the
// disk space taken ahead of them is given back.
TEST(ReplacedFile, PiecesOfEverySizeKeepTheirOrder)
{
    const std::size_t sizes[] = {10, 300'000, 1, 262'144, 100'000, 262'143, 9'000'001, 7};
    QTemporaryDir folder;
    const std::string path = QFile::encodeName(folder.filePath("pieces.bin")).toStdString();
    std::string expected;
    {
        ReplacedFile file(path);
        char mark = 'a';
        for (const std::size_t size : sizes) {
            const std::string piece(size, mark++);
            file.Write(piece.data(), piece.size());
            expected += piece;
        }
        EXPECT_EQ(file.Size(), expected.size());
        file.Overwrite(5, "XYZ", 3);
        expected.replace(5, 3, "XYZ");
        file.Commit();
    }
    EXPECT_TRUE(Contents(path).toStdString() == expected);
    struct stat written {};
    ASSERT_EQ(::stat(path.c_str(), &written), 0);
    EXPECT_LT(written.st_blocks * 512, std::int64_t(expected.size()) + (1 << 20));
}

} // namespace
} // namespace orvalis
