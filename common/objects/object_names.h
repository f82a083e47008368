#pragma once

// Names of the kernel objects and pipes through which the deliverables and the companion
// programs meet. "Global\" objects are machine-wide; the others live in the logon session.

// Created by nalbo; the user instance waits for the event before it starts.
#define KESTROVAN_SKIP_PATH_EVENT "Global\\KESTROVAN_SKIP_PATH_EVENT"
#define KESTROVAN_SKIP_PATH_MUTEX "Global\\KESTROVAN_SKIP_PATH_MUTEX"
#define KESTROVAN_SHARED_MEM_SKIP_PATH "Global\\KESTROVAN_SHARED_MEM_SKIP_PATH"

// The background instance's Explorer request and option events, and its busy signals.
#define KESTROVAN_EVENT_EXPLORER_ENCODE_MENU "Global\\KESTROVAN_EVENT_EXPLORER_ENCODE_MENU"
#define KESTROVAN_EVENT_EXPLORER_DECODE_MENU "Global\\KESTROVAN_EVENT_EXPLORER_DECODE_MENU"
#define KESTROVAN_EVENT_OPTION_UPDATE "Global\\KESTROVAN_EVENT_OPTION_UPDATE"
#define KESTROVAN_DECODER_THREAD_WORKING "Global\\KESTROVAN_DECODER_THREAD_WORKING"
#define KESTROVAN_ENCODER_THREAD_WORKING "Global\\KESTROVAN_ENCODER_THREAD_WORKING"
#define KESTROVAN_EVENT_QUEUED_FILES_PROCESSING "Global\\KESTROVAN_EVENT_QUEUED_FILES_PROCESSING"
// Never created by the suite: its presence keeps a background instance from starting.
#define KESTROVAN_EVENT_SYSTEM_INSTANCE_MARKER "Global\\KESTROVAN_EVENT_SYSTEM_INSTANCE_MARKER"

// The user instance's session identity, published to the background instance (12 bytes).
#define KESTROVAN_SHARED_SESSION_ID "Global\\KESTROVAN_SHARED_SESSION_ID"

#define KESTROVAN_NOTIFY_KEY_UPDATE "Global\\KESTROVAN_NOTIFY_KEY_UPDATE"
#define KESTROVAN_LOG_UPDATE "Global\\KESTROVAN_LOG_UPDATE"
#define KESTROVAN_DRIVER_LOG_UPDATE "Global\\KESTROVAN_DRIVER_LOG_UPDATE"

// Session-local: a user instance runs in this session; the Dispatcher waits for the window.
#define KESTROVAN_APP_INSTANCE_MARKER "KESTROVAN_APP_INSTANCE_MARKER"
#define KESTROVAN_DISP_WAIT_APP "KESTROVAN_DISP_WAIT_APP"

// Created by the relay service, set again when it stores the announced database folder or user id.
#define KESTROVAN_EVENT_REG_DB_PATH "Global\\KESTROVAN_EVENT_REG_DB_PATH"
#define KESTROVAN_EVENT_REG_ID "Global\\KESTROVAN_EVENT_REG_ID"

// The relay service's pipe, and the user instance's pipe (followed by the Windows user name).
#define KESTROVAN_SERVICE_PIPE "\\\\.\\pipe\\ChromletNP"
#define KESTROVAN_USER_PIPE_PREFIX "\\\\.\\pipe\\ChromletNP2"

// The session agent (Ravlo) and its launcher (Brosk). The agent creates the stop event; its
// existence means an agent runs, and setting it asks the agent to close.
#define KESTROVAN_TESTDRIVER_EVENT "Global\\KESTROVAN_TESTDRIVER_EVENT"
// Created by the agent: the device tick (its existence means the agent's helpers run), the tick's
// end, and the awake flag that follows system suspend and resume.
#define KESTROVAN_EVENT_DEVICE_CHANGE "Global\\KESTROVAN_EVENT_DEVICE_CHANGE"
#define KESTROVAN_CHECK_DEVICE "Global\\KESTROVAN_CHECK_DEVICE"
#define KESTROVAN_EVENT_SYSTEM_SUSPEND "Global\\KESTROVAN_EVENT_SYSTEM_SUSPEND"
// Created outside the suite: the companion's port is open (set = close it), and the user session
// has been prepared (set by the agent after each user-session run of nalbo).
#define KESTROVAN_CLOSE_DRIVER_COM_PORT_EVENT "Global\\KESTROVAN_CLOSE_DRIVER_COM_PORT_EVENT"
#define KESTROVAN_JUST_LOG_IN_EVENT "Global\\KESTROVAN_JUST_LOG_IN_EVENT"
