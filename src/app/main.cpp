#include "Application.h"
#include "ChannelStore.h"
#include "CommandLine.h"
#include "MainUnit.h"
#include "WindowActions.h"

#include <cstdio>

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
    // The command line is ours alone: Qt must not take a PATH for one of its options.
    int qtArgc = 1;
    orvalis::Application app(qtArgc, argv);
    // Declared before the window, so released after it.
    orvalis::ChannelStore store;
    orvalis::TMainForm MainForm(store);
    orvalis::WindowActions actions(MainForm, store);
    orvalis::Application::CloseOnTerminationSignal(MainForm);
    MainForm.CenterOnScreen();
    MainForm.show();
    actions.ActOnCommandLineLater(commandLine);
    return orvalis::Application::exec();
}
