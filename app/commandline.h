#pragma once

#include <QString>
#include <QStringList>

namespace vantrel {

// What the command line asks for.
struct CommandLine {
    enum class Action {
        Run,     // start the window
        Help,    // print `text` on stdout, exit 0
        Version, // print `text` on stdout, exit 0
        Error,   // print `text` (the reason, then the usage) on stderr, exit 2
    };
    Action action = Action::Run;
    QString text;
    // --service-host and --site-host, empty when not given.
    QString serviceHost;
    QString siteHost;

    int exitCode() const { return action == Action::Error ? 2 : 0; }
};

// Reads the program's arguments, the program's name first. Qt's own GUI
// options (-platform, -style, ...) are let through for QApplication to take.
// Needs no application object, so --help and --version run without a display.
CommandLine ParseCommandLine(const QStringList& arguments);

} // namespace vantrel
