// The program's entry: one main window; every other window is a modal dialog it opens.
#include <csignal>

#include "main/Fmain.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Messages.h"
#include "platform/ui/QtMessageSink.h"

int main(int argc, char** argv)
{
    // A file-size limit then fails the write with its reason, shown to the user, instead of ending
    // the program in the middle of a save.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        TApplication app(argc, argv);
        try {
            app.Initialize();
            app.SetMainFormOnTaskBar(true);
            app.SetTitle(AppTitle);
            InitFormatSettingsFromLocale();
            SetMessageSink(NewQtMessageSink());
            app.CreateForm<TFmMain>();
            app.Run();
        } catch (...) {
            // shown while the application can still show a message box
            HandleException();
        }
    } catch (...) {
        HandleException();
    }
    return 0;
}
