/*
 * Defines the app layer's globals and connects a program's c_App to the host object in app_Game,
 * which app_InitGlobals takes from host_CurrentGame. c_App::m_new registers the single app and
 * hands the host a c_GameDelegate. The delegate's StartGame builds the graphics, audio and input
 * devices, caches the device size and collects display modes before it calls OnCreate. After that,
 * host callbacks go through the delegate, which wraps each update and render in a device-size
 * check and the begin and end calls of input or graphics. The free app_ functions pass straight
 * through to app_Game, and app_MarkGlobals keeps the object-holding globals alive.
 */
#include "host/hx_app.h"

#include "host/hx_audio.h"
#include "host/hx_files.h"
#include "host/hx_gfx1.h"
#include "host/hx_graphics.h"
#include "host/hx_input.h"
#include "host/hx_keys.h"
#include "runtime/rt_error.h"
#include "runtime/rt_map.h"
#include "runtime/rt_stack.h"

HxGame *app_Game = nullptr;
gc_ref<c_App> app_App;
gc_ref<c_GameDelegate> app_Delegate;
int app_CachedDeviceWidth = 0;
int app_CachedDeviceHeight = 0;
ArrayField<c_DisplayMode *> app_DisplayModes;
gc_ref<c_DisplayMode> app_DesktopMode;
int app_UpdateRate = 0;

void app_InitGlobals() {
    app_Game = host_CurrentGame;
    app_App = nullptr;
    app_Delegate = nullptr;
    app_GraphicsDevice = nullptr;
    app_AudioDevice = nullptr;
    app_InputDevice = nullptr;
    app_CachedDeviceWidth = 0;
    app_CachedDeviceHeight = 0;
    app_DisplayModes = Array<c_DisplayMode *>();
    app_DesktopMode = nullptr;
    app_UpdateRate = 0;
}

void app_MarkGlobals() {
    gc_Enqueue(app_App);
    gc_Enqueue(app_Delegate);
    gc_Enqueue(app_GraphicsDevice);
    gc_Enqueue(app_AudioDevice);
    gc_Enqueue(app_InputDevice);
    gc_Enqueue(app_DisplayModes);
    gc_Enqueue(app_DesktopMode);
}

// ---------------------------------------------------------------------------

c_App *c_App::m_new() {
    if (app_App) object_Error(String(u"App has already been created"));
    app_App = this;
    app_Delegate = gc_New<c_GameDelegate>()->m_new();
    // Without a host object the delegate is still made but is handed to nothing.
    if (app_Game) app_Game->SetDelegate(app_Delegate);
    return this;
}

// app_EndApp does not return, so no value is returned here.
int c_App::OnClose() { app_EndApp(); }

// Runs OnClose, which may be overridden, and gives 0 if an override returns.
int c_App::CallOnClose() {
    OnClose();
    return 0;
}

// ---------------------------------------------------------------------------

void c_GameDelegate::Mark() {
    gc_Enqueue(graphics);
    gc_Enqueue(audio);
    gc_Enqueue(input);
}

void c_GameDelegate::StartGame() {
    graphics = gc_New<HxGraphics>()->m_new();
    app_GraphicsDevice = graphics;
    gfx1_SetFont(nullptr);
    audio = gc_New<HxAudio>()->m_new();
    app_AudioDevice = audio;
    input = gc_New<c_InputDevice>()->m_new();
    app_InputDevice = input;
    // The size is cached before OnCreate, so the first app_ValidateDeviceWindow sees no change and
    // calls OnResize only for a later resize.
    app_CachedDeviceWidth = app_Game->GetDeviceWidth();
    app_CachedDeviceHeight = app_Game->GetDeviceHeight();
    // Comes after the size is cached, because the desktop-mode fallback uses that size.
    app_EnumDisplayModes();
    if (app_App) app_App->OnCreate();
}

void c_GameDelegate::SuspendGame() {
    // The app hears of suspension while audio still runs; ResumeGame reverses the order.
    if (app_App) app_App->OnSuspend();
    if (audio) audio->Suspend();
}

void c_GameDelegate::ResumeGame() {
    if (audio) audio->Resume();
    if (app_App) app_App->OnResume();
}

void c_GameDelegate::UpdateGame() {
    // A size change is applied, and OnResize called, before this frame's input and OnUpdate.
    app_ValidateDeviceWindow(true);
    if (input) input->BeginUpdate();
    if (app_App) app_App->OnUpdate();
    if (input) input->EndUpdate();
}

