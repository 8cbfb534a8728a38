// fixwell: the maintenance tool's dialog.
#include <QApplication>

#include "dialog_prompts.h"
#include "fixtool/action_clock.h"
#include "fixtool/library_directory.h"
#include "fixtool/tool_log.h"
#include "fixtool/wall_clock.h"
#include "main_dialog.h"
#include "tool_actions.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Fixwell"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0.4"));

    fixtool::SystemWallClock wallClock;
    fixtool::ToolLog log(wallClock, fixtool::deviceLinkDirectory);
    fixwell::QtDialogPrompts prompts;
    fixwell::MainDialog dialog(log, prompts, [](const fixwell::ActionPorts& ports) {
        return fixwell::makeFixToolActions(ports, fixtool::systemActionClock());
    });
    dialog.exec();
    // The program's end closes a log file that is still open (Escape ends the dialog without closing it).
    log.closeToolLog();
    return 0;
}
