#include "Application.h"
#include "ChannelLoader.h"
#include "ChannelStore.h"
#include "CommandLine.h"
#include "MainUnit.h"
#include "Settings.h"
#include "WindowActions.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

int main(int argc, char** argv)
{
    // Read before Qt starts, so that --help, --version and a usage error need no display.
    orvalis::CommandLine commandLine;
    try {
        commandLine = orvalis::ParseCommandLine(orvalis::Program::Viewer, argc, argv);
    } catch (const orvalis::UsageError& e) {
        std::fprintf(stderr, "orvalis: %s\n%s", e.what(), orvalis::Usage(orvalis::Program::Viewer));
        return 2;
    }
    if (commandLine.help || commandLine.version) {
        std::fputs(commandLine.help ? orvalis::Usage(orvalis::Program::Viewer)
                                    : orvalis::VersionText(),
                   stdout);
        return 0;
    }
    // The window says it too, but a terminal user reads it here first.
    for (std::string& path : commandLine.unopened)
        path = orvalis::AsDroppedPath(path);
    if (!commandLine.unopened.empty())
        std::fprintf(stderr, "orvalis: %s\n", orvalis::UnopenedText(commandLine.unopened).c_str());
    // The first channels of the first file named are read while the window is built.
    std::unique_ptr<orvalis::ChannelLoader> loader;
    if (const std::optional<std::string> firstDrop = orvalis::FirstDropPath(commandLine)) {
        loader = std::make_unique<orvalis::ChannelLoader>();
        loader->Prepare(*firstDrop);
    }
    // The command line is ours alone: Qt must not take a PATH for one of its options.
    int qtArgc = 1;
    orvalis::Application app(qtArgc, argv);
    // Declared before the window, so released after it.
    orvalis::ChannelStore store;
    // Nothing kept changes the window's first picture; the command line acts after it.
    const std::unique_ptr<orvalis::Settings> settings = orvalis::Settings::For(commandLine);
    orvalis::TMainForm MainForm(store);
    if (loader)
        MainForm.UsePreparedLoader(std::move(loader));
    orvalis::WindowActions actions(MainForm, store, settings.get());
    orvalis::Application::CloseOnTerminationSignal(MainForm);
    MainForm.CenterOnScreen();
    MainForm.show();
    actions.ActOnCommandLineLater(commandLine);
    return orvalis::Application::exec();
}
