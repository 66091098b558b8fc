// The operations the program calls for windows, timers, dialogs, strings, profile files, memory and sound.
//
// These are our own declarations of a small classic windowing API. The program's code
// (everything outside platform/) is written against this header only. The core
// (platform/core) implements every operation on top of a Backend (platform/backend.h):
// the desktop back end (Qt widgets, real clock, PulseAudio) or the simulation back end
// used by the tests (virtual clock, scripted user, recorded output).
//
// Conventions:
// - Handles and LPARAM/WPARAM are pointer-sized; the program's own integers stay 16-bit.
// - Texts are 8-bit, NUL-terminated, UTF-8 (the code page of Linux file names); the
//   desktop back end converts at the screen's edge. File paths are bytes as the file
//   system gives them; "/" separates. A text cut to its buffer never splits a character.
// - Every operation that can fail has a fault point (platform/faults.h).
// - Everything runs on the program's one thread, except PostMessage, which a device
//   thread may call.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Basic types
// ---------------------------------------------------------------------------
using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using LONG = int32_t;
using ATOM = uint16_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using DWORD_PTR = uintptr_t;
using LPSTR = char*;
using LPCSTR = const char*;
using HPSTR = char*;
using FOURCC = uint32_t;
using MMRESULT = UINT;

struct WindowObject;      // platform/window_model.h
struct ProgramResources;  // platform/resource_types.h
struct MenuObject;
struct MemoryBlock;
struct MmioFile;
struct WaveStream;
struct GdiObject;

using HWND = WindowObject*;
using HINSTANCE = const ProgramResources*;
using HMENU = MenuObject*;
using HLOCAL = MemoryBlock*;
using HGLOBAL = MemoryBlock*;
using HMMIO = MmioFile*;
using HWAVEOUT = WaveStream*;
using HGDIOBJ = const GdiObject*;
using HICON = HGDIOBJ;
using HCURSOR = HGDIOBJ;
using HBITMAP = HGDIOBJ;
using HBRUSH = HGDIOBJ;

using WindowProc = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);
using FARPROC = void*;
using TIMERPROC = void (*)(HWND, UINT, UINT, DWORD);

