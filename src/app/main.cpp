#include "Application.h"
#include "ChannelStore.h"
#include "MainUnit.h"

int main(int argc, char** argv)
{
    orvalis::Application app(argc, argv);
    // Declared before the window, so released after it.
    orvalis::ChannelStore store;
    orvalis::TMainForm MainForm(store);
    orvalis::Application::CloseOnTerminationSignal(MainForm);
    MainForm.CenterOnScreen();
    MainForm.show();
    return orvalis::Application::exec();
}
