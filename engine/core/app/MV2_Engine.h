#pragma once

// The engine library's interface (libMV2_Engine.so): plain C functions that a host
// binds by name and calls from its user-interface thread, the window procedure
// MainWndProc (main_wnd_proc.h), the exported engine class MV2Game
// (engine/core/mv2_game.h) and the multiplayer functions (engine/mp/mp_exports.h).
//
// Hosts pass their windows as handles of the window layer; the library and its
// host share that layer (libmv2_window.so), so a handle means the same window to
// both. Text buffers are the host's, of the sizes below; every function that fills
// one writes a terminated text and refuses a text that does not fit them, leaving
// the buffer as it was and answering with its error result. Lists are arrays of
// such buffers, as many as the function says.
//
// A host rides with: MV2EngineStart, MV2EngineDoGameLoop until it returns false,
// message 2025 on its window (then the window is its own again), and
// MV2EngineEndUI (true) before it unloads the library. A menu host starts with
// MV2EngineStartUI, calls MV2EngineDoGameLoop once per idle pass, rides with
// MV2EnginePrepForUIToggle and MV2EngineToggleUIMode (course) and returns with
// MV2EnginePrepForUIToggle and MV2EngineToggleUIMode (-1).
//
// The Windows build of this library had ordinals; a Linux library is bound by
// name only.

#include "platform/base/export.h"
#include "platform/window/win32_types.h"

#include <cstdint>

// The host's buffers: a path, at least 260 bytes; a video-mode text, 500
// characters and the terminator; a sound device's description, 260 bytes, in a
// list with room for the most devices the engine lists.
inline constexpr int kMV2PathBufferSize = 260;
inline constexpr int kMV2ModeTextSize = 501;
inline constexpr int kMV2SoundDeviceTextSize = 260;
inline constexpr int kMV2MostSoundDevices = 10;

// ---- start, loop and end ---------------------------------------------------

// A ride on the host's window (or a window of the engine's own, of the class
// "MV2AppClass" that the host registers, when `host` is null). `modeName`
// "Kardosa" switches the exhibit mode on. Always 0.
MV2_EXPORT int MV2EngineStart(mv2::window::HWND host, mv2::window::HWND companion, const char* modeName, int sport);
// UI mode: adapter choice 1 or 0 takes that adapter's 800 x 600 mode, any other
// value keeps the chosen video mode. The render window; a start that failed is
// torn down (the window is returned all the same, and the first game-loop step
// reports the end).
MV2_EXPORT mv2::window::HWND MV2EngineStartUI(mv2::window::HWND host, mv2::window::HWND companion, int adapterChoice,
                                              int sport);
// The same with the adapters' 1680 x 1050 modes.
MV2_EXPORT mv2::window::HWND MV2EngineStartUIKardosa(mv2::window::HWND host, mv2::window::HWND companion,
                                                     int adapterChoice, int sport);
// UI mode in mode `modeIndex` of adapter 0 or 1 (another adapter keeps the mode).
MV2_EXPORT mv2::window::HWND MV2KT_EngineStartUI(mv2::window::HWND host, mv2::window::HWND companion, int adapter,
                                                 int modeIndex, int sport);
// Loads one course in preview mode so that its optimized files are written, then
// ends the engine again. Always 0.
MV2_EXPORT int MV2EngineGenPlatformSpecificCourseFiles(int sport, int courseIndex, mv2::window::HWND window,
                                                       int optimizeMode);
// UI mode: one menu frame. A ride: its message loop, until the ride ends. False
// once the ride or the engine has ended.
MV2_EXPORT bool MV2EngineDoGameLoop();
// Ends the engine's window use; with `deleteEngine` also the engine object and the
// equipment library. Always 0.
MV2_EXPORT int MV2EngineEndUI(bool deleteEngine);
MV2_EXPORT void MV2EnginePrepForUIToggle();
// -1: back to UI mode (1); any other value starts a ride on that window (0).
MV2_EXPORT int MV2EngineToggleUIMode(mv2::window::HWND host, mv2::window::HWND companion, int courseArgument);
MV2_EXPORT void MV2EngineProcessUIMsgs();
// True once the running ride has asked to end and may (its first frame is done, or
// a frame ran after the request): a host that runs the ride's frames from the
// window's timer, and not through MV2EngineDoGameLoop, then takes its window back.
MV2_EXPORT bool MV2EngineRideMayEnd();
MV2_EXPORT void MV2EngineHandleResize();
// The multi-bike hub's group-training start: 1 when the machine started, else
// the equipment library's nonzero status.
MV2_EXPORT int MV2KT_InitializeForDirector(int readMode);

// ---- video, sound and folders ----------------------------------------------

