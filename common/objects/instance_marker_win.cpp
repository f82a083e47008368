#include "common/objects/instance_marker.h"

#include <windows.h>

#include "common/handles/unique_handle.h"
#include "common/objects/object_names.h"

InstanceMarkerState ReadInstanceMarker() {
    // The handle is closed at once: a handle held here would keep an ending instance's marker.
    UniqueHandle marker(OpenEventA(SYNCHRONIZE, FALSE, KESTROVAN_APP_INSTANCE_MARKER));
    if (!marker) return InstanceMarkerState::Missing;
    return WaitForSingleObject(marker.get(), 0) == WAIT_OBJECT_0 ? InstanceMarkerState::Running
                                                                  : InstanceMarkerState::Ending;
}
