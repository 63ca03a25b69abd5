// Which way the kit's frames reach the window: SDL's renderer on a GPU with
// vsync, or the window's framebuffer with damage rectangles. Chosen once the
// window exists; the table is in render_path.cpp.
#pragma once

enum class RenderPath { Lean, Accelerated };

// Asks the X server through x11.h, which must be attached to the window.
RenderPath ChooseRenderPath();