// The number of usable display adapters (0 when none can be listed).
MV2_EXPORT int MV2EngineGetNumVidAdapters(mv2::window::HWND window);
MV2_EXPORT int MV2EngineGetNumResolutions(int adapter);
// Copies the adapter's mode texts in their order into `list`, which holds as many
// buffers of kMV2ModeTextSize bytes as MV2EngineGetNumResolutions gives (a null
// list takes none); with `shutDown` the engine lets go of what the listing opened.
// The number copied.
MV2_EXPORT int MV2EngineGetVidList(int adapter, int ignored, char** list, bool shutDown);
// The video-mode code (adapter x 100 + mode index) of the 800 x 600 (1680 x
// 1050) mode of adapter 1 or 0; another choice keeps the chosen code. With
// `shutDown` the engine object is ended too.
MV2_EXPORT int MV2EngineGet800x600Res(int adapterChoice, bool shutDown);
MV2_EXPORT int MV2EngineGet1680x1050Res(int adapterChoice, bool shutDown);
MV2_EXPORT int MV2EngineGetNumSoundDevices();
// Lists the sound output devices anew and copies their descriptions in their order
// into `list` (kMV2MostSoundDevices buffers of kMV2SoundDeviceTextSize bytes); a
// description that does not fit ends the copy. The number copied.
MV2_EXPORT int MV2EngineGetSoundDevices(char** list);
// The data folder of a sport (0 bike, 1 run, 2 row; any other: the data root),
// made when missing, with a trailing separator, into a path buffer. 0, or an errno
// value when it cannot be made or does not fit.
MV2_EXPORT int MV2EngineGetDataFolder(char* buffer, int sport);
// The folder of a course of sport 0 to 2; other sports have none (EINVAL).
MV2_EXPORT int MV2EngineGetCourseDataFolder(char* buffer, int sport, int courseIndex);
// The engine tracks no loading progress: 0.
MV2_EXPORT int MV2GetCourseLoadingPercentage();

// ---- dialogs and conversions -----------------------------------------------

// 1 and the path (into a path buffer) when the user chose a file, else the
// dialog's result; 0 for a path that does not fit.
MV2_EXPORT int MV2EngineDoFileOpenDialog(const char* title, const char* initialFolder, const char* filter,
                                         uint32_t extraFlags, char* out);
// 1 and the folder (into a path buffer) when one was chosen, 2 otherwise.
MV2_EXPORT int MV2EngineDoFolderDialog(const char* title, const wchar_t* startFolder, int ignored, uint32_t flags,
                                       char* out);
// Converts the old performance files of a course folder (the folder's text ends
// with a separator). Always 0.
MV2_EXPORT int MV2EngineConvertMVPFiles(int sport, int courseIndex, const char* folder, mv2::window::HWND window);
MV2_EXPORT int LaunchMV2KTServerForm();
// Windows Western (1252) text from and to wide text, into a buffer with room for
// the text's length and the terminator (one character out for each character in):
// the characters written with the terminator; 0, writing nothing, for a null pointer.
MV2_EXPORT int MV2KT_WideToAscii(const wchar_t* text, char* out);
MV2_EXPORT int MV2KT_AsciiToWide(const char* text, wchar_t* out);
// The rendering engine and the device of this library, for a host that shares
// them; -1, as this engine has no plug-in offsets to give.
MV2_EXPORT int MV2KT_EngineGetRWGlobals(void** engineInstance, void* ignored1, void* ignored2, void** device);

// ---- the 16-to-1 multi-bike hub --------------------------------------------
//
// The hub (the equipment library's device type 51) for a group-training host.
// "Bike" is the equipment library's bike index (0 its main record); "slot" a hub
// slot 0..15, or for the grades a player slot 0..31. Each configuration query asks
// the library for the hub's whole configuration anew; the passes return what the
// library's hub exports return (-5, false or nonzero when its device is not the hub).

// Location (1 US), network, units (1 pounds), number of bikes, last used slot; -1
// when the configuration cannot be had.
MV2_EXPORT int MV2KT_16_to_1_GetLocation();
MV2_EXPORT int MV2KT_16_to_1_GetNetwork();
MV2_EXPORT int MV2KT_16_to_1_GetUnits();
MV2_EXPORT int MV2KT_16_to_1_GetNumBikes();
MV2_EXPORT int MV2KT_16_to_1_GetLastUsedSlot();
// False (an emptied text) without a configuration or for a slot outside 0 ..
// the last used slot. `out` holds at least 10 characters.
MV2_EXPORT bool MV2KT_16_to_1_BikeExists(int slot);
MV2_EXPORT char* MV2KT_16_to_1_GetBikeIDString(int slot, char* out);
MV2_EXPORT bool MV2KT_16_to_1_ResetConfiguration(int location, int network, int units);
MV2_EXPORT int MV2KT_16_to_1_AddBike(const char* id1, const char* id2, const char* id3);
MV2_EXPORT int MV2KT_16_to_1_AddBikeUsingHexID(int b1, int b2, int b3);
MV2_EXPORT int MV2KT_16_to_1_RemoveBike(int slot);
MV2_EXPORT int MV2KT_16_to_1_SetBikeEnabled(int slot, bool enabled);
MV2_EXPORT int MV2KT_16_to_1_GetBikeEnabled(int slot);
MV2_EXPORT bool MV2KT_16_to_1_Start();
MV2_EXPORT int MV2KT_16_to_1_Stop();
MV2_EXPORT float MV2KT_16_to_1_GetSpeed(int bike);  // miles per hour
MV2_EXPORT int MV2KT_16_to_1_GetHR(int bike);
MV2_EXPORT int MV2KT_16_to_1_GetWatts(int bike);
MV2_EXPORT int MV2KT_16_to_1_GetCadence(int bike);
// The grade the multiplayer session received last for a player slot; 0 without a
// session or for a slot outside 0..31.
MV2_EXPORT float MV2KT_16_to_1_GetGrade(int slot);
MV2_EXPORT void MV2KT_16_to_1_SetGrade(int bike, float grade);
// The hub's selection and port in the global settings record (read from the
// registry when the engine has not read it yet), stored on every change. A new
// port of a selected hub, and selecting it, start the equipment library on the
// hub; deselecting stops and shuts it down.
MV2_EXPORT int MV2KT_16_to_1_GetComPort();
MV2_EXPORT void MV2KT_16_to_1_SetComPort(int port);
MV2_EXPORT bool MV2KT_16_to_1_GetIsUsed();
MV2_EXPORT void MV2KT_16_to_1_Use(bool use);
