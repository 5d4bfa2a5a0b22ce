#include "RecentSeries.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

namespace orvalis {

namespace {

// A menu reads "&" as the mark of its shortcut letter.
QString MenuText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

RecentSeries::RecentSeries(Settings& settings, std::array<QString, 3> captions)
    : settings_(settings)
    , captions_(std::move(captions))
{
}

void RecentSeries::Opened(const QString& path, int range)
{
    settings_.AddRecent({QFileInfo(path).absoluteFilePath(), range});
}

QString RecentSeries::EntryText(const RecentEntry& entry) const
{
    const QFileInfo file(entry.path);
    // The range after a tab: menus align it as they align shortcuts.
    return MenuText(file.fileName() + QStringLiteral("  (") + file.absolutePath() +
                    QStringLiteral(")\t") + captions_[static_cast<std::size_t>(entry.range)]);
}

void RecentSeries::AddMenuTo(QMenu& menu)
{
    QMenu* recent = menu.addMenu(QStringLiteral("Open recent"));
    const QList<RecentEntry> entries = settings_.Recent();
    for (const RecentEntry& entry : entries) {
        QAction* item = recent->addAction(EntryText(entry));
        // Gone, or a folder now: a drop would only say it cannot be opened.
        const QFileInfo file(entry.path);
        item->setEnabled(file.isFile());
        if (!item->isEnabled())
            item->setToolTip(QStringLiteral("Cannot open file ") + entry.path);
        QObject::connect(item, &QAction::triggered, recent, [this, entry] {
            if (OnOpen)
                OnOpen(entry);
        });
    }
    recent->addSeparator();
    QAction* clear = recent->addAction(QStringLiteral("Clear recent"));
    clear->setEnabled(!entries.isEmpty());
    QObject::connect(clear, &QAction::triggered, recent, [this] { settings_.ClearRecent(); });
}

} // namespace orvalis
