/*
 * Keeps settings in an INI file through QSettings, or in memory for this run when no file is in
 * use. Open decides which: file_ is set for a file without keys or with a version this code can
 * read, and stays null otherwise. Writes first go through ReplaceInvalidFile, which puts a new
 * file in the place of one found invalid. The setters of single values skip a value that is
 * already kept, and otherwise end in Written, which stamps the version and syncs.
 */
#include "Settings.h"

#include "CommandLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

namespace orvalis {

namespace {

const QString kVersionKey = QStringLiteral("version");
const QString kRecent = QStringLiteral("recent");
constexpr int kRanges = 3;

// A relative path would name another file whenever the program starts in another folder.
bool Valid(const RecentEntry& entry)
{
    return QDir::isAbsolutePath(entry.path) && entry.range >= 0 && entry.range < kRanges;
}

// Every entry the file lists, in its order; a range that is not a number is -1 (not valid).
QList<RecentEntry> ListedRecent(QSettings& file)
{
    QList<RecentEntry> entries;
    const int size = file.beginReadArray(kRecent);
    for (int i = 0; i < size; ++i) {
        file.setArrayIndex(i);
        bool numbered = false;
        const int range = file.value(QStringLiteral("range")).toInt(&numbered);
        entries.push_back({file.value(QStringLiteral("path")).toString(), numbered ? range : -1});
    }
    file.endArray();
    return entries;
}

void PrintWarning(const QString& text)
{
    std::fprintf(stderr, "orvalis: %s\n", qPrintable(text));
}

} // namespace

Settings::Settings() = default;

Settings::Settings(const QString& path, Warner warn) : path_(path), warn_(std::move(warn))
{
    Open();
    if (!file_)
        return;
    // Bad entries are said once, at start, not at every look at the list.
    const auto listed = std::min(ListedRecent(*file_).size(), qsizetype(kMaxRecent));
    // Recent stops at kMaxRecent, so the listed count is cut to the same limit. With 5 listed and
    // one path relative, 4 are valid and 1 is reported; in a longer list, later valid entries can
    // make up for bad ones, and then nothing is said.
    const auto valid = Recent().size();
    if (valid < listed)
        Warn(QStringLiteral("%1: %2 of the %3 recent series are not valid and are left out")
                 .arg(path_)
                 .arg(listed - valid)
                 .arg(listed));
}

Settings::~Settings() = default;

QString Settings::DefaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/orvalis/orvalis.ini");
}

std::unique_ptr<Settings> Settings::For(const CommandLine& line, Warner warn)
{
    // Without a path Open is not called, so file_ stays null and values live in memory only.
    if (line.noSettings)
        return std::make_unique<Settings>();
    return std::make_unique<Settings>(DefaultPath(), std::move(warn));
}

void Settings::Open()
{
    const QFileInfo info(path_);
    if (info.exists()) {
        QFile probe(path_);
        // QSettings reads an unreadable file as an empty one, and would then replace it.
        if (info.isDir() || !probe.open(QIODevice::ReadOnly)) {
            Warn(QStringLiteral("cannot read the settings in %1 (%2); starting with the "
                                "defaults, nothing is saved")
                     .arg(path_, info.isDir() ? QStringLiteral("a folder") : probe.errorString()));
            return;
        }
    }
    auto file = std::make_unique<QSettings>(path_, QSettings::IniFormat);
    // A file that does not exist yet also has no keys and no error. It is taken as it is; Written
    // adds the version with the first change.
    if (file->allKeys().isEmpty() && file->status() == QSettings::NoError) {
        file_ = std::move(file);
        return;
    }
    bool numbered = false;
    const int version = file->value(kVersionKey).toInt(&numbered);
    if (file->status() != QSettings::NoError || !numbered || version < 1) {
        Warn(QStringLiteral("the settings in %1 are not valid; starting with the defaults, the "
                            "file is replaced when a setting changes")
                 .arg(path_));
        // file_ stays null, so reads give the defaults; the invalid file stays on disk until the
        // first write.
        replaceFile_ = true;
        return;
    }
    // replaceFile_ is not set here, so later changes go to memory and the newer file keeps its
    // contents.
    if (version > kVersion) {
        Warn(QStringLiteral("the settings in %1 are of a newer version (%2); starting with the "
                            "defaults, the file is left as it is")
                 .arg(path_)
                 .arg(version));
        return;
    }
    file_ = std::move(file);
}