constexpr WORD LOWORD(LPARAM v) { return static_cast<WORD>(static_cast<uintptr_t>(v) & 0xFFFF); }
constexpr WORD HIWORD(LPARAM v) { return static_cast<WORD>((static_cast<uintptr_t>(v) >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
  return static_cast<LPARAM>((static_cast<uint32_t>(high) << 16) | low);
}
constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
  return static_cast<FOURCC>(static_cast<BYTE>(a)) | (static_cast<FOURCC>(static_cast<BYTE>(b)) << 8) |
         (static_cast<FOURCC>(static_cast<BYTE>(c)) << 16) | (static_cast<FOURCC>(static_cast<BYTE>(d)) << 24);
}
// Resource names are passed as texts; MAKEINTRESOURCE is not used by the program.

// ---------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
// Posted to every top-level window when the wall clock was changed: set forward or
// back, resumed from sleep, or given another time zone.
constexpr UINT WM_TIMECHANGE = 0x001E;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
// Up or Down in an edit box, as an up-down control beside it reports them: sent to the
// box's dialog with SB_LINEUP or SB_LINEDOWN in wParam and the box in lParam.
constexpr UINT WM_VSCROLL = 0x0115;
constexpr WPARAM SB_LINEUP = 0;
constexpr WPARAM SB_LINEDOWN = 1;
constexpr UINT WM_USER = 0x0400;

constexpr UINT BM_GETCHECK = 0x0400;  // result non-zero when checked
constexpr UINT BM_SETCHECK = 0x0401;  // wParam 1 checks, 0 unchecks

// Notification codes, in the high word of a WM_COMMAND's lParam.
constexpr WORD BN_CLICKED = 0;
constexpr WORD BN_SETFOCUS = 6;      // BS_NOTIFY: the desktop's keyboard focus came to the button
constexpr WORD BN_KILLFOCUS = 7;     // BS_NOTIFY: ... and left it (another control, or another window)
constexpr WORD BN_POINTERENTER = 8;  // BS_NOTIFY: the pointer came over the button
constexpr WORD BN_POINTERLEAVE = 9;  // BS_NOTIFY: the pointer left it
constexpr WORD EN_SETFOCUS = 0x0100;
constexpr WORD EN_KILLFOCUS = 0x0200;
constexpr WORD EN_CHANGE = 0x0300;

constexpr UINT MM_WOM_OPEN = 0x03BB;
constexpr UINT MM_WOM_CLOSE = 0x03BC;
constexpr UINT MM_WOM_DONE = 0x03BD;

// System commands of the platform itself.
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_MINIMIZE = 0xF020;

// Virtual keys understood by the dialog manager.
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;

// ---------------------------------------------------------------------------
// Window, control and dialog styles
// ---------------------------------------------------------------------------
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;  // same bit as WS_GROUP, top-level windows only
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;  // same bit as WS_TABSTOP, top-level windows only

constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_RADIOBUTTON = 0x4;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_TYPEMASK = 0xF;
// A push button that also tells its parent when it takes or loses the keyboard focus
// (BN_SETFOCUS, BN_KILLFOCUS) and when the pointer comes over it or leaves it
// (BN_POINTERENTER, BN_POINTERLEAVE), disabled or not.
constexpr DWORD BS_NOTIFY = 0x4000;

constexpr DWORD SS_LEFT = 0x0;
constexpr DWORD SS_CENTER = 0x1;
constexpr DWORD SS_ICON = 0x3;
constexpr DWORD SS_TYPEMASK = 0xF;

constexpr DWORD ES_AUTOHSCROLL = 0x0080;

constexpr DWORD DS_LOCALEDIT = 0x20;
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;

constexpr int CW_USEDEFAULT = -32768;
constexpr int SW_SHOWNORMAL = 1;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Message box types.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONMASK = 0x00F0;

// Menu item flags.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_BITMAP = 0x0004;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;

constexpr int LTGRAY_BRUSH = 1;
extern const char* const IDC_ARROW;  // the standard arrow cursor's name

// ---------------------------------------------------------------------------
// Structures
// ---------------------------------------------------------------------------
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
};

struct WNDCLASS {
  UINT style;
  WindowProc lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

// ---------------------------------------------------------------------------
// Messages and timers
// ---------------------------------------------------------------------------
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);  // 0 on WM_QUIT
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
void PostQuitMessage(int exitCode);
// Thread-safe: a device thread may post; the wait of the message loop is woken.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Setting an existing id replaces its elapse. Returns the id, or 0 on failure.
UINT SetTimer(HWND hwnd, UINT id, UINT elapseMs, TIMERPROC proc);
// Sets timer `id` of `hwnd` to come when the local wall clock next begins a minute
// (hh:mm:00), and again at the start of every minute after; it replaces a timer of
// the same id, as SetTimer does, and KillTimer stops it. When the wall clock is
// changed (WM_TIMECHANGE) it comes at once, and then again at each new minute of the
// changed clock. Returns the id, or 0 on failure (the SetTimer fault point).
UINT SetMinuteTimer(HWND hwnd, UINT id);
// What TimerElapse (platform/inspection.h) reports for a timer set by SetMinuteTimer.
constexpr UINT MINUTE_TIMER_ELAPSE = 60'000;
// Sets timer `id` of `hwnd` to come once, shortly before the local wall clock next
// begins a minute: as long before it as the wave device (WAVE_MAPPER) takes from a
// write to hearing the first sample (waveOutStartLead), so that a sound written then
// is heard as the minute begins. Set inside that lead, it comes at once. When the
// wall clock is changed it is moved to the changed clock's next minute. Returns the
// id; 0 when the device plays at once (no lead) and nothing was set, or on failure.
// KillTimer stops it.
UINT SetMinuteLeadTimer(HWND hwnd, UINT id);
// What TimerElapse reports for a timer set by SetMinuteLeadTimer.
constexpr UINT MINUTE_LEAD_TIMER_ELAPSE = 60'001;
BOOL KillTimer(HWND hwnd, UINT id);

