#pragma once

// The emulated programs' drives, the same in every one of them (the Linux program, the
// Windows window and the Windows command line): the build's own drives, or with --drives
// FILE a scenario file's.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "data/BuildIdentity.h"
#include "data/EmbeddedRegion.h"
#include "emulator/Scenario.h"
#include "image/BuildConfig.h"

namespace flashtool {

// A scenario file the program cannot use ends it with this status, before any window or
// command.
inline constexpr int kBadScenario = 1;

// The drives, or nothing once the reason is on standard error after the program's name.
inline std::optional<std::vector<std::shared_ptr<VirtualDrive>>> LoadBuildEmulatedDrives(
    const std::optional<std::string>& drivesFile, const std::string& program) {
    // The drives' latencies and delays are real time: the program really waits. A drive
    // takes an image with no header of this project's synthetic firmware (a real one) at
    // the revision this build installs.
    static SystemClock driveClock;
    const auto config = BuildConfig::FromBytes(EmbeddedStoredRegion());
    EmulatedDrives loaded =
        LoadEmulatedDrives(drivesFile, EmbeddedDriveScenario(),
                           config ? std::string(config->NewRevision()) : "", &driveClock);
    if (!loaded.error.empty()) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), loaded.error.c_str());
        return std::nullopt;
    }
    return std::move(loaded.drives);
}

}  // namespace flashtool
