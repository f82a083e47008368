#pragma once

// The user instance's marker in this logon session: it exists while an instance runs, and it is
// clear once that instance has begun to end (it then takes no more requests).
enum class InstanceMarkerState {
    Missing, // no user instance
    Running, // an instance runs and takes requests (or is starting up)
    Ending,  // an instance is ending: wait until the marker is gone, then start a new one
};

InstanceMarkerState ReadInstanceMarker();
