// A window's part in the settings test: adds COUNT recent series of its own and play
// rates to the settings at PATH, one change at a time, as a user dropping files would.
#include "Settings.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fputs("usage: orvalis_settings_writer PATH WRITER COUNT\n", stderr);
        return 2;
    }
    const int writer = args[2].toInt();
    const int count = args[3].toInt();
    int failures = 0;
    orvalis::Settings settings(args[1], [&failures](const QString& text) {
        std::fprintf(stderr, "writer: %s\n", qPrintable(text));
        ++failures;
    });
    for (int i = 0; i < count; ++i) {
        const orvalis::RecentEntry entry{QStringLiteral("/w%1/s%2_0.txt").arg(writer).arg(i),
                                         writer};
        settings.AddRecent(entry);
        settings.SetPlayRate(100 * (writer + 1) + i);
        if (!settings.Recent().contains(entry)) {
            std::fprintf(stderr, "writer %d: entry %d lost\n", writer, i);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