// ---------------------------------------------------------------------------
// Windows and controls
// ---------------------------------------------------------------------------
ATOM RegisterClass(const WNDCLASS* wc);  // 0 on failure
// `menu` is the control id for a child window.
HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height, HWND parent,
                  HMENU menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int showCommand);
BOOL UpdateWindow(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);  // returns whether it was disabled before
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL SetWindowText(HWND hwnd, LPCSTR text);
int GetWindowText(HWND hwnd, LPSTR buffer, int size);
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
// MF_STRING: `item` is the text; MF_BITMAP: `item` is the bitmap handle cast to LPCSTR.
BOOL AppendMenu(HMENU menu, UINT flags, UINT id, LPCSTR item);
// As AppendMenu, with MF_BYPOSITION: before the item at `position` (0 the top; past
// the end appends). Without MF_BYPOSITION: before the item of id `position`, and 0
// when there is none.
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT id, LPCSTR item);
// Removes the item of id `item` (MF_BYCOMMAND) or at position `item` (MF_BYPOSITION);
// 0 when there is none.
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
HICON LoadIcon(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int which);

// ---------------------------------------------------------------------------
// Dialogs
// ---------------------------------------------------------------------------
// Runs a modal dialog from the named template until EndDialog; returns its result,
// or -1 when it could not be created.
int DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc);
BOOL EndDialog(HWND dialog, int result);
FARPROC MakeProcInstance(FARPROC proc, HINSTANCE instance);
void FreeProcInstance(FARPROC proc);
HWND GetDlgItem(HWND dialog, int id);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------
// Message boxes and strings
// ---------------------------------------------------------------------------
// Modal; the loop keeps dispatching timer and completion messages. Returns IDOK.
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
// Copies string `id` of the instance's string table into `buffer`, cut to size-1
// characters; returns the number of characters copied, 0 when there is no such string.
int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int size);

// ---------------------------------------------------------------------------
// Profile (INI) files
// ---------------------------------------------------------------------------
// The key's value as an integer (leading blanks, optional sign, digits; saturated
// to the 16-bit range), or `defaultValue` when the file, the section or the key is
// missing or the value has no digits.
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR file);
// The key's text cut to size-1 characters; `defaultText` when the key is missing.
// Returns the number of characters copied.
int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, int size, LPCSTR file);
// The same, with the value's bytes exactly as stored, also when they are no valid
// UTF-8 (a file name in another encoding): nothing is converted.
int GetPrivateProfileStoredString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, int size, LPCSTR file);
// Creates the file (and its folder), the section and the key as needed and replaces
// the value, keeping every other line. The file is replaced atomically.
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
// Gathers the writes to `file` that follow, until EndProfileUpdate(file), into one
// replacement of the file, so that it holds either all of them or none: a crash, a
// full disk or a refused write in between leaves the old file as it was. Reads of
// `file` in between see the gathered values. One update is open at a time; beginning
// one abandons an update left open. Returns 0 only for an empty name.
BOOL BeginProfileUpdate(LPCSTR file);
// Writes the gathered text in one atomic replacement. Returns 1 when every write of
// the update was accepted and the file replaced (or nothing was written), 0 when no
// update of `file` is open or it failed; the file is then untouched.
BOOL EndProfileUpdate(LPCSTR file);
// Why the last WritePrivateProfileString or EndProfileUpdate that returned 0 failed,
// as a short English phrase ("the disk is full", "the file is read-only"), cut to
// size-1 characters. Returns its length; 0 (an empty text) after a success.
int ProfileErrorText(LPSTR buffer, int size);
// Length of the directory text when it fits `size` with its NUL, the size needed
// when it does not, 0 on failure. Here: $XDG_CONFIG_HOME/hourherald or
// ~/.config/hourherald, without a trailing separator.
UINT GetWindowsDirectory(LPSTR buffer, UINT size);

// ---------------------------------------------------------------------------
// Memory blocks
// ---------------------------------------------------------------------------
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_SHARE = 0x2000;

