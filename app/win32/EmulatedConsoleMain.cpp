// <package>-emulated-cli.exe: the command line over the virtual drives of the Linux emulated
// program (`--drives FILE` reads them from a scenario file), a console program like
// <package>-cli.exe. It touches no drive and restarts nothing; its lines, documents and exit
// statuses are the Linux emulated program's, byte for byte where no path differs.

#include <cstdio>
#include <string>
#include <vector>

#include "app/BuildEmulatedDrives.h"
#include "app/cli/CliMain.h"
#include "app/cli/LiveLine.h"
#include "app/win32/ConsoleHint.h"
#include "app/win32/ConsoleStreams.h"
#include "data/BuildIdentity.h"
#include "emulator/EmulatedBackend.h"
#include "emulator/EmulatedInhibitor.h"
#include "emulator/EmulatedRestart.h"

int main(int argc, char* argv[]) {
    using namespace flashtool;
    win32::PrepareConsoleStreams();
    const std::string program = ProgramName(ProgramKind::Emulated);
    const std::string version = BuildVersionText();
    const CliStart start = ReadCliOptions(argc, argv, program, true, version.c_str());
    if (start.exitStatus) {
        return *start.exitStatus;
    }
    if (start.options.action == CliAction::Window) {
        return win32::NoWindowHere(program);
    }
    auto loaded = LoadBuildEmulatedDrives(start.options.drivesFile, program);
    if (!loaded) {
        return kBadScenario;
    }
    std::vector<std::shared_ptr<VirtualDrive>> drives = std::move(*loaded);
    // With --json standard output carries only JSON, as on Linux.
    DiagnosticSink& diagnostics =
        start.options.json ? ProcessStandardError() : ProcessStandardOutput();
    EmulatedRestart restart(diagnostics);
    EmulatedInhibitor inhibitor(diagnostics);
    return RunCommandLineMain(
        start.options, program,
        [&drives](DiagnosticSink& trace) {
            return std::make_unique<EmulatedBackend>(drives, trace);
        },
        restart, inhibitor, false);
}
