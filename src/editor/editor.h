// The in-game track editor's entry points: start-up's install, the main loop's key handler,
// per-tick update and drawing, and leaving the editor's view.
#pragma once
#include <cstdint>

struct Editor;

// Start-up with "--editor" (step 17, once the renderer is attached): the track hooks that
// give the editor each loaded track and take it back, and the renderer's marking of edits.
void editor_install();
// Sees a key event first in the editor view; returns 1 when it consumed it.
int editor_key(uint32_t code, int pressed);
// One tick in the editor view: the held stroke or drag at the pointer.
void editor_tick();
// Draws the editor view: the ground from above, the overlays and the panel.
void editor_draw(int width, int height);
// Tab into the editor's view: the ground as the race left it becomes the strokes' base.
void editor_enter_view();
// Tab away from the editor's view: the ground's pending updates finished at once.
void editor_leave_view();
// The editor of the loaded track (null while none is attached); tests drive it directly.
Editor *editor_active();
