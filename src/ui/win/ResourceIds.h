// Resource identifiers of the native windows' pictures in Kestrava.dll
// (res/Kestrava.rc). Shared by the resource script and the code, so plain
// preprocessor constants.
#pragma once

#define KESTRAVA_IDI_PROGRAM 1
#define KESTRAVA_IDB_ONLINE 101
#define KESTRAVA_IDB_OFFLINE 102