QVariant Settings::Get(const QString& key) const
{
    return file_ ? file_->value(key) : memory_.value(key);
}

// Must run before a write chooses between file_ and memory_: afterwards file_ is set, and that
// same write already lands in the new file. The flag is cleared first, so the file is removed only
// once.
void Settings::ReplaceInvalidFile()
{
    if (!replaceFile_)
        return;
    replaceFile_ = false;
    QFile::remove(path_);
    file_ = std::make_unique<QSettings>(path_, QSettings::IniFormat);
}

void Settings::Set(const QString& key, const QVariant& value)
{
    ReplaceInvalidFile();
    if (file_)
        file_->setValue(key, value);
    else
        memory_.insert(key, value);
}

void Settings::RemoveGroup(const QString& group)
{
    ReplaceInvalidFile();
    if (file_) {
        file_->remove(group);
        return;
    }
    // The slash keeps other groups out: removing "view" drops "view/a" but not "viewer/a". keys()
    // returns a list of its own, so removing from memory_ does not disturb the loop.
    for (const QString& key : memory_.keys())
        if (key.startsWith(group + '/'))
            memory_.remove(key);
}

QStringList Settings::KeysIn(const QString& group) const
{
    if (file_) {
        // Must be paired with endGroup, or later keys of this QSettings would be read and written
        // inside the group.
        file_->beginGroup(group);
        const QStringList keys = file_->childKeys();
        file_->endGroup();
        return keys;
    }
    QStringList keys;
    // The group and its slash are cut off, as childKeys does: "windows/main" in "windows" gives
    // "main".
    for (const QString& key : memory_.keys())
        if (key.startsWith(group + '/'))
            keys << key.mid(group.size() + 1);
    return keys;
}

void Settings::Written()
{
    if (!file_)
        return;
    // Also brings a file of an older version up to kVersion at its first change.
    if (file_->value(kVersionKey).toInt() != kVersion)
        file_->setValue(kVersionKey, kVersion);
    file_->sync();
    // Said once per object, or a folder that cannot be written would bring the message at every
    // change.
    if (file_->status() != QSettings::NoError && !writeWarned_) {
        writeWarned_ = true;
        Warn(QStringLiteral("cannot write the settings to %1").arg(path_));
    }
}

void Settings::Warn(const QString& text) const
{
    if (warn_)
        warn_(text);
    else
        PrintWarning(text);
}

QString Settings::Folder(const QString& dialog) const
{
    return Get(QStringLiteral("dialogs/") + dialog).toString();
}

void Settings::SetFolder(const QString& dialog, const QString& folder)
{
    // A folder never set reads as an empty string, so setting an empty one then writes nothing.
    if (Folder(dialog) == folder)
        return;
    Set(QStringLiteral("dialogs/") + dialog, folder);
    Written();
}

// A folder's path as one key: its slashes would be groups.
static QString RawFormatKey(const QString& folder)
{
    // "/data/a b" becomes "%2Fdata%2Fa%20b", a single key in the group. The encoded text is plain
    // ASCII, so Latin-1 loses nothing.
    return QStringLiteral("rawFormats/") + QString::fromLatin1(QUrl::toPercentEncoding(folder));
}

QString Settings::RawFormatOf(const QString& folder) const
{
    return Get(RawFormatKey(folder)).toString();
}

void Settings::SetRawFormatOf(const QString& folder, const QString& format)
{
    if (RawFormatOf(folder) == format)
        return;
    Set(RawFormatKey(folder), format);
    Written();
}

QList<RecentEntry> Settings::Recent()
{
    QList<RecentEntry> entries;
    if (file_)
        file_->sync(); // what another window wrote meanwhile
    // Only valid entries count towards kMaxRecent, so a bad one takes no place from those after
    // it.
    for (const RecentEntry& entry : file_ ? ListedRecent(*file_) : memoryRecent_)
        if (Valid(entry) && entries.size() < kMaxRecent)
            entries.push_back(entry);
    return entries;
}

