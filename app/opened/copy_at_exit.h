#pragma once

// What the exit does with a file it finds in a work subfolder.
enum class CopyAtExit {
    Delete,      // unchanged, or its changes are safely back in its container
    KeepChanged, // its changes could not go back (yet): kept, and the window stays this once
    KeepForeign, // not a copy this run made (an earlier run ended abnormally): kept, and logged
};