HLOCAL LocalAlloc(UINT flags, UINT bytes);  // 0 on failure
void* LocalLock(HLOCAL block);              // null on failure
BOOL LocalUnlock(HLOCAL block);
HLOCAL LocalFree(HLOCAL block);  // 0 on success
HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);

// ---------------------------------------------------------------------------
// RIFF file reading
// ---------------------------------------------------------------------------
struct MMIOINFO;  // not used by the program; always null

struct MMCKINFO {
  FOURCC ckid;
  DWORD cksize;
  FOURCC fccType;
  DWORD dwDataOffset;
  DWORD dwFlags;
};

constexpr DWORD MMIO_READ = 0x00000000;
constexpr DWORD MMIO_ALLOCBUF = 0x00010000;
constexpr UINT MMIO_FINDCHUNK = 0x0010;
constexpr UINT MMIO_FINDRIFF = 0x0020;
constexpr MMRESULT MMIOERR_CANNOTSEEK = 263;
constexpr MMRESULT MMIOERR_CHUNKNOTFOUND = 265;

HMMIO mmioOpen(LPSTR path, MMIOINFO* info, DWORD flags);  // 0 on failure
// Finds the chunk (MMIO_FINDCHUNK: ckid; MMIO_FINDRIFF: "RIFF" with fccType) within
// `parent` (or the whole file), leaving the position at its data. 0 on success.
MMRESULT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags);
// Moves to the end of `chunk`, past its pad byte. 0 on success.
MMRESULT mmioAscend(HMMIO file, MMCKINFO* chunk, UINT flags);
// Reads up to `bytes`, never past the end of the file; returns the count, -1 on error.
LONG mmioRead(HMMIO file, HPSTR buffer, LONG bytes);
// The bytes from the current position to the end of the file (0 past it), at most
// 0xFFFFFFFF; 0 for an invalid handle. Lets a reader refuse a chunk whose size runs
// past the file before it allocates that size.
DWORD mmioBytesLeft(HMMIO file);
MMRESULT mmioClose(HMMIO file, UINT flags);

// ---------------------------------------------------------------------------
// Wave output
// ---------------------------------------------------------------------------
#pragma pack(push, 1)
struct WAVEFORMAT {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
};
struct PCMWAVEFORMAT {
  WAVEFORMAT wf;
  WORD wBitsPerSample;
};
#pragma pack(pop)
static_assert(sizeof(PCMWAVEFORMAT) == 16);

struct WAVEHDR {
  char* lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  WAVEHDR* lpNext;
  DWORD_PTR reserved;
};

constexpr WORD WAVE_FORMAT_PCM = 1;
// The format record goes on past the PCM fields: a size (cbSize, at least 22), the
// valid bits per sample, the speakers' channel mask and a GUID naming the sample format.
constexpr WORD WAVE_FORMAT_EXTENSIBLE = 0xFFFE;
constexpr UINT WAVE_MAPPER = static_cast<UINT>(-1);
constexpr DWORD WAVE_FORMAT_QUERY = 0x0001;
constexpr DWORD CALLBACK_WINDOW = 0x00010000;
constexpr DWORD WHDR_DONE = 0x0001;
constexpr DWORD WHDR_PREPARED = 0x0002;
constexpr DWORD WHDR_INQUEUE = 0x0010;
// Set with WHDR_DONE when the device gave the buffer back without having played it
// (the sound server went away, or took no samples for too long): nothing was heard.
constexpr DWORD WHDR_NOTPLAYED = 0x00010000;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