void Settings::AddRecent(const RecentEntry& entry)
{
    // QSettings locks the file for each sync only: without a lock over the read and the
    // write, another window's entry written between them would be overwritten by this
    // list. Its own lock file, as the file's is taken by the syncs within; the folder is
    // made first, as the write would make it. After a long wait (a folder that cannot be
    // written, a lock never freed) the list is merged unlocked.
    QLockFile lock(path_ + QStringLiteral(".recent.lock"));
    if (file_ && QDir().mkpath(QFileInfo(path_).path()))
        (void)lock.tryLock(5000);
    QList<RecentEntry> entries = Recent();
    // An equal entry is taken out first, so opening a series again moves it to the top instead of
    // listing it twice.
    entries.removeAll(entry);
    entries.prepend(entry);
    if (entries.size() > kMaxRecent)
        entries.resize(kMaxRecent);
    WriteRecent(entries);
}

void Settings::ClearRecent()
{
    WriteRecent({});
}

void Settings::WriteRecent(const QList<RecentEntry>& entries)
{
    ReplaceInvalidFile();
    if (!file_) {
        memoryRecent_ = entries;
        return;
    }
    // A shorter list would leave the old list's last entries in the file.
    file_->remove(kRecent);
    // Entries are stored from 1, as "recent/1/path" and "recent/1/range", with their number in
    // "recent/size".
    file_->beginWriteArray(kRecent, static_cast<int>(entries.size()));
    for (int i = 0; i < entries.size(); ++i) {
        file_->setArrayIndex(i);
        file_->setValue(QStringLiteral("path"), entries[i].path);
        file_->setValue(QStringLiteral("range"), entries[i].range);
    }
    file_->endArray();
    Written();
}

QByteArray Settings::Geometry(const QString& window) const
{
    // Empty when nothing is kept, which RememberedPlaces::Keep takes as no place to restore.
    return Get(QStringLiteral("windows/") + window).toByteArray();
}

void Settings::SetGeometry(const QString& window, const QByteArray& geometry)
{
    if (Geometry(window) == geometry)
        return;
    Set(QStringLiteral("windows/") + window, geometry);
    Written();
}

std::optional<int> Settings::PlayRate(int min, int max) const
{
    const QVariant kept = Get(QStringLiteral("player/rate"));
    // A rate never set is no mistake and gives none silently; only a value that is there but
    // unusable is warned of. With limits 1 and 1000, "0" and "fast" are both refused.
    if (!kept.isValid())
        return std::nullopt;
    bool numbered = false;
    const int rate = kept.toInt(&numbered);
    if (!numbered || rate < min || rate > max) {
        Warn(QStringLiteral("%1: the play rate '%2' is not a number from %3 to %4; the default "
                            "holds")
                 .arg(path_, kept.toString())
                 .arg(min)
                 .arg(max));
        return std::nullopt;
    }
    return rate;
}

bool Settings::Switch(const QString& key, const QString& name) const
{
    const QVariant kept = Get(key);
    if (!kept.isValid())
        return false;
    // The file gives back text where memory_ holds a bool; as a string both read "true" or
    // "false".
    const QString text = kept.toString();
    if (text != QLatin1String("true") && text != QLatin1String("false")) {
        Warn(QStringLiteral("%1: %2 '%3' is neither true nor false; the default holds")
                 .arg(path_, name, text));
        return false;
    }
    return text == QLatin1String("true");
}

void Settings::SetSwitch(const QString& key, bool on)
{
    // A switch never set reads as empty text and equals neither, so even its first "false" is
    // written, and an invalid text is replaced.
    if (Get(key).toString() == (on ? QLatin1String("true") : QLatin1String("false")))
        return;
    Set(key, on);
    Written();
}

bool Settings::SliderCoversAll() const
{
    return Switch(QStringLiteral("view/sliderCoversAll"),
                  QStringLiteral("\"Slider covers every range\""));
}

void Settings::SetSliderCoversAll(bool on)
{
    SetSwitch(QStringLiteral("view/sliderCoversAll"), on);
}

bool Settings::CsvIndex() const
{
    return Switch(QStringLiteral("export/csvIndex"), QStringLiteral("the CSV's column \"sample\""));
}

void Settings::SetCsvIndex(bool on)
{
    SetSwitch(QStringLiteral("export/csvIndex"), on);
}

void Settings::SetPlayRate(int rate)
{
    // A missing or unreadable rate reads as 0 here, so any other rate is written over it.
    if (Get(QStringLiteral("player/rate")).toInt() == rate)
        return;
    Set(QStringLiteral("player/rate"), rate);
    Written();
}

} // namespace orvalis