void c_GameDelegate::RenderGame() {
    app_ValidateDeviceWindow(true);
    // With no graphics device, mode is 0 and OnRender still runs. Mode 2 begins and clears gfx1
    // without calling OnRender, and any other value skips the hook entirely.
    int mode = graphics ? graphics->BeginRender() : 0;
    if (mode == 0) {
        if (app_App) app_App->OnRender();
    } else if (mode == 1) {
        gfx1_BeginRender();
        if (app_App) app_App->OnRender();
        gfx1_RenderDevice = nullptr;
    } else if (mode == 2) {
        gfx1_BeginRender();
        gfx1_RenderDevice = nullptr;
    }
    if (graphics) graphics->EndRender();
}

void c_GameDelegate::KeyEvent(int event, int data) {
    if (input) input->KeyEvent(event, data);
    // Input sees the key first; a close key then reaches OnClose, whose default ends the program.
    if (event == event_KeyDown && (data == key_WindowClose || data == key_Close) && app_App) app_App->OnClose();
}

void c_GameDelegate::MouseEvent(int event, int data, float x, float y, float z) {
    if (input) input->MouseEvent(event, data, x, y, z);
}

void c_GameDelegate::TouchEvent(int event, int data, float x, float y) {
    if (input) input->TouchEvent(event, data, x, y);
}

void c_GameDelegate::MotionEvent(int event, int data, float x, float y, float z) {
    if (input) input->MotionEvent(event, data, x, y, z);
}

void c_GameDelegate::DiscardGraphics() {
    if (graphics) graphics->DiscardGraphics();
}

// ---------------------------------------------------------------------------

void app_EndApp() { object_Error(String()); }

void app_SetUpdateRate(int rate) {
    app_UpdateRate = rate;
    app_Game->SetUpdateRate(rate);
}

int app_Millisecs() { return app_Game->Millisecs(); }

Array<int> app_GetDate() {
    // Seven slots, one for each value GetDate writes: year, month, day, hour, minute, second, then
    // 0.
    Array<int> date(7);
    app_Game->GetDate(date);
    return date;
}

// GetDate fills only the first min(Length, 7) slots, and an empty array is left untouched.
void app_GetDateInto(Array<int> date) { app_Game->GetDate(date); }

String app_LoadState() { return app_Game->LoadState(); }

bool app_StateUnreadable() { return app_Game->StateUnreadable(); }

void app_SaveState(String state) { app_Game->SaveState(state); }

String app_LoadString(String path) { return app_Game->LoadString(app_FixDataPath(path)); }

void app_ValidateDeviceWindow(bool notify) {
    int w = app_Game->GetDeviceWidth();
    int h = app_Game->GetDeviceHeight();
    // Only a change in either dimension updates the cache or notifies the app.
    if (w == app_CachedDeviceWidth && h == app_CachedDeviceHeight) return;
    app_CachedDeviceWidth = w;
    app_CachedDeviceHeight = h;
    if (notify && app_App) app_App->OnResize();
}

// These are the cached values, set only by StartGame and app_ValidateDeviceWindow.
int app_DeviceWidth() { return app_CachedDeviceWidth; }
int app_DeviceHeight() { return app_CachedDeviceHeight; }

void app_SetAudioDevice(HxAudio *audio) { app_AudioDevice = audio; }
void app_SetInputDevice(c_InputDevice *input) { app_InputDevice = input; }

int app_DisplayModeKey(int width, int height) {
    // For example, 1920 by 1080 gives 0x07800000 | 0x438 = 0x07800438.
    return static_cast<int>((static_cast<uint32_t>(width) << 16) | static_cast<uint32_t>(height));
}

void app_EnumDisplayModes() {
    Array<HxDisplayMode *> modes = app_Game->GetDisplayModes();
    // The collector does not step inside this function, so the locals
    // holding the map and the stack are safe.
    c_IntMap2 *seen = gc_New<c_IntMap2>();
    seen->m_new();
    c_Stack *list = gc_New<c_Stack>();
    list->m_new();
    // Keeps only the first mode for each width and height pair, in the host's order.
    for (int i = 0; i < modes.Length(); ++i) {
        HxDisplayMode *m = modes[i];
        int key = app_DisplayModeKey(m->width, m->height);
        if (seen->Contains(key)) continue;
        c_DisplayMode *mode = gc_New<c_DisplayMode>()->m_new(m->width, m->height);
        seen->Set(key, mode);
        list->Push(mode);
    }
    app_DisplayModes = list->ToArray();
    HxDisplayMode *desktop = app_Game->GetDesktopMode();
    // When the host reports no desktop mode, the device size cached in StartGame stands in.
    app_DesktopMode = desktop ? gc_New<c_DisplayMode>()->m_new(desktop->width, desktop->height)
                              : gc_New<c_DisplayMode>()->m_new(app_CachedDeviceWidth, app_CachedDeviceHeight);
}