// WAVE_FORMAT_QUERY: only asks whether the format can be played; `out` may be null.
// CALLBACK_WINDOW: `callback` is the HWND that receives MM_WOM_DONE (wParam the
// device, lParam the header) when a written buffer has been played.
MMRESULT waveOutOpen(HWAVEOUT* out, UINT deviceId, const WAVEFORMAT* format, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutReset(HWAVEOUT device);  // stops at once; the header is given back as done
MMRESULT waveOutClose(HWAVEOUT device);
// Sets the volume of the sounds of the devices opened after the call (deviceId
// WAVE_MAPPER), in percent of a desktop volume slider: 0 silent, 100 the samples' own
// level, on the sound server's scale, where 50 is about -18 dB. The samples are not
// changed: the sound server applies the volume to the stream. Values above 100 count
// as 100. Until it is called, devices open at 100.
MMRESULT waveOutSetVolume(UINT deviceId, DWORD percent);
// True when the sound server plays a stream whose role is "phone", that is, a call
// is under way; false when it has none or cannot be asked.
BOOL PhoneCallActive();
// Readiness (deviceId WAVE_MAPPER): a hint that a sound is likely soon, so that the
// device keeps its stream running and the next sound's first sample is heard at once,
// not after the sound server has started the stream. A ready stream keeps the server
// awake, so the device cools down (stops the stream again) by itself: a few seconds
// after waveOutReady(FALSE), half a minute after the last waveOutReady(TRUE), a few
// seconds after the time given to waveOutReadyForMinute. A device that cannot get
// ready plays as before. MMSYSERR_BADDEVICEID for any other device id.
// likely TRUE: a reason for a sound soon began or goes on (the pointer came over the
// speak button, the button took the focus); FALSE: the last such reason ended.
MMRESULT waveOutReady(UINT deviceId, BOOL likely);
// A sound is due when the wall clock next begins a minute (as SetMinuteTimer's next
// time): the device gets ready shortly before it.
MMRESULT waveOutReadyForMinute(UINT deviceId);
// How many ms before a sound is to be heard it must be written to the ready device
// (deviceId WAVE_MAPPER): the time from a write to its first sample being played, as
// the sound server last reported it; 0 when the device plays at once or cannot tell.
// At most kMaxStartLeadMs.
DWORD waveOutStartLead(UINT deviceId);
constexpr DWORD kMaxStartLeadMs = 250;

// ---------------------------------------------------------------------------
// File selection
// ---------------------------------------------------------------------------
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

struct OPENFILENAME {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;  // pairs of NUL-terminated description and pattern, ended by an empty text
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // 1-based
  LPSTR lpstrFile;     // receives the full path
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;  // receives the name without its folder
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;  // null, empty or no existing folder: the user's home folder
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  void* lpfnHook;
  LPCSTR lpTemplateName;
};

// Modal file-open dialog; the loop keeps dispatching timer and completion messages.
// Without OFN_NOCHANGEDIR a successful choice makes the chosen file's folder the
// current directory. Returns 0 when cancelled or failed.
BOOL GetOpenFileName(OPENFILENAME* request);

// ---------------------------------------------------------------------------
// Clock, file system and text services
// ---------------------------------------------------------------------------
// The one clock operation: the local date and time of day.
struct ClockReading {
  int16_t year;           // e.g. 1997
  int16_t month;          // 1..12
  int16_t day;            // 1..31
  int16_t hour;           // 0..23
  int16_t minute;         // 0..59
  int16_t second;         // 0..59
  int16_t utcOffset = 0;  // minutes east of UTC of the local time (60 in winter in Berlin)
};
void ReadClock(ClockReading* out);
// What ReadClock will read `aheadMs` (0 to a minute) from now, by the time zone's
// rules known now (a change to or from summer time in between included).
void ReadClockAhead(DWORD aheadMs, ClockReading* out);
// The local time of day as "hh:mm:ss" (24-hour) in `out`, which holds at least 9 bytes.
char* TimeOfDayText(char* out);
// Milliseconds of the monotonic clock, which a change of the wall clock does not move;
// wraps around after 49.7 days, so only differences count.
DWORD GetTickCount();
// The local date: day 1..31, month 1..12, year as its last two digits 0..99.
void LocalDate(int16_t* day, int16_t* month, int16_t* year);

// The current working directory as the program sees it ("/home/a/voices", "/" at the
// root). Returns the length, or 0 when it cannot be read or does not fit `size`.
UINT GetCurrentDirectory(UINT size, LPSTR buffer);
BOOL SetCurrentDirectory(LPCSTR path);

// The folders where voice files are looked for, in order, index 0 first: the current
// directory; $XDG_DATA_HOME/hourherald/voices (~/.local/share/hourherald/voices); the
// hourherald/voices folder of each $XDG_DATA_DIRS entry (/usr/local/share, /usr/share);
// share/hourherald/voices of the prefix the program is installed in. Writes the
// folder (no trailing "/" but at the root), cut to size-1 bytes, and returns its whole
// length, so a result of `size` or more means it was cut; 0 when there is no folder
// of that index; VOICE_FOLDER_UNAVAILABLE (and an empty text) for a current directory
// that cannot be had (deleted, not searchable).
constexpr UINT VOICE_FOLDER_UNAVAILABLE = 0xFFFFFFFFu;
UINT GetVoiceFolder(UINT index, LPSTR buffer, UINT size);
// Makes `folder` the only voice folder (relative to the current directory when it is
// not absolute); null goes back to the search above.
void SetVoiceFolderOverride(LPCSTR folder);
// The user's language from the locale variables LC_ALL, LC_MESSAGES and LANG (the
// first one set and not empty), as its two- or three-letter code ("de" for
// "de_DE.UTF-8") in `buffer`; 0 and an empty text for none, "C" and "POSIX".
UINT GetUserLanguage(LPSTR buffer, UINT size);
// The language of the interface, as gettext chooses it from the variables alone (a
// locale need not be generated): the locale is the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty; when it is unset, "C" or "POSIX" (also with a
// codeset, "C.UTF-8") the interface is English. Otherwise each entry of the colon
// list LANGUAGE is tried (or, when LANGUAGE is unset or empty, the locale), and the first whose language
// ("de" of "de_AT.UTF-8@euro") is one of `offered` (a NULL-terminated list of codes;
// "en" is always offered, as the English texts are built in) wins. Writes the code
// ("de"), or "en" when none is offered, and returns its length.
UINT GetInterfaceLanguage(const char* const* offered, LPSTR buffer, UINT size);
// The program's own text `english` (a string-table text, a dialog template's caption or
// control text) in the interface's language: the installed catalogue's translation,
// or `english` itself when there is none, no catalogue, or the translation's printf
// conversions ("%s", "%d") differ from the English text's. LoadString and DialogBox
// pass every text through here; the returned text lives as long as the catalogue.
LPCSTR TranslateText(LPCSTR english);
// Whether the screen has a font for Japanese script, as the installed catalogue finds
// (0 without one); where not, Japanese texts are shown in romaji.
BOOL ShowsJapaneseScript();
// Writes a diagnostic text for whoever started the program (standard error).
void OutputDebugString(LPCSTR text);

// What keeps files from being found in a folder.
constexpr UINT FOLDER_OK = 0;
constexpr UINT FOLDER_MISSING = 1;       // no such folder
constexpr UINT FOLDER_NOT_A_FOLDER = 2;  // a file or device of that name
constexpr UINT FOLDER_UNREADABLE = 3;    // it or a folder above it may not be searched
UINT GetFolderProblem(LPCSTR path);

// Searches for the first directory entry matching `path` whose last part may hold
// the wildcards "?" and "*". Only normal files match: regular files whose name does
// not start with a dot. `attributes` 0 requests no special entries. Returns 1 when found.
BOOL FindFirstNormalFile(LPCSTR path, UINT attributes);

// Text to number: skips blanks and tabs, one optional sign, then decimal digits up to
// the first other character; no digits give 0. Saturates at the range of long.
long TextToNumber(LPCSTR text);

// Bounded text helpers: they never write more than `size` bytes and always
// NUL-terminate when size > 0; a UTF-8 character that does not fit whole is left out.
// They return `dest`.
char* CopyText(char* dest, size_t size, const char* source);
char* AppendText(char* dest, size_t size, const char* source);
char* FormatText(char* dest, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
size_t TextLength(const char* text);

// True when both paths name the same existing file (same device and inode).
BOOL IsSameFile(LPCSTR first, LPCSTR second);
